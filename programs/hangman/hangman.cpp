// hangman: the word game. The player picks one of twenty five-letter words by its number and
// guesses it letter by letter; every miss adds a part of the hanged man under the gallows.
#include <array>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/text/numbers.h"

namespace {

constexpr std::string_view kWords[] = {
    "avion", "tepih", "ormar", "pokus", "slika", "vrata", "trava", "astra", "torba", "lampa",
    "lonac", "kanta", "beton", "kaput", "video", "pegla", "barka", "karta", "jelka", "ekran",
};
constexpr int kWordCount = 20;
constexpr int kPlaces = 5;
constexpr int kMissesToLose = 5;

// ---------------------------------------------------------------- The first screen

constexpr std::string_view kTitleLine = "         D I Z U D I R";
constexpr auto kCreditLine = "          Zbirka Suite za računala (c) 2026"_cp;
constexpr std::string_view kInstruction =
    "               otipkajte neki broj od 1 do 20 i pritisnite <ENTER>";
constexpr std::string_view kNumberPrompt = "                     ";  // 21 blanks
constexpr int kEmptyLinesAfterInstruction = 3;

// ---------------------------------------------------------------- The game screen

constexpr int kGameMode = 1;
constexpr int kBackgroundColor = 0, kPalette = 1;
constexpr int kWhite = 3, kBlack = 0;

constexpr std::string_view kGameTitle = "DIZUDIR";
constexpr int kGameTitleRow = 10, kGameTitleColumn = 4;

// The credit line in two lines right of the gallows: its circle rings the "c" of row 11, column 30
// (the cell around (235, 84)), so that it reads "(c) Zbirka Suite"; the row below keeps the cells
// under the circle blank.
constexpr std::string_view kCreditFirst = "c  Zbirka";
constexpr int kCreditFirstRow = 11, kCreditFirstColumn = 30;
constexpr std::string_view kCreditSecond = "Suite";
constexpr int kCreditSecondRow = 12, kCreditSecondColumn = 33;
constexpr int kCreditCircleX = 235, kCreditCircleY = 84, kCreditCircleRadius = 7;

// The five letter boxes: two long lines and six uprights.
constexpr int kBoxLeft = 105, kBoxRight = 190, kBoxTop = 25, kBoxBottom = 45;
constexpr int kBoxUprights[] = {105, 122, 139, 156, 173, 190};

constexpr int kGallowsX = 105, kGallowsY = 150;
constexpr std::string_view kGallows =
    "d10 r90 u10 l90 r10 u5 r30 d5 r40 u90 l10 d90 u90 l50 d5 r50 d30 h30 r5 f25 h25 l20 d10";

// ---------------------------------------------------------------- Turns and the end

constexpr int kPromptRow = 1;
constexpr auto kGuessPrompt = " UPIŠI SLOVO I PRITISNI <ENTER> "_cp;
constexpr int kLetterRow = 5, kLetterWindowBottom = 6;
constexpr int kFirstLetterColumn = 15;  // place p stands in column 13 + 2p
constexpr int kMessageTop = 2, kMessageBottom = 3;
constexpr std::string_view kWon = "              B R A V O";
constexpr std::string_view kLost = "SLABO POGADJATE - OBJESILI STE COVJEKA !";
constexpr int kEndTop = 22, kEndBottom = 24;
constexpr std::string_view kEndLines[] = {
    " za nastavak pritisnite taster <space>  ",
    "   za kraj igre pritisnite taster <K>   ",
};
constexpr std::string_view kClosingTune = "o1 > g2 g1 a4 < f2 f5 g1 o3 f2 f2 c1 ";

// ---------------------------------------------------------------- The hanged man

struct Line {
    int x1, y1, x2, y2, color;
};
struct Circle {
    int x, y, radius;
};

constexpr Circle kHead[] = {
    {130, 82, 7},                 // head
    {128, 80, 1}, {132, 80, 1},   // eyes
    {122, 81, 1}, {138, 81, 1},   // ears
};
constexpr Line kFace[] = {
    {130, 81, 130, 83, kWhite},  // nose
    {129, 85, 131, 85, kWhite},  // mouth
};
constexpr int kBodyX = 130, kBodyY = 105, kBodyRadius = 15;
constexpr double kBodyAspect = 2;  // upright: 15 pixels up and down, 7.5 to each side
constexpr Line kArms[] = {
    {125, 95, 110, 110, kWhite}, {123, 94, 109, 110, kWhite},
    {135, 95, 150, 110, kWhite}, {137, 94, 151, 110, kWhite},
};
constexpr Line kLegs[] = {
    {124, 117, 124, 140, kWhite}, {127, 119, 126, 140, kWhite}, {120, 141, 126, 141, kWhite},
    {136, 117, 136, 140, kWhite}, {133, 119, 134, 140, kWhite}, {134, 141, 140, 141, kWhite},
};
constexpr Circle kKnot = {130, 87, 2};
// The stool disappears, the flat feet go and the feet hang down.
constexpr Line kHanging[] = {
    {115, 145, 145, 145, kBlack}, {115, 145, 115, 149, kBlack}, {145, 145, 145, 149, kBlack},
    {120, 141, 126, 141, kBlack}, {134, 141, 140, 141, kBlack},
    {120, 144, 126, 141, kWhite}, {134, 141, 140, 144, kWhite},
};

template <std::size_t N>
void drawLines(Console& con, const Line (&lines)[N]) {
    for (const Line& l : lines) con.drawLine(l.x1, l.y1, l.x2, l.y2, l.color);
}

void drawMissPart(Console& con, int missCount) {
    switch (missCount) {
    case 1:
        for (const Circle& c : kHead) con.drawCircle(c.x, c.y, c.radius, kWhite);
        drawLines(con, kFace);
        break;
    case 2: con.drawCircle(kBodyX, kBodyY, kBodyRadius, kWhite, kBodyAspect); break;
    case 3: drawLines(con, kArms); break;
    case 4: drawLines(con, kLegs); break;
    default:
        con.drawCircle(kKnot.x, kKnot.y, kKnot.radius, kWhite);
        con.floodFill(kKnot.x, kKnot.y, kWhite, kWhite);
        drawLines(con, kHanging);
        break;
    }
}

// ---------------------------------------------------------------- Steps

std::string_view chooseWord(Console& con) {
    con.clear();
    con.print(kTitleLine, End::stay);
    con.print(kCreditLine);
    for (int row = 2; row <= 4; ++row) con.newLine();
    con.print(kInstruction);
    for (int row = 6; row <= 8; ++row) con.newLine();
    for (;;) {
        // The number counts as the whole number it rounds to, a half going to the even neighbour:
        // 20.4 chooses word 20, 0.5 and 20.6 lie outside.
        const double wordNumber = roundHalfEven(con.inputNumber(kNumberPrompt));
        if (wordNumber >= 1 && wordNumber <= kWordCount) return kWords[static_cast<int>(wordNumber) - 1];
        con.print(kInstruction);
        for (int i = 0; i < kEmptyLinesAfterInstruction; ++i) con.newLine();
    }
}

void drawGameScreen(Console& con) {
    con.setMode(kGameMode);
    con.setColor(kBackgroundColor, kPalette);
    con.setCursor(kGameTitleRow, kGameTitleColumn);
    con.print(kGameTitle);
    con.setCursor(kCreditFirstRow, kCreditFirstColumn);
    con.print(kCreditFirst);
    con.setCursor(kCreditSecondRow, kCreditSecondColumn);
    con.print(kCreditSecond);
    con.drawCircle(kCreditCircleX, kCreditCircleY, kCreditCircleRadius);

    con.drawLine(kBoxLeft, kBoxTop, kBoxRight, kBoxTop);
    con.drawLine(kBoxLeft, kBoxBottom, kBoxRight, kBoxBottom);
    for (int x : kBoxUprights) con.drawLine(x, kBoxTop, x, kBoxBottom);

    con.setPoint(kGallowsX, kGallowsY);
    con.drawString(kGallows);
}

void endOfGame(Console& con) {
    con.setTextWindow(kEndTop, kEndBottom);
    for (std::string_view line : kEndLines) con.print(line);
    con.playMusic(kClosingTune);
    for (;;) {
        std::string key = con.waitKey();
        if (key == " ") {
            con.resetTextWindow();
            con.setMode(0);
            con.restart();
        }
        if (key == "k") con.end();
    }
}

}  // namespace

void hangman(Console& con) {
    const std::string_view secretWord = chooseWord(con);
    con.clear();
    // The hit count is the number of places shown: a place counts once, however often its letter
    // is guessed.
    std::array<bool, kPlaces> shown{};
    int hitCount = 0;
    int missCount = 0;
    std::string lastHit;
    drawGameScreen(con);

    for (;;) {
        con.setTextWindow(kPromptRow, kPromptRow);
        if (hitCount == kPlaces) {
            con.setTextWindow(kMessageTop, kMessageBottom);
            con.print(kWon);
            break;
        }

        // The last hit, and any letter whose places all stand in their boxes already, is read
        // again without a beep and without counting. Before the first hit the last hit is empty,
        // so an empty line is read again too.
        std::string guess;
        bool matched = false;
        for (;;) {
            guess = con.inputLine(kGuessPrompt);
            if (guess == lastHit) continue;
            bool anyNew = false;
            matched = false;
            for (int p = 0; p < kPlaces; ++p) {
                if (guess == secretWord.substr(p, 1)) {
                    matched = true;
                    if (!shown[p]) anyNew = true;
                }
            }
            if (!matched || anyNew) break;
        }
        con.beep();

        for (int p = 0; p < kPlaces; ++p) {
            if (guess != secretWord.substr(p, 1)) continue;
            if (!shown[p]) ++hitCount;
            shown[p] = true;
            con.setTextWindow(kLetterRow, kLetterWindowBottom);
            con.setCursor(kLetterRow, kFirstLetterColumn + 2 * p);
            con.print(guess);
            lastHit = guess;
        }
        if (matched) continue;

        ++missCount;
        drawMissPart(con, missCount);
        if (missCount == kMissesToLose) {
            con.setTextWindow(kMessageTop, kMessageBottom);
            con.print(kLost);
            con.beep();
            break;
        }
    }
    endOfGame(con);
}
