// combos39 and combos45: eight random lottery combinations a run, 7 of 39 or 6 of 45, sorted
// beside a drawn ticket, on the printer when asked; then a new run or the end.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace {

// ---------------------------------------------------------------- The two games

constexpr int kMostNumbers = 7;

struct Game {
    int count;        // numbers in a combination
    float largest;    // numbers go from 1 to this
    int sortPasses;   // count - 1
    std::array<int, kMostNumbers> columns;  // screen columns of the numbers
    int firstCircleX; // the circle around the first number; each next one 48 further right
    std::string_view rowLabel;
    std::string_view printerTitle;
    std::string_view frame, letterL, letterO, letterT;  // drawing strings of the ticket
    std::string_view gameText;
    int ticketColor;  // the ticket's texts and the circle around the credit line's "c"
    bool printerFirst;  // each combination goes to the printer before the screen
};

constexpr Game kGame39 = {
    7, 39, 6, {14, 20, 26, 32, 38, 44, 50}, 120, "KOMB. br.", "LOTO 7/39",
    "c1 r150 d350 l150 u350", "c3 s5 ta350 d40 r20", "c7 r20 d40 l20 u40", "c9 r20 l10 d40",
    "7  / 39", 7, true,
};

constexpr Game kGame45 = {
    6, 45, 5, {20, 26, 32, 38, 44, 50}, 168, "KOMBINACIJA br.", "LOTO 6/45",
    "c5 r150 d350 l150 u350", "c10 s5 ta350 d40 r20", "c4 r20 d40 l20 u40", "c3 r20 l10 d40",
    "6  / 45", 12, false,
};

// ---------------------------------------------------------------- Texts

// The credit line, and its three pieces on the ticket: the last piece starts two columns early so
// that its "c" stands in column 64, ringed by the circle at (507, 343) as ©.
constexpr auto kCreditLine = "Zbirka Suite za računala  c  2026"_cp;
struct TextAt {
    int row, column;
    std::string_view text;
};
constexpr TextAt kCreditPieces[] = {
    {18, 61, "Zbirka Suite"},
    {20, 61, "za računala"_cp},
    {22, 62, "  c  2026"},
};
// The pieces are the credit line itself, cut after "Suite" and after "računala".
constexpr bool creditPiecesMakeTheLine() {
    const std::string_view line = kCreditLine, first = kCreditPieces[0].text, second = kCreditPieces[1].text,
                           last = kCreditPieces[2].text;
    return line.size() == first.size() + 1 + second.size() + last.size() && line.substr(0, first.size()) == first &&
           line.substr(first.size() + 1, second.size()) == second && line.substr(line.size() - last.size()) == last;
}
static_assert(creditPiecesMakeTheLine(), "the ticket's credit pieces are the credit line");
constexpr int kCreditCircleX = 507, kCreditCircleY = 343, kCreditCircleRadius = 10;

constexpr int kStartIndent = 13;
constexpr int kStarCount = 34;
constexpr auto kPrinterQuestion = "       Želite li brojeve LOTA ispisati na printeru D/N"_cp;
constexpr int kPrinterRuleLength = 27;
constexpr std::string_view kPrinterLineStart = "Kombinacija broj:";
constexpr std::string_view kPrinterDash = " - ";
constexpr std::string_view kFinalText = "Za nove kombinacije pritisni <D>, a za kraj <N> ";

// ---------------------------------------------------------------- The ticket

constexpr int kTicketMode = 12;
constexpr int kTicketTitleRow = 5, kTicketGameRow = 7, kTicketTextColumn = 63;
constexpr std::string_view kTicketTitle = "L O T O";

enum class Figure { frame, letterL, letterO, letterT };
struct Stroke {
    int x, y;
    Figure figure;
};
// Each figure drawn twice, the second time a few pixels off: a double frame, doubled letters. The
// L sets scale 5 and angle 350, which the O and T after it keep.
constexpr Stroke kTicket[] = {
    {450, 35, Figure::frame},   {455, 30, Figure::frame},   {475, 180, Figure::letterL},
    {477, 182, Figure::letterL}, {500, 180, Figure::letterO}, {502, 182, Figure::letterO},
    {530, 180, Figure::letterT}, {532, 182, Figure::letterT}, {555, 180, Figure::letterO},
    {557, 182, Figure::letterO},
};

std::string_view figureString(const Game& game, Figure figure) {
    switch (figure) {
    case Figure::frame: return game.frame;
    case Figure::letterL: return game.letterL;
    case Figure::letterO: return game.letterO;
    case Figure::letterT: return game.letterT;
    }
    return {};
}

// ---------------------------------------------------------------- The table of combinations

constexpr int kCombinations = 8;
constexpr int kRowStep = 3;  // combination k (from 0) stands at text row 3k + 3
constexpr int kNumberColor = 7, kLabelColor = 8, kNumberCircleColor = 2;
constexpr int kNumberCircleRadius = 15;
constexpr int kPixelStep = 48;  // between the circles of a row, and between rows
constexpr int kFirstCircleY = 38, kFirstSeparatorY = 58, kSeparatorRight = 440;

// The ring after each combination but the last: a growing circle, each step a rising tone.
constexpr int kRingX = 522, kRingY = 149;
constexpr int kRingFirstRadius = 1, kRingLastRadius = 15, kRingRadiusStep = 2;
constexpr double kRingTicks = 0.5;
constexpr int kErased = 0;

constexpr int kFinalColor = 11, kFinalRow = 28;
constexpr double kFinalToneHz = 800, kFinalToneTicks = 5;

// The seconds of the clock, the last two characters of "hh:mm:ss".
float clockSeconds(Console& con) {
    const std::string time = con.timeText();
    return static_cast<float>(std::stoi(time.substr(time.size() - 2)));
}

bool hasRepeat(const std::array<float, kMostNumbers>& numbers, int count) {
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (numbers[i] == numbers[j]) return true;
    return false;
}

// ---------------------------------------------------------------- The program

void lotto(Console& con, const Game& game) {
    // The start screen and the printer question, on whatever screen is current.
    const std::string indent(kStartIndent, ' ');
    con.clear();
    con.print(indent + std::string(kCreditLine));
    con.print(indent + std::string(kStarCount, '*'));
    con.newLine();
    const std::string answer = con.inputText(kPrinterQuestion);
    const bool printerOn = answer == "d";
    if (printerOn) {
        con.printerPrint("");
        con.printerPrint(std::string(game.printerTitle) + " " + std::string(kCreditLine));
        con.printerPrint(std::string(kPrinterRuleLength, '-'));
        con.printerPrint("");
    }

    con.setMode(kTicketMode);
    con.clear();

    for (const Stroke& stroke : kTicket) {
        con.setPoint(stroke.x, stroke.y);
        con.drawString(figureString(game, stroke.figure));
    }
    con.setCursor(kTicketTitleRow, kTicketTextColumn);
    con.setColor(game.ticketColor);
    con.print(kTicketTitle);
    con.setCursor(kTicketGameRow, kTicketTextColumn);
    con.print(game.gameText);
    for (const TextAt& piece : kCreditPieces) {
        con.setCursor(piece.row, piece.column);
        con.print(piece.text);
    }
    con.drawCircle(kCreditCircleX, kCreditCircleY, kCreditCircleRadius);
    con.setColor(kNumberColor);

    for (int combinationIndex = 0;;) {
        std::array<float, kMostNumbers> numbers{};
        // A draw with a number twice is thrown away whole; every attempt reseeds from the clock,
        // mixed into the running state, so attempts within one second still differ.
        for (;;) {
            con.reseed(clockSeconds(con));
            for (int j = 0; j < game.count; ++j) numbers[j] = std::floor(con.random() * game.largest + 1);
            if (!hasRepeat(numbers, game.count)) break;
        }
        // A fixed number of passes, each from the last pair back to the first.
        for (int pass = 0; pass < game.sortPasses; ++pass)
            for (int j = game.count - 1; j >= 1; --j)
                if (numbers[j] < numbers[j - 1]) std::swap(numbers[j], numbers[j - 1]);

        const int row = kRowStep * combinationIndex + kRowStep;
        auto toPrinter = [&] {
            if (!printerOn) return;
            con.printerPrint(kPrinterLineStart, End::stay);
            con.printerPrint(static_cast<float>(combinationIndex + 1), End::stay);
            con.printerPrint(kPrinterDash, End::stay);
            for (int j = 0; j < game.count; ++j) con.printerPrint(numbers[j], j + 1 < game.count ? End::stay : End::line);
        };
        auto toScreen = [&] {
            for (int j = 0; j < game.count; ++j) {
                con.setCursor(row, game.columns[j]);
                con.print(numbers[j]);
            }
        };
        if (game.printerFirst) {
            toPrinter();
            toScreen();
        } else {
            toScreen();
            toPrinter();
        }

        const int circleY = kPixelStep * combinationIndex + kFirstCircleY;
        for (int j = 0; j < game.count; ++j)
            con.drawCircle(game.firstCircleX + kPixelStep * j, circleY, kNumberCircleRadius, kNumberCircleColor);
        // The row label goes in front, in the column where the last number's line ending left the cursor.
        con.setCursor(row);
        con.setColor(kLabelColor);
        con.print(game.rowLabel, End::stay);
        con.print(static_cast<float>(combinationIndex + 1));
        con.setColor(kNumberColor);
        const int separatorY = kPixelStep * combinationIndex + kFirstSeparatorY;
        con.drawLine(0, separatorY, kSeparatorRight, separatorY);

        if (++combinationIndex == kCombinations) break;
        for (int r = kRingFirstRadius; r <= kRingLastRadius; r += kRingRadiusStep) {
            con.drawCircle(kRingX, kRingY, r);
            con.tone(10.0 * r + 100, kRingTicks);
            con.drawCircle(kRingX, kRingY, r, kErased);
        }
    }

    // The final screen: only the lower-case keys act.
    con.setColor(kFinalColor);
    con.setCursor(kFinalRow, 1);
    con.print(kFinalText);
    con.tone(kFinalToneHz, kFinalToneTicks);
    for (;;) {
        const std::string key = con.waitKey();
        if (key == "d") con.restart();
        if (key == "n") con.end();
    }
}

}  // namespace

void combos39(Console& con) { lotto(con, kGame39); }
void combos45(Console& con) { lotto(con, kGame45); }
