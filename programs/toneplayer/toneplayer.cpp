// toneplayer: plays a tone file, a text of frequency and duration pairs ended by 0, 0. It lists the
// tone files of the folder through DIR, asks for a name, and for every pair shows its number and
// values, draws the two bars, reveals the credit line one character further, moves the marker and
// sounds the tone.
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/text/numbers.h"

namespace {

constexpr int kMode = 8;  // 640 x 200, 80 x 25 text in cells of 8 x 8
constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kRed = 4, kBrown = 6;

// ---------------------------------------------------------------- The first screen

constexpr auto kCreditLine = "Zbirka Suite za računala (c) 2026"_cp;
constexpr std::string_view kUnderline = "-------------------------";
constexpr std::string_view kListCommand = "dir music?";
constexpr std::string_view kNamePrompt = "NAZIV DATOTEKE: ";

// ---------------------------------------------------------------- The playing screen

struct Text {
    int row, column;
    std::string_view text;
};
constexpr Text kLabels[] = {
    {1, 1, "      PODATAK:                  FREKVENCIJA:                   TRAJANJE:"},
    {10, 7, "FREKVENCIJA"},
    {13, 7, "TRAJANJE TONA"},
    {10, 60, "NAZIV DATOTEKE:"},
};
constexpr int kNameRow = 12, kNameColumn = 61;
constexpr auto kTitle = " SLUŠANJE MUZIKE POMOĆU SEKVENCIJALNE DATOTEKE "_cp;
constexpr int kTitleRow = 5, kTitleColumn = 17;

struct Box {
    int x1, y1, x2, y2;
};
constexpr Box kNameBox = {465, 67, 592, 100};
constexpr Box kTitleFrames[] = {{50, 15, 590, 60}, {48, 13, 592, 62}};
// The nested frames at the bottom: the first, then each 3 pixels further in, seven in all.
constexpr Box kBottomFrame = {50, 130, 590, 190};
constexpr int kBottomFrameCount = 7, kBottomFrameStep = 3;
constexpr Box kOuterFrame = {0, 10, 639, 199};

// The scale under the bars: a line with a tick every 10 pixels.
constexpr int kScaleLeft = 50, kScaleRight = 460, kScaleY = 120, kTickTop = 117, kTickStep = 10;

struct Circle {
    int x, y, radius;
};
constexpr Circle kFace[] = {{530, 114, 20}, {524, 111, 2}, {536, 111, 2}};  // the head and its eyes

// ---------------------------------------------------------------- Playing

constexpr int kCountRow = 1, kCountColumn = 15;
constexpr int kFrequencyColumn = 45, kDurationColumn = 73;
constexpr std::string_view kFrequencyBlanks = "    ";

// The bars: a frequency of f Hz reaches f / 6 pixels, a duration of d ticks 10 d pixels past the
// left end; a rising value clears the bar up to its clearing end.
constexpr double kBarLeft = 50;
constexpr double kFrequencyTop = 80, kFrequencyBottom = 90, kFrequencyClearEnd = 420, kHzPerPixel = 6;
constexpr double kDurationTop = 105, kDurationBottom = 115, kDurationClearEnd = 400, kPixelsPerTick = 10;

constexpr int kMouthRow = 15, kMouthColumn = 67;
constexpr std::string_view kMouthOpen = "o", kMouthShut = "-";

// The marker moves one column left per pair, from column 64 (at step 1) to column 18 (at step 47),
// while the credit text shows its first `markerStep` characters at row 21, column 18.
constexpr int kMarkerRow = 20, kMarkerBaseColumn = 65;
constexpr auto kMarker = " « "_cp;
constexpr int kCreditRow = 21, kCreditColumn = 18;
constexpr int kCreditLength = 47;
// When the marker starts again, the credit row is wiped from column 20 and the marker's last place.
constexpr int kCreditWipeColumn = 20, kMarkerWipeColumn = 15, kMarkerWipeLength = 7;

constexpr std::string_view kClosing = "        ZA KRAJ PRITISNITE NEKI TASTER           ";
constexpr int kClosingRow = 21, kClosingColumn = 19;
constexpr int kClosingWipeRow = 20, kClosingWipeColumn = 18, kClosingWipeLength = 50;

// The credit text revealed while playing: the credit line padded with blanks to 47 characters.
std::string creditText() {
    std::string text(kCreditLine.view().substr(0, kCreditLength));
    text.resize(kCreditLength, ' ');
    return text;
}

void printAt(Console& con, int row, int column, std::string_view text) {
    con.setCursor(row, column);
    con.print(text);
}

void drawPlayingScreen(Console& con, const std::string& fileName) {
    con.clear();
    con.setColor(kGreen);
    for (const Text& label : kLabels) printAt(con, label.row, label.column, label.text);
    printAt(con, kNameRow, kNameColumn, fileName);
    con.drawBox(kNameBox.x1, kNameBox.y1, kNameBox.x2, kNameBox.y2, kBlue);
    printAt(con, kTitleRow, kTitleColumn, kTitle);
    for (const Box& b : kTitleFrames) con.drawBox(b.x1, b.y1, b.x2, b.y2, kBlue);
    for (int k = 0; k < kBottomFrameCount; ++k) {
        const int i = k * kBottomFrameStep;
        con.drawBox(kBottomFrame.x1 + i, kBottomFrame.y1 + i, kBottomFrame.x2 - i, kBottomFrame.y2 - i, kBlue);
    }
    con.drawBox(kOuterFrame.x1, kOuterFrame.y1, kOuterFrame.x2, kOuterFrame.y2, kBlue);
    con.drawLine(kScaleLeft, kScaleY, kScaleRight, kScaleY);
    for (int x = kScaleLeft; x <= kScaleRight; x += kTickStep) con.drawLine(x, kTickTop, x, kScaleY);
    for (const Circle& c : kFace) con.drawCircle(c.x, c.y, c.radius);
}

}  // namespace

void toneplayer(Console& con) {
    const std::string credit = creditText();
    float pairCount = 0;
    int markerStep = 0;
    float previousFrequency = 0, previousDuration = 0;

    con.setMode(kMode);
    con.print(kCreditLine);
    con.print(kUnderline);
    con.newLine();
    con.runCommand(kListCommand);
    con.newLine();
    const std::string fileName = con.inputLine(kNamePrompt);

    drawPlayingScreen(con, fileName);
    TextFile tones = con.openText(fileName, TextMode::input);
    for (;;) {
        const float f = tones.readNumber();
        const float d = tones.readNumber();

        if (++markerStep > kCreditLength) {
            markerStep = 1;
            printAt(con, kCreditRow, kCreditWipeColumn, std::string(kCreditLength, ' '));
            printAt(con, kMarkerRow, kMarkerWipeColumn, std::string(kMarkerWipeLength, ' '));
        }
        printAt(con, kCreditRow, kCreditColumn, std::string_view(credit).substr(0, markerStep));
        printAt(con, kMarkerRow, kMarkerBaseColumn - markerStep, kMarker);

        pairCount += 1;
        con.setCursor(kCountRow, kCountColumn);
        con.print(pairCount);
        printAt(con, kCountRow, kFrequencyColumn, kFrequencyBlanks);
        con.setCursor(kCountRow, kFrequencyColumn);
        con.print(f);
        con.setCursor(kCountRow, kDurationColumn);
        con.print(d);
        if (f == 0 && d == 0) break;

        con.fillBox(kBarLeft, kFrequencyTop, f / kHzPerPixel + kBarLeft, kFrequencyBottom, kRed);
        if (previousFrequency < f) con.fillBox(kBarLeft, kFrequencyTop, kFrequencyClearEnd, kFrequencyBottom, kBlack);
        con.fillBox(kBarLeft, kDurationTop, kPixelsPerTick * d + kBarLeft, kDurationBottom, kBrown);
        if (previousDuration < d) con.fillBox(kBarLeft, kDurationTop, kDurationClearEnd, kDurationBottom, kBlack);

        printAt(con, kMouthRow, kMouthColumn, kMouthOpen);
        printAt(con, kMouthRow, kMouthColumn, kMouthShut);

        con.tone(roundHalfEven(f), d);
        previousFrequency = f;
        previousDuration = d;
    }
    tones.close();

    printAt(con, kClosingRow, kClosingColumn, kClosing);
    printAt(con, kClosingWipeRow, kClosingWipeColumn, std::string(kClosingWipeLength, ' '));
    while (con.pollKey().empty()) {
    }
    con.end();
}
