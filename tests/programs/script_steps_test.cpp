// The script's steps as a person writing one relies on them: a snap, a wait's first look and the
// end of the script see the settled screen, after the program has read the keys typed before
// them; a script never ends early without naming the step it did not reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tools/suite/launcher.h"
#include "tools/suite/registry.h"

namespace {

Program programNamed(const std::string& name) {
    if (name == "suite") return launcher;
    const ProgramEntry* entry = suiteProgram(name);
    return entry ? entry->function : nullptr;
}

ProgramRun runIn(const TempDir& dir, const std::string& program, const std::vector<std::string>& steps) {
    std::string text;
    for (const std::string& step : steps) text += step + "\n";
    HeadlessOptions options;
    options.cwd = dir.path();
    return ProgramRun(programNamed(program), text, options);
}

// A snap and the text its screen shows, or must no longer show.
struct Seen {
    const char* snap;
    const char* shows;
    const char* gone = nullptr;
};

struct SettledCase {
    const char* name;
    const char* program;
    std::vector<std::string> steps;
    std::vector<Seen> seen;
    double endsAt = -1;  // virtual seconds at the program's end, when it ends by itself
};

void PrintTo(const SettledCase& c, std::ostream* os) { *os << c.name; }

class SettledSnap : public ::testing::TestWithParam<SettledCase> {};

TEST_P(SettledSnap, ShowsTheScreenAfterTheProgramHasReadTheKeys) {
    const SettledCase& c = GetParam();
    TempDir dir;
    ProgramRun r = runIn(dir, c.program, c.steps);
    EXPECT_EQ(r.result().exitStatus, 0) << r.message();
    for (const Seen& seen : c.seen) {
        SCOPED_TRACE(seen.snap);
        std::string text;
        for (const std::string& row : r.snap(seen.snap).rows) text += row + "\n";
        EXPECT_NE(text.find(seen.shows), std::string::npos) << "the snap shows " << seen.shows << ":\n" << text;
        if (seen.gone) {
            EXPECT_EQ(text.find(seen.gone), std::string::npos) << "no longer " << seen.gone << ":\n" << text;
        }
    }
    if (c.endsAt >= 0) {
        EXPECT_EQ(r.how(), RunOutcome::ended) << r.message();
        EXPECT_NEAR(r.result().seconds, c.endsAt, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettledSnap,
    ::testing::Values(
        // The number of workers typed: the menu follows it, the question is gone.
        SettledCase{"PayrollAfterTheFirstAnswer", "payroll", {"wait poduzeću", "line 3", "snap a", "line 9"},
                    {{"a", "Izbor:", "Upišite broj radnika"}}},
        // Each c marks the next program whose name starts with c, and each snap sees it.
        SettledCase{"LauncherFirstLetters",
                    "suite",
                    {"type c", "snap c1", "type c", "snap c2", "type c", "snap c3", "type c", "snap c4", "key esc"},
                    {{"c1", "► combos39"}, {"c2", "► combos45"}, {"c3", "► cyclechart"}, {"c4", "► combos39"}}},
        // The space typed during the song is read once it is over: the snap is the song's end.
        SettledCase{"RainsongKeyTypedDuringTheTune", "rainsong", {"sleep 1", "key space", "snap end"},
                    {{"end", "pritisnite <space> za kraj"}}, 28.97},
        // The answers typed while the tune replays are read after it: the replayed strip, then the
        // save question answered.
        SettledCase{"KeypianoAnswersTypedDuringTheReplay",
                    "keypiano",
                    {"wait učitati", "line n", "type 123", "type 0", "wait poslušati", "line d", "line n", "snap after"},
                    {{"after", "CDE"}, {"after", "snimiti muziku - D/N ? n"}}}));

// A step that did not finish: the run fails with exit status 3 and names it.
struct UnfinishedCase {
    const char* name;
    const char* program;
    std::vector<std::string> steps;
    const char* message;
};

void PrintTo(const UnfinishedCase& c, std::ostream* os) { *os << c.name; }

class UnfinishedScript : public ::testing::TestWithParam<UnfinishedCase> {};

TEST_P(UnfinishedScript, ExitsWithThreeNamingTheStep) {
    const UnfinishedCase& c = GetParam();
    TempDir dir;
    ProgramRun r = runIn(dir, c.program, c.steps);
    EXPECT_EQ(r.result().exitStatus, 3);
    EXPECT_EQ(r.message(), c.message);
    EXPECT_NE(r.events().back().find("\"message\":" + jsonString(c.message) + "}"), std::string::npos)
        << r.events().back();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnfinishedScript,
    ::testing::Values(
        UnfinishedCase{"KeysAfterTheProgramEnded",
                       "keypiano",
                       {"wait učitati", "line n", "type 0", "wait poslušati", "line n", "snap after", "key space"},
                       "the program ended with script line 7 not run: key space"},
        // Typed with the key that ends it, the space is never read.
        UnfinishedCase{"KeysTheProgramNeverRead", "suite", {"key esc", "key space"},
                       "the program ended with the keys of script line 2 still unread: key space"},
        UnfinishedCase{"WaitForATextTheLastScreenLacks",
                       "keypiano",
                       {"wait učitati", "line n", "type 0", "wait poslušati", "line n", "wait nema toga"},
                       "the program ended with script line 6 not done: wait \"nema toga\""},
        // The first look comes after the answer is read, when the question has gone.
        UnfinishedCase{"WaitLooksAtTheSettledScreen",
                       "payroll",
                       {"wait poduzeću", "line 3", "wait Upišite broj"},
                       "script line 3: wait \"Upišite broj\": not on the screen within 60 s"},
        // The anthem reads a key only once its tune, longer than a minute, is over.
        UnfinishedCase{"SnapWhoseKeysStayUnread", "anthem", {"sleep 1", "key space", "snap end"},
                       "script line 3: snap end: the keys typed before it still unread after 60 s"},
        UnfinishedCase{"EndOfTheScriptWhoseKeysStayUnread", "anthem", {"sleep 1", "key space"},
                       "the end of the script: the keys typed before it still unread after 60 s"}));

TEST(ScriptSteps, SnapAfterTheLastKeyIsTheProgramsLastScreen) {
    TempDir dir;
    ProgramRun r = runIn(dir, "keypiano", {"wait učitati", "line n", "type 0", "wait poslušati", "line n", "snap after"});
    EXPECT_EQ(r.how(), RunOutcome::ended);
    EXPECT_EQ(r.result().exitStatus, 0) << r.message();
    EXPECT_EQ(r.snap("after").rows, r.result().screen.rows);
}

TEST(ScriptSteps, AnEmptyTypeIsRefusedWithItsLine) {
    HeadlessOptions options;
    options.script = "wait Ime\ntype\n";
    try {
        runHeadless(programNamed("cyclechart"), options);
        FAIL() << "an empty type runs";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "script line 2: type needs a text (a space is key space)");
    }
}

}  // namespace
