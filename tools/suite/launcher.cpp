// The launcher: a program of the suite like the others, in text mode, that runs the one chosen in
// its own console and shows the list again, with the same row marked, when that program ends.
#include "tools/suite/launcher.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/runner.h"
#include "tools/suite/catalogue.h"
#include "tools/suite/registry.h"

namespace {

// The fourteen programs, in the order the README lists them, as the screen shows them.
struct Entry {
    std::string name;
    std::string description;  // code page 852
};
const std::vector<Entry>& entries() {
    static const std::vector<Entry> list = [] {
        std::vector<Entry> all;
        for (const ProgramInfo& p : kSuitePrograms) all.push_back({p.name, cp852::fromUtf8(p.description)});
        return all;
    }();
    return list;
}
constexpr int kEntryCount = static_cast<int>(std::size(kSuitePrograms));

// Colours: the suite's blue screen, a cyan frame and a cyan bar on the marked row.
constexpr int kBackground = 1, kTitleColor = 14, kFrameColor = 11, kNameColor = 15, kDescriptionColor = 7;
constexpr int kMissingColor = 8, kMarkColor = 0, kMarkBackground = 3, kHelpColor = 11, kMessageColor = 14;

constexpr std::string_view kTitle = "SUITE  -  zbirka od četrnaest programa"_cp;
constexpr int kTitleRow = 2;
constexpr int kScreenColumns = 80;

// The frame around the list, and the columns of a row inside it.
constexpr int kFrameTop = 4, kFrameBottom = kFrameTop + kEntryCount + 1;
constexpr int kFrameLeft = 4, kFrameRight = 77;
constexpr int kFirstRow = kFrameTop + 1;
constexpr int kRowStart = kFrameLeft + 1, kRowWidth = kFrameRight - kFrameLeft - 1;
constexpr int kNameWidth = 17;  // the marker's three columns, the longest name and a blank
constexpr std::string_view kMarker = " ► "_cp, kNoMarker = "   ";

constexpr std::string_view kHelp = "↑ ↓ Home End ili prvo slovo: izbor    Enter: pokreni    Esc: kraj"_cp;
constexpr std::string_view kPageHelp = "↑ ↓ Home End ili prvo slovo: izbor    Enter: pokreni"_cp;
constexpr int kHelpRow = kFrameBottom + 2;
constexpr int kMessageRow = kHelpRow + 2;
constexpr int kMessageLastRow = kMessageRow + 2;

constexpr std::string_view kMissingBefore = "Program "_cp, kMissingAfter = " još nije ugrađen u ovu zbirku."_cp;
constexpr std::string_view kErrorBefore = "Program "_cp, kErrorAfter = " je završio greškom:"_cp;
constexpr std::string_view kErrorKey = "Pritisnite neku tipku za povratak na popis."_cp;
constexpr int kErrorRow = 10;

const std::string kEscape = "\x1b", kEnter = "\r";

static_assert(kMessageLastRow <= 25, "the list, its help and its messages fit the screen");

std::string padded(std::string_view text, int width) {
    std::string s(text.substr(0, static_cast<std::size_t>(width)));
    s.resize(static_cast<std::size_t>(width), ' ');
    return s;
}

void printAt(Console& con, int row, int column, std::string_view text, int color, int background = kBackground) {
    con.setColor(color, background);
    con.setCursor(row, column);
    con.print(text, End::stay);
}

void centered(Console& con, int row, std::string_view text, int color) {
    printAt(con, row, (kScreenColumns - static_cast<int>(text.size())) / 2 + 1, text, color);
}

// One program's row: the marked one stands out as a bar with a pointer; one that is not built
// into this suite is grey.
void drawRow(Console& con, int index, bool marked) {
    const Entry& e = entries()[index];
    const bool present = suiteProgram(e.name) != nullptr;
    const int background = marked ? kMarkBackground : kBackground;
    const int nameColor = marked ? kMarkColor : present ? kNameColor : kMissingColor;
    const int descriptionColor = marked ? kMarkColor : present ? kDescriptionColor : kMissingColor;
    const int row = kFirstRow + index;
    std::string name = std::string(marked ? kMarker : kNoMarker) + std::string(e.name);
    printAt(con, row, kRowStart, padded(name, kNameWidth), nameColor, background);
    con.setColor(descriptionColor, background);
    con.print(padded(e.description, kRowWidth - kNameWidth), End::stay);
}

void clearMessage(Console& con) {
    for (int row = kMessageRow; row <= kMessageLastRow; ++row)
        printAt(con, row, 1, std::string(kScreenColumns - 1, ' '), kMessageColor);
}

void drawList(Console& con, int marked, bool endsWithEsc) {
    con.setColor(kNameColor, kBackground);
    con.clear();
    centered(con, kTitleRow, kTitle, kTitleColor);
    const std::string across(kRowWidth, '\xCD');  // ═
    printAt(con, kFrameTop, kFrameLeft, "\xC9" + across + "\xBB", kFrameColor);     // ╔ ╗
    printAt(con, kFrameBottom, kFrameLeft, "\xC8" + across + "\xBC", kFrameColor);  // ╚ ╝
    for (int row = kFrameTop + 1; row < kFrameBottom; ++row) {
        printAt(con, row, kFrameLeft, "\xBA", kFrameColor);  // ║
        printAt(con, row, kFrameRight, "\xBA", kFrameColor);
    }
    for (int i = 0; i < kEntryCount; ++i) drawRow(con, i, i == marked);
    centered(con, kHelpRow, endsWithEsc ? kHelp : kPageHelp, kHelpColor);
}

// The next program after `from` whose name starts with the letter, going round the list, so that
// pressing the letter again goes through all of them; `from` when there is none.
int byFirstLetter(int from, char letter) {
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    for (int step = 1; step <= kEntryCount; ++step) {
        int i = (from + step) % kEntryCount;
        if (entries()[i].name.front() == letter) return i;
    }
    return from;
}

void showError(Console& con, std::string_view name, const std::string& message) {
    con.setColor(kNameColor, kBackground);
    con.clear();
    centered(con, kErrorRow, std::string(kErrorBefore) + std::string(name) + std::string(kErrorAfter), kTitleColor);
    // A message longer than a row goes on over the next rows, whole.
    std::string text = cp852::fromUtf8(message);
    int row = kErrorRow + 2;
    for (std::size_t at = 0; at < text.size(); at += kScreenColumns - 2, ++row)
        centered(con, row, text.substr(at, kScreenColumns - 2), kNameColor);
    centered(con, row + 1, kErrorKey, kHelpColor);
    con.waitKey();
}

// Runs the program in this console. Its own end and a run-time error come back here; a stop from
// outside (the window closed) ends the launcher too. False when the program is not in this suite.
bool start(Console& con, int index) {
    const Entry& e = entries()[index];
    const ProgramEntry* program = suiteProgram(e.name);
    if (!program) {
        clearMessage(con);
        centered(con, kMessageRow, std::string(kMissingBefore) + std::string(e.name) + std::string(kMissingAfter),
                 kMessageColor);
        return false;
    }
    Backend& backend = con.machine().backend;
    clearBetweenPrograms(con);
    backend.programStarted(std::string(e.name));
    RunOutcome outcome = runProgram(con, program->function, false);
    clearBetweenPrograms(con);
    backend.programStarted("suite");
    if (outcome.how == RunOutcome::stopped) throw ProgramStopped{outcome.message, outcome.scriptFailed};
    if (outcome.how == RunOutcome::error) {
        showError(con, e.name, outcome.message);
        clearBetweenPrograms(con);
    }
    return true;
}

void runLauncher(Console& con, bool endsWithEsc) {
    int marked = 0;
    drawList(con, marked, endsWithEsc);
    for (;;) {
        const std::string key = con.waitKey();
        int next = marked;
        if (key == kEscape) {
            if (!endsWithEsc) continue;
            con.setColor(7, 0);
            con.clear();
            con.end();
        } else if (key == kEnter) {
            if (start(con, marked)) drawList(con, marked, endsWithEsc);
            continue;
        } else if (key == extendedKey(scan::up)) {
            next = marked > 0 ? marked - 1 : marked;
        } else if (key == extendedKey(scan::down)) {
            next = marked < kEntryCount - 1 ? marked + 1 : marked;
        } else if (key == extendedKey(scan::home) || key == extendedKey(scan::pageUp)) {
            next = 0;
        } else if (key == extendedKey(scan::end) || key == extendedKey(scan::pageDown)) {
            next = kEntryCount - 1;
        } else if (key.size() == 1) {
            next = byFirstLetter(marked, key[0]);
        }
        if (next != marked) {
            clearMessage(con);
            drawRow(con, marked, false);
            drawRow(con, next, true);
            marked = next;
        }
    }
}

}  // namespace

void launcher(Console& con) { runLauncher(con, true); }
void pageLauncher(Console& con) { runLauncher(con, false); }
