// The launcher end to end: the list as it stands, the mark moved by each of its keys, programs run
// from it and the list back after their end with the same row marked and nothing of theirs left,
// a run-time error shown until a key, and Esc ending it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tools/suite/launcher.h"
#include "tools/suite/registry.h"

namespace {

// Runs the launcher on a script of keys, waits and snaps, then checks the recorded screens, mode
// events and exit status. The table of names and descriptions is the expected list in screen
// order, so an index into it gives both a row's text and its place on the screen. Scripts go
// through run(), and the marked row is read back from a snap by its pointer and by its background
// colour. Tests that start a program snap "before" and "after" around it, and expectSameList()
// compares the two.
struct Listed {
    const char* name;
    const char* description;
};
// The order counts: loops pair entry i with screen row 5 + i and run to a literal 14, so a new
// entry means changing those bounds as well as the key cases.
const Listed kListed[] = {
    {"meter-report", "Očitanja brojila trafostanice i energija u kWh"},
    {"payroll", "Porez i prirez na dohodak radnika poduzeća"},
    {"scribe", "Pisanje, čitanje i pretraga tekstualnih datoteka"},
    {"combos39", "Loto 7 od 39: osam kombinacija na listiću"},
    {"combos45", "Loto 6 od 45: osam kombinacija na listiću"},
    {"keypiano", "Klavir na tipkovnici: sviranje, snimanje, melodije"},
    {"cyclechart", "Bioritam: tjelesni, osjećajni i umni ciklus"},
    {"hangman", "Vješala: pogađanje riječi slovo po slovo"},
    {"toneplayer", "Sviranje datoteke tonova uz stupce i oznaku"},
    {"bigclock", "Digitalni sat s velikim znamenkama"},
    {"rainsong", "Dječja pjesma \"Kiša pada\" uz stihove"},
    {"anthem", "Hrvatska himna \"Lijepa naša domovino\""},
    {"melody", "Kratka melodija razloženih akorda"},
    {"ripple", "Tekst koji putuje po valu"},
};
// Rows and columns count from 1, so the fourteenth entry stands on row 18.
constexpr int kFirstRow = 5, kMarkerColumn = 6, kNameColumn = 8, kDescriptionColumn = 22;
constexpr int kCellWidth = 9, kCellHeight = 16;
constexpr int kBlue = 1, kCyan = 3;

// Each step becomes one script line, so a step must not contain a newline itself.
ProgramRun run(const std::vector<std::string>& steps, HeadlessOptions options = {}) {
    std::string text;
    for (const std::string& s : steps) text += s + "\n";
    return ProgramRun(launcher, text, options);
}

// The background of a row, from a blank cell near its right end.
int rowBackground(const ProgramRun& r, const std::string& snap, int row) {
    // For row 5 this is x 670, y 65: inside column 75, past the longest description, which ends at
    // column 71, so no letter's pixel is mistaken for the background.
    return r.pixel(snap, 74 * kCellWidth + 4, (row - 1) * kCellHeight + 1);
}

// The names of the rows that carry the pointer.
std::vector<std::string> markedNames(const ProgramRun& r, const std::string& snap) {
    // Collects every marked row instead of stopping at the first, so comparing with a one-name
    // list fails both when no row is marked and when two are.
    std::vector<std::string> names;
    for (int i = 0; i < 14; ++i)
        if (r.text(snap, kFirstRow + i, kMarkerColumn, 1) == "►") names.push_back(kListed[i].name);
    return names;
}

// Asks the registry at run time, so the test of an absent program adapts to what this build
// contains.
bool built(const char* name) { return suiteProgram(name) != nullptr; }

TEST(Launcher, ListsTheFourteenProgramsWithTheirDescriptionsAndMarksTheFirst) {
    ProgramRun r = run({"snap list"});
    EXPECT_EQ(r.text("list", 2, 22, 38), "SUITE  -  zbirka od četrnaest programa");
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(kListed[i].name);
        const int row = kFirstRow + i;
        // The padding to 13 also checks that nothing stray follows the name: "meter-report" has 12
        // letters and must be followed by one blank.
        EXPECT_EQ(r.text("list", row, kNameColumn, 13), (std::string(kListed[i].name) + "             ").substr(0, 13));
        // substr and size both count bytes, so letters such as č, which take two, still cut the
        // row at the end of the description.
        EXPECT_EQ(r.text("list", row, kDescriptionColumn, 55).substr(0, std::string(kListed[i].description).size()),
                  kListed[i].description);
        EXPECT_EQ(rowBackground(r, "list", row), i == 0 ? kCyan : kBlue) << "only the marked row is a cyan bar";
    }
    EXPECT_EQ(markedNames(r, "list"), std::vector<std::string>{"meter-report"});
    EXPECT_NE(r.row(21).find("Enter: pokreni"), std::string::npos) << r.row(21);
    EXPECT_NE(r.row(21).find("Esc: kraj"), std::string::npos) << r.row(21);
    EXPECT_EQ(r.snap("list").mode, 0);
}

TEST(Launcher, EachKeyMovesTheMark) {
    struct Case {
        std::vector<std::string> keys;
        const char* marked;
    };
    // A letter searches from the row after the marked one and wraps. From meter-report (index 0),
    // "m" reaches melody (12) and a second "m" comes round to 0; "cccc" goes 3, 4, 6, 3.
    const Case cases[] = {
        {{"key down"}, "payroll"},
        {{"key down", "key down"}, "scribe"},
        {{"key up"}, "meter-report"},  // the top stays the top
        {{"key end"}, "ripple"},
        {{"key end", "key down"}, "ripple"},  // and the bottom the bottom
        {{"key end", "key up"}, "melody"},
        {{"key end", "key home"}, "meter-report"},
        {{"key pgdn"}, "ripple"},
        {{"key pgdn", "key pgup"}, "meter-report"},
        {{"type h"}, "hangman"},
        {{"type c"}, "combos39"},
        {{"type cc"}, "combos45"},
        {{"type ccc"}, "cyclechart"},
        {{"type cccc"}, "combos39"},  // round again
        {{"type m"}, "melody"},       // the next name with the letter after the marked one
        {{"type mm"}, "meter-report"},
        {{"type R"}, "rainsong"},     // a capital as its small letter
        {{"type rr"}, "ripple"},
        {{"key down", "type x"}, "payroll"},  // no name starts with x
        {{"key down", "key f1", "key tab"}, "payroll"},
    };
    // Each case is a fresh run, so its keys start from the first row.
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& k : c.keys) what += k + "; ";
        SCOPED_TRACE(what);
        std::vector<std::string> steps = c.keys;
        // Moving the mark brings up no new wording to wait for, so a short sleep lets the keys
        // take effect before the snap.
        steps.insert(steps.end(), {"sleep 0.1", "snap after"});
        ProgramRun r = run(steps);
        EXPECT_EQ(markedNames(r, "after"), std::vector<std::string>{c.marked});
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ(rowBackground(r, "after", kFirstRow + i), kListed[i].name == std::string(c.marked) ? kCyan : kBlue)
                << kListed[i].name;
    }
}

TEST(Launcher, EscEndsItWithExitStatusZero) {
    ProgramRun r = run({"key down", "key esc"});
    EXPECT_EQ(r.how(), RunOutcome::ended);
    EXPECT_EQ(r.result().exitStatus, 0);
    EXPECT_FALSE(r.screenHas("SUITE")) << "the screen is left clear";
}

// The list after a program is the very picture of the list before it, with the same row marked:
// a mode, colours, a text window or keys typed ahead left behind would all change it.
void expectSameList(const ProgramRun& r, const char* marked) {
    // The script must have taken snaps under both of these names.
    const ScreenShot& before = r.snap("before");
    const ScreenShot& after = r.snap("after");
    EXPECT_EQ(after.mode, 0);
    EXPECT_EQ(markedNames(r, "after"), std::vector<std::string>{marked});
    EXPECT_EQ(after.rows, before.rows);
    EXPECT_TRUE(after.pixels == before.pixels) << "the list looks as it did before the program ran";
}

TEST(Launcher, ScribeEndingInAGraphicsModeGivesTheListBackInTextMode) {
    ProgramRun r = run({"type s", "sleep 0.1", "snap before", "key enter", "wait PISANJE",
                        // k ends scribe on its mode 12 screen; the r typed after it is never read
                        "type kr", "wait SUITE", "snap after", "key esc"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.result().exitStatus, 0);
    auto modes = r.events("mode");
    // Stops here if there are fewer than two events, since size() - 2 would wrap round to a huge
    // index.
    ASSERT_GE(modes.size(), 2u);
    EXPECT_NE(modes[modes.size() - 2].find("\"mode\":12"), std::string::npos) << modes[modes.size() - 2];
    EXPECT_NE(modes.back().find("\"mode\":0"), std::string::npos) << modes.back();
    expectSameList(r, "scribe");
}

TEST(Launcher, HangmanEndingWithItsOwnTextWindowGivesTheWholeScreenBack) {
    // The later waits are reached only if the five letters complete the word, so the script relies
    // on answer 1 leading to the same word in each run.
    ProgramRun r = run({"type h", "sleep 0.1", "snap before", "key enter", "wait otipkajte", "line 1", "line a", "line v",
                        "line i", "line o", "line n", "wait B R A V O", "wait za kraj igre", "type k", "wait SUITE",
                        "snap after", "key esc"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    expectSameList(r, "hangman");
}

TEST(Launcher, ARunTimeErrorIsShownUntilAKeyAndTheListComesBack) {
    TempDir dir;
    HeadlessOptions options;
    // A fresh directory holds no file called nema, wherever the tests are started from, so opening
    // it must fail.
    options.cwd = dir.path();
    ProgramRun r = run({"type k", "sleep 0.1", "snap before", "key enter", "wait učitati", "line d", "wait Otipkajte", "line nema",
                        "wait greškom", "sleep 30", "snap error", "key space", "wait SUITE", "snap after", "key esc"},
                       options);
    // The program's error must not become the launcher's own outcome: the run still counts as
    // ended, not as error.
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.result().exitStatus, 0) << "the launcher itself ended well";
    const ScreenShot& error = r.snap("error");
    // Joining the rows lets a phrase stand on any row, but it must fit on one, as a newline
    // separates them.
    std::string shown;
    for (const std::string& row : error.rows) shown += row + "\n";
    EXPECT_NE(shown.find("Program keypiano je završio greškom:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("File not found"), std::string::npos) << "the run time's message stays after 30 s:\n" << shown;
    EXPECT_NE(shown.find("Pritisnite neku tipku za povratak na popis."), std::string::npos) << shown;
    expectSameList(r, "keypiano");
}

TEST(Launcher, AProgramNotBuiltIntoTheSuiteSaysSoAndTheListStays) {
    int missing = -1;
    for (int i = 0; i < 14 && missing < 0; ++i)
        if (!built(kListed[i].name)) missing = i;
    // The skip leaves the test, which also keeps -1 from being cast to a huge step count below.
    if (missing < 0) GTEST_SKIP() << "every program is built";
    // One "key down" per row above the missing program: index 3 takes three presses, index 0 none.
    std::vector<std::string> steps(static_cast<std::size_t>(missing), "key down");
    steps.insert(steps.end(), {"key enter", "sleep 0.1", "snap said", "key home", "sleep 0.1", "snap moved"});
    ProgramRun r = run(steps);
    // The full sentence must begin where the first "Program" does. If neither is found both sides
    // are npos and equal, so the next check is needed to prove the message is there.
    EXPECT_EQ(r.row("said", 23).find(std::string("Program ") + kListed[missing].name + " još nije ugrađen u ovu zbirku."),
              r.row("said", 23).find("Program")) << r.row("said", 23);
    EXPECT_NE(r.row("said", 23).find("još nije ugrađen"), std::string::npos) << r.row("said", 23);
    EXPECT_EQ(markedNames(r, "said"), std::vector<std::string>{kListed[missing].name});
    EXPECT_EQ(r.row("moved", 23), "") << "the message goes when the mark moves";
}

}  // namespace
