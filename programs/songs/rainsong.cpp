// rainsong: the children's song "KIŠA PADA", its three verses printed side by side line by line,
// each line followed by its part of the tune, then a closing phrase and a wait for the space bar.
#include <string_view>

#include "platform/console.h"

namespace {

constexpr int kCreditColor = 2, kSongColor = 3;
constexpr std::string_view kCredit = "Zbirka Suite za računala (c) 2026"_cp;
constexpr std::string_view kTitle = "                               KIŠA PADA"_cp;
constexpr std::string_view kClosingPrompt = "                       pritisnite <space> za kraj";
constexpr int kEmptyRowsBeforePrompt = 4;  // rows 11 to 14

// The phrases of the tune; every verse sings them in the order of its lines.
constexpr std::string_view kPhrase1 = "o3 f8 f8 e8 d8";
constexpr std::string_view kPhrase2 = "o3 a8 a8 b8 g8 a2";
constexpr std::string_view kPhrase3 = "o3 a4 o4 d4 o3 a4 g4";
constexpr std::string_view kPhrase4 = "o3 f8 a8 f8 d8";
constexpr std::string_view kPhrase5 = "o3 e8 g8 f8 e8 d2";
// It steps an octave down and sets octave 2 at once, so it sounds the same after any phrase.
constexpr std::string_view kClosingPhrase = "< o2 e8 g8 f9 e8 d2";
constexpr std::string_view kVersePhrases[] = {kPhrase1, kPhrase1, kPhrase2, kPhrase3, kPhrase4, kPhrase5};

constexpr int kVerseLines = 6;
constexpr int kFirstVerseRow = 5;
struct Verse {
    int column;
    std::string_view lines[kVerseLines];
};
constexpr Verse kVerses[] = {
    {1,
     {"       Kiša pada,"_cp, "       trava raste,", "       gora zelena,", "       kiša pada,"_cp,
      "       trava raste,", "       gora zelena."}},
    {25,
     {"       U toj gori", "       raste drvo", "       tanko, visoko.", "       U toj gori", "       raste drvo",
      "       tanko, visoko."}},
    {50,
     {"       Pod njim sjedi", "       djevojčica,"_cp, "       bratac pokraj nje.", "       Pod njim sjedi",
      "       djevojčica,"_cp, "       bratac pokraj nje."}},
};

}  // namespace

void rainsong(Console& con) {
    con.clear();
    con.setColor(kCreditColor);
    con.print(kCredit);
    con.newLine();
    con.setColor(kSongColor);
    con.print(kTitle);
    con.newLine();

    // The first verse prints straight down from row 5; the others are placed line by line beside it.
    for (const Verse& verse : kVerses) {
        for (int line = 0; line < kVerseLines; ++line) {
            if (verse.column > 1) con.setCursor(kFirstVerseRow + line, verse.column);
            con.print(verse.lines[line]);
            con.playMusic(kVersePhrases[line]);
        }
    }
    con.playMusic(kClosingPhrase);

    for (int i = 0; i < kEmptyRowsBeforePrompt; ++i) con.newLine();
    con.print(kClosingPrompt);
    while (con.pollKey() != " ") {
    }
}
