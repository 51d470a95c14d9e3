// anthem: "Lijepa naša domovino" on a red screen with white squares; the first stanza appears line
// by line, each line followed by its part of the tune, then the whole tune plays once more.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace {

constexpr int kMode = 1;                      // 320x200, 40x25 text in 8x8 cells
constexpr int kBackgroundColor = 4;           // red
constexpr int kDefaultPalette = 1;            // the mode's own: colour 3 is white
constexpr std::string_view kTitle = " LIJEPA NAŠA DOMOVINO"_cp;

// The chequered squares, 40 pixels a side, the top row of the upper group 20 pixels high. The
// squares at x = 280 reach x = 320, which falls off the right edge.
struct Square {
    int x1, y1, x2, y2;
};
constexpr Square kSquares[] = {
    // upper right
    {200, 0, 240, 20}, {240, 20, 280, 60}, {280, 0, 320, 20}, {200, 60, 240, 100}, {280, 60, 320, 100},
    // lower band, first row
    {0, 100, 40, 140}, {80, 100, 120, 140}, {160, 100, 200, 140}, {240, 100, 280, 140},
    // lower band, second row
    {40, 140, 80, 180}, {120, 140, 160, 180}, {200, 140, 240, 180}, {280, 140, 320, 180},
};

// The credit line; the circle around (250, 180) rings its lone "c" in column 32 as ©.
constexpr std::string_view kCredit = "    Zbirka Suite za računala  c  2026"_cp;
constexpr int kCreditRow = 23, kCreditColumn = 2;
constexpr int kCircleX = 250, kCircleY = 180, kCircleRadius = 5;

// The phrases, written without blanks; each begins with its octave.
constexpr std::string_view kPhrase1 = "o3b4b4b4a8a8g8g4d2";
constexpr std::string_view kPhrase2 = "o3c8o2b8o3c8d8e2d8c8o2b8o3c8d2";
constexpr std::string_view kPhrase3 = "o3c8o2b8o3c8d8e2b8f8a4g2";
constexpr std::string_view kPhrase4 = "o3f4f4f4e8f4f8g8a4f8";
constexpr std::string_view kPhrase5 = "o3a8a8a8a8a4g4f4e4d2";
// The whole tune is these phrases joined end to front.
constexpr std::string_view kTunePhrases[] = {kPhrase1, kPhrase2, kPhrase1, kPhrase3,
                                             kPhrase4, kPhrase5, kPhrase1, kPhrase3};
constexpr std::size_t tuneLength() {
    std::size_t length = 0;
    for (std::string_view phrase : kTunePhrases) length += phrase.size();
    return length;
}
static_assert(tuneLength() == 172, "the whole tune is 172 characters");

constexpr int kWordsRow = 3;
struct Line {
    std::string_view text;
    std::string_view phrase;
    bool emptyLineBefore;  // printed between the line and its phrase
};
constexpr Line kStanza[] = {
    {"Lijepa naša domovino"_cp, kPhrase1, false},
    {"oj junačka zemljo mila,"_cp, kPhrase2, false},
    {"stare slave djedovino", kPhrase1, false},
    {"da bi vazda sretna bila.", kPhrase3, true},
    {"Mila kuda si nam slavna", kPhrase4, false},
    {"mila si nam ti jedina.", kPhrase5, false},
    {"Mila kuda si nam ravna,", kPhrase1, false},
    {"mila kuda si planina.", kPhrase3, false},
};

}  // namespace

void anthem(Console& con) {
    con.clear();
    con.setMode(kMode);
    con.setColor(kBackgroundColor, kDefaultPalette);
    con.print(kTitle);
    std::string wholeTune;
    wholeTune.reserve(tuneLength());
    for (std::string_view phrase : kTunePhrases) wholeTune += phrase;

    for (const Square& square : kSquares) con.fillBox(square.x1, square.y1, square.x2, square.y2);
    // The text paints its cells, so the circle comes after it.
    con.setCursor(kCreditRow, kCreditColumn);
    con.print(kCredit);
    con.drawCircle(kCircleX, kCircleY, kCircleRadius);

    con.setCursor(kWordsRow, 1);
    for (const Line& line : kStanza) {
        con.print(line.text);
        if (line.emptyLineBefore) con.newLine();
        con.playMusic(line.phrase);
    }
    con.playMusic(wholeTune);

    con.waitKey();
}
