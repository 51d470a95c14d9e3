// melody: a title over a short figure of broken chords that plays over and over until a key is
// pressed; the key is checked before every figure.
#include <string>
#include <string_view>

#include "platform/console.h"

namespace {

constexpr std::string_view kCredit = "Zbirka Suite za računala (c) 2026"_cp;
constexpr int kCreditRow = 10;
constexpr int kTitleColor = 2, kUnderlineColor = 3;
constexpr std::string_view kTitle = "                 S L U Š A J T E    M U Z I K U"_cp;
constexpr int kIndent = 17;
constexpr int kUnderlineLength = 30;
constexpr char kShortDash = '\xF0';

constexpr std::string_view kFigureA = "o4 c16 g16 c16 e16";
constexpr std::string_view kFigureB = "o4 c16 f16 c16 a16";
constexpr std::string_view kFigureC = "o4 d16 g16 d16 b16";
// One cycle of the tune: each figure four times in this order.
constexpr std::string_view kCycle[] = {kFigureA, kFigureB, kFigureA, kFigureC};
constexpr int kRepeats = 4;

}  // namespace

void melody(Console& con) {
    con.clear();
    con.setCursor(kCreditRow, 1);
    con.print(kCredit);
    con.newLine();
    con.newLine();
    con.setColor(kTitleColor);
    con.print(kTitle);
    con.setColor(kUnderlineColor);
    con.print(std::string(kIndent, ' ') + std::string(kUnderlineLength, kShortDash));

    for (;;) {
        for (std::string_view figure : kCycle) {
            for (int i = 0; i < kRepeats; ++i) {
                // The check takes no time, so the figures follow one another without a gap.
                if (!con.checkKey().empty()) con.end();
                con.playMusic(figure);
            }
        }
    }
}
