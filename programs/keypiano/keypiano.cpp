// keypiano: the digit keys 1 to 9 as a small piano. Every key press is recorded; key 0 ends the
// recording, which is then replayed with the letters of its notes and can be saved as a tune file.
// A tune file can be loaded at the start instead, and is then replayed at once.
#include <string>
#include <string_view>

#include "platform/console.h"

namespace {

constexpr int kMode = 8;  // 640 x 200, 80 x 25 text in 8 x 8 cells
constexpr int kBlack = 0, kGreen = 2, kCyan = 3, kRed = 4, kGrey = 8, kWhite = 15;
constexpr int kColumns = 80;

// ---------------------------------------------------------------- The recording

// One byte a key press: 1 to 9 a digit key, 0 the end marker (key 0, or any key that is not a
// digit 1 to 9). The last position always holds the end of a recording.
constexpr int kRecordingLength = 500;
constexpr int kLastPosition = kRecordingLength - 1;
constexpr int kHighestKey = 9;

// Tune files are memory images of the recording. No reader uses the segment; the offset is the
// one the buffer had on the original machine.
constexpr int kTuneSegment = 0;
constexpr int kTuneOffset = 40000;
constexpr std::string_view kTuneExtension = ".muz";
constexpr std::size_t kLongestTuneName = 8;

// ---------------------------------------------------------------- The keys

// Key k spans x = 50k + 50 to 50k + 100. Keys with a black key at their left edge keep the upper
// part of their left line black after the animation; the others get it back white (offset 0).
struct PianoKey {
    std::string_view music;
    std::string_view letter;
    int centreX;
    int leftEdgeOffset;
};
constexpr PianoKey kKeys[kHighestKey + 1] = {
    {},
    {"o1 c4", "C", 125, 0},  {"o1 d4", "D", 175, 60}, {"o1 e4", "E", 225, 60},
    {"o1 f4", "F", 275, 0},  {"o1 g4", "G", 325, 60}, {"o1 a4", "A", 375, 60},
    {"o1 b4", "B", 425, 60}, {"o2 c4", "C", 475, 0},  {"o2 d4", "D", 525, 60},
};

// The pause between the steps of a key's animation: eight of them make about a third of a
// second, long enough to see the key go down and come back after its note.
constexpr double kAnimationPauseSeconds = 1.0 / 24;

// ---------------------------------------------------------------- The screen

struct Box {
    int x1, y1, x2, y2, color;
};
constexpr Box kBands[] = {
    {0, 0, 639, 10, kGreen},    // across the top
    {0, 10, 30, 160, kGrey},    // the left strip
    {610, 10, 639, 160, kGrey}, // the right strip
};
constexpr Box kBlackKeys[] = {
    {140, 50, 160, 110, kBlack}, {190, 50, 210, 110, kBlack}, {290, 50, 310, 110, kBlack},
    {340, 50, 360, 110, kBlack}, {390, 50, 410, 110, kBlack}, {490, 50, 510, 110, kBlack},
};
constexpr int kFirstWhiteKeyX = 100, kLastWhiteKeyX = 500, kWhiteKeyWidth = 50;
constexpr int kWhiteKeyTop = 50, kWhiteKeyBottom = 150;
// One outline around each column of digit, arrow and letter.
constexpr int kFirstLabelBoxX = 100, kLastLabelBoxX = 532, kLabelBoxStep = 48;

constexpr std::string_view kEighthNotes = "\x0e";
constexpr int kEighthNotesRow = 4;
constexpr int kEighthNotesColumns[] = {8, 73};

// The credit line follows the title at once; the circle at (443, 4) rings its "c" in column 56.
constexpr std::string_view kTitle = " PROGRAM ZA SVIRANJE";
constexpr std::string_view kCredit = "  - Zbirka Suite  c  2026";
constexpr int kTitleRow = 1, kTitleColumn = 18;
constexpr int kCreditRingX = 443, kCreditRingY = 4, kCreditRingRadius = 9;

constexpr int kLabelColumn = 14, kLabelStep = 6, kLabelCount = 10;
constexpr std::string_view kDigits = "1     2     3     4     5     6     7     8     9     0";
constexpr std::string_view kDownArrow = "\x19";
constexpr std::string_view kNoteNames = "c     d     e     f     g     a     b     c'    d'   end";
constexpr int kDigitsRow = 3, kArrowsRow = 4, kNoteNamesRow = 5;

// ---------------------------------------------------------------- Questions and messages

constexpr int kQuestionRow = 23, kQuestionColumn = 10;
constexpr int kMessageRow = 21, kMessageColumn = 30;
constexpr auto kReplayQuestion = "Želite li poslušati što ste odsvirali (D/N)"_cp;
constexpr auto kLoadQuestion = "Želite li učitati muziku - D/N "_cp;
constexpr auto kSaveQuestion = "Želite li snimiti muziku - D/N "_cp;
constexpr std::string_view kNamePrompt = "Otipkajte naziv muzike ";
constexpr auto kLoadingMessage = "*    UČITAVA SE   * "_cp;
constexpr std::string_view kSavingMessage = "*  S N I M A  S E  *";
constexpr int kLoadingMessageWidth = 19;  // the loading message without its closing blank
constexpr std::string_view kYes = "d", kNo = "n";

// The letter strip of the replay: the last 20 letters in a white frame.
constexpr Box kStripFrame = {229, 152, 392, 170, kWhite};
constexpr int kStripRow = 21, kStripColumn = 30;
constexpr std::size_t kStripLength = 20;
// The loaded tune's name stands after the loading message until the replay ends.
constexpr int kTuneNameColumn = 51;

void printAt(Console& con, int row, int column, std::string_view text, End end = End::line) {
    con.setCursor(row, column);
    con.print(text, end);
}

// Blanks a row from `column` to its end, where a typed answer may have reached.
void blankRowFrom(Console& con, int row, int column) {
    printAt(con, row, column, std::string(kColumns - column + 1, ' '), End::stay);
}

void drawScreen(Console& con) {
    con.setMode(kMode);
    for (const Box& band : kBands) con.fillBox(band.x1, band.y1, band.x2, band.y2, band.color);
    for (int column : kEighthNotesColumns) printAt(con, kEighthNotesRow, column, kEighthNotes);

    con.setColor(kRed);
    printAt(con, kTitleRow, kTitleColumn, std::string(kTitle) + std::string(kCredit));
    con.drawCircle(kCreditRingX, kCreditRingY, kCreditRingRadius, kRed);

    printAt(con, kDigitsRow, kLabelColumn, kDigits);
    for (int i = 0; i < kLabelCount; ++i) printAt(con, kArrowsRow, kLabelColumn + i * kLabelStep, kDownArrow);
    printAt(con, kNoteNamesRow, kLabelColumn, kNoteNames);
    for (int i = kFirstLabelBoxX; i <= kLastLabelBoxX; i += kLabelBoxStep) con.drawBox(i - 10, 13, i + 20, 40, kCyan);

    for (int k = kFirstWhiteKeyX; k <= kLastWhiteKeyX; k += kWhiteKeyWidth) {
        con.fillBox(k, kWhiteKeyTop, k + kWhiteKeyWidth, kWhiteKeyBottom, kWhite);
        con.drawBox(k, kWhiteKeyTop, k + kWhiteKeyWidth, kWhiteKeyBottom, kBlack);
    }
    for (const Box& key : kBlackKeys) con.fillBox(key.x1, key.y1, key.x2, key.y2, key.color);
}

// Plays key k's note, then shows the key struck: a black ring near its lower end, then a shadow
// along its inner left and lower edges, and the key drawn as it was. Returns the note's letter.
std::string_view playKey(Console& con, int k) {
    const PianoKey& key = kKeys[k];
    con.playMusic(key.music);
    const int x = key.centreX, h = key.leftEdgeOffset;
    const int left = x - 24, right = x + 24;
    auto pause = [&con] { con.pause(kAnimationPauseSeconds); };
    con.drawCircle(x, 140, 5, kBlack);
    pause();
    con.drawCircle(x, 140, 5, kWhite);
    pause();
    con.drawLine(left, 51, left, 149, kBlack);
    pause();
    con.drawLine(left, 149, right, 149, kBlack);
    pause();
    pause();
    con.drawLine(left, 51 + h, left, 149, kWhite);
    pause();
    con.drawLine(left, 149, right, 149, kWhite);
    pause();
    con.drawLine(left, 50, left, 110, kBlack);
    if (h == 0) con.drawLine(left, 51, left, 110, kWhite);
    pause();
    return key.letter;
}

// The value a key records: 1 to 9 for the digit keys, 0 for any other key.
int keyValue(const std::string& key) {
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') return key[0] - '0';
    return 0;
}

// Offers to load a tune file into the recording; true when one was loaded.
bool loadQuestion(Console& con, std::string& recording) {
    con.setCursor(kQuestionRow, kQuestionColumn);
    std::string answer = con.inputLine(kLoadQuestion);
    blankRowFrom(con, kQuestionRow, kQuestionColumn);
    if (answer != kYes) return false;

    blankRowFrom(con, kQuestionRow, kQuestionColumn);
    con.setCursor(kQuestionRow, kQuestionColumn);
    std::string name = con.inputLine(kNamePrompt);
    printAt(con, kMessageRow, kMessageColumn, kLoadingMessage, End::zone);
    con.print(name);
    name += kTuneExtension;
    blankRowFrom(con, kQuestionRow, kQuestionColumn);
    con.loadImage(name, recording);
    printAt(con, kMessageRow, kMessageColumn, std::string(kLoadingMessageWidth, ' '));
    return true;
}

// Plays and records until key 0, or until the recording is full.
void record(Console& con, std::string& recording) {
    int position = 0;
    for (;;) {
        std::string key;
        while ((key = con.pollKey()).empty()) {
        }
        if (key == "0") break;
        int value = keyValue(key);
        recording[position] = static_cast<char>(value);
        if (value != 0) playKey(con, value);
        if (++position == kLastPosition) break;
    }
    recording[position] = 0;
}

// "d" replays, "n" ends; any other answer is taken back and read again after the question.
bool replayQuestion(Console& con) {
    printAt(con, kQuestionRow, 1, kReplayQuestion, End::stay);
    const int answerColumn = con.cursorColumn();
    for (;;) {
        std::string answer = con.inputLine("");
        if (answer == kYes) return true;
        if (answer == kNo) return false;
        blankRowFrom(con, kQuestionRow, answerColumn);
        con.setCursor(kQuestionRow, answerColumn);
    }
}

void replay(Console& con, const std::string& recording) {
    blankRowFrom(con, kQuestionRow, 1);
    con.newLine();
    con.drawBox(kStripFrame.x1, kStripFrame.y1, kStripFrame.x2, kStripFrame.y2, kStripFrame.color);
    std::string strip;
    for (int position = 0; position < kLastPosition; ++position) {
        auto value = static_cast<unsigned char>(recording[position]);
        if (value == 0) break;
        // Bytes above 9 only come from tune files: they play nothing.
        if (value > kHighestKey) continue;
        strip += playKey(con, value);
        std::string_view shown = strip;
        if (shown.size() > kStripLength) shown.remove_prefix(shown.size() - kStripLength);
        printAt(con, kStripRow, kStripColumn, shown);
    }
    blankRowFrom(con, kStripRow, kTuneNameColumn);
}

// Offers to save the recording as a tune file; the program ends after it either way.
void saveQuestion(Console& con, const std::string& recording) {
    con.setCursor(kQuestionRow, kQuestionColumn);
    if (con.inputLine(kSaveQuestion) != kYes) con.end();
    std::string name;
    do {
        blankRowFrom(con, kQuestionRow, kQuestionColumn);
        con.setCursor(kQuestionRow, kQuestionColumn);
        name = con.inputLine(kNamePrompt);
    } while (name.size() > kLongestTuneName);
    name += kTuneExtension;
    printAt(con, kMessageRow, kMessageColumn, kSavingMessage);
    con.saveImage(name, recording, kTuneSegment, kTuneOffset);
}

}  // namespace

void keypiano(Console& con) {
    std::string recording(kRecordingLength, '\0');
    drawScreen(con);
    bool loaded = loadQuestion(con, recording);
    if (!loaded) {
        record(con, recording);
        if (!replayQuestion(con)) con.end();
    }
    replay(con, recording);
    saveQuestion(con, recording);
    con.end();
}
