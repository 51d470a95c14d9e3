// Keys written down as a script and replayed on the headless machine: the same keys, in the same
// order, at the same moments; the text of a field as one step; and a first line whose command
// replays the run from any folder.
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/keyboard/script_recorder.h"
#include "tests/harness/harness.h"

namespace {

// Feeds a fixed list of timed keys to a ScriptRecorder, replays the script it returns in a
// headless run and compares what the program received. The program, readUntilEsc, leaves its notes
// in the shared list typed, which the test reads once runHeadless has returned.
struct Typed {
    std::string key;
    double seconds;
};
std::vector<Typed> typed;

// Reads keys until Esc, noting when each came.
void readUntilEsc(Console& con) {
    typed.clear();
    for (;;) {
        std::string key = con.waitKey();
        typed.push_back({key, con.machine().backend.now()});
        // Esc is noted before the return, so it is among the expected keys; the list must end with
        // it for the program to end by itself.
        if (key == "\x1b") return;
    }
}

TEST(ScriptRecorder, ReplaysTheSameKeysAtTheSamePace) {
    const std::vector<Typed> keys = {
        {"A", 0.8}, {"n", 0.9}, {"a", 1.0}, {" ", 1.2}, {"\x9f", 1.3} /* č */, {"\r", 1.5},
        {"\r", 2.0}, {extendedKey(scan::left), 2.5}, {extendedKey(scan::f1 + 9), 2.6},
        {"x", 3.0}, {"y", 3.005} /* pasted: one step */, {"\r", 3.01}, {"\x03", 3.5} /* Ctrl+C */,
        {" ", 3.8}, {"\x1b", 4.0},
    };
    ScriptRecorder recorder;
    recorder.start();
    for (const Typed& k : keys) recorder.key(k.seconds, k.key);
    std::string script = recorder.finish();
    EXPECT_FALSE(recorder.recording());
    EXPECT_NE(script.find("line xy\n"), std::string::npos) << script;
    EXPECT_NE(script.find("key f10\n"), std::string::npos) << script;
    EXPECT_NE(script.find("# a key that no step names (code 3) was left out\n"), std::string::npos) << script;
    EXPECT_EQ(script.find("type  "), std::string::npos) << "a space is key space, which no editor strips:\n" << script;

    HeadlessOptions options;
    options.script = script;
    HeadlessResult result = runHeadless(readUntilEsc, options);
    ASSERT_EQ(result.outcome.how, RunOutcome::ended) << result.outcome.message << "\n" << script;
    std::vector<Typed> expected;
    for (const Typed& k : keys)
        if (k.key != "\x03") expected.push_back(k);
    ASSERT_EQ(typed.size(), expected.size()) << script;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(typed[i].key, expected[i].key) << i;
        EXPECT_NEAR(typed[i].seconds, expected[i].seconds, 0.025) << i << "\n" << script;
    }
}

std::string answer;
double answeredAt = 0;

void readAnAnswer(Console& con) {
    answer = con.inputLine("Ime");
    answeredAt = con.machine().backend.now();
    con.waitKey();
}

// Typed into a field, a text is one step at its Enter, whatever its pace; a blank at its end is a
// key of its own.
TEST(ScriptRecorder, TheTextOfAFieldIsOneStepAtItsEnter) {
    struct Case {
        const char* typed;
        const char* steps;
    };
    const Case cases[] = {
        {"Ana Kovač", "sleep 2.400\nline Ana Kovač\n"},
        {"Ana ", "sleep 2.400\ntype Ana\nkey space\nkey enter\n"},
        {" ", "sleep 2.400\nkey space\nkey enter\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptRecorder recorder;
        recorder.start();
        std::string text = cp852::fromUtf8(c.typed);
        for (std::size_t i = 0; i < text.size(); ++i) recorder.key(1.0 + 0.1 * static_cast<double>(i), text.substr(i, 1), true);
        recorder.key(2.4, "\r", true);
        recorder.key(3.0, " ", false);
        std::string script = recorder.finish();
        EXPECT_EQ(script, std::string(c.steps) + "sleep 0.600\nkey space\n");

        HeadlessOptions options;
        options.script = script;
        runHeadless(readAnAnswer, options);
        EXPECT_EQ(answer, text);
        EXPECT_NEAR(answeredAt, 2.4, 0.02);
    }
}

// The replay line, read back by a POSIX shell, runs on a copy and gives the folder and the settings
// file whole: blanks, quotes and a dollar sign survive.
TEST(ScriptRecorder, ReplayLineQuotesItsPathsForTheShell) {
    RecordedRun run{"keypiano", "01-15-2027 10:30:00", "/tmp/my tunes/Ana's $HOME", "/tmp/con f/console.conf", {}};
    std::string header = replayHeader(run, "/tmp/p/keypiano-20270115-103000.script");
    ASSERT_EQ(header.back(), '\n');
    ASSERT_EQ(header.rfind("# keypiano, recorded from its start at 01-15-2027 10:30:00 in ", 0), 0u) << header;
    std::size_t command = header.find("replay: suite keypiano --headless --on-copy");
    ASSERT_NE(command, std::string::npos) << header;
    std::string line = header.substr(command + 8, header.find('\n') - command - 8);
    std::FILE* shell = ::popen(("printf '%s\\n' " + line).c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string words;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, shell)) words += buffer;
    ::pclose(shell);
    EXPECT_EQ(words, "suite\nkeypiano\n--headless\n--on-copy\n--clock\n01-15-2027 10:30:00\n--cwd\n"
                     "/tmp/my tunes/Ana's $HOME\n--settings\n/tmp/con f/console.conf\n--script\n"
                     "/tmp/p/keypiano-20270115-103000.script\n");
    EXPECT_NE(header.find("\n# the replay works on a copy of these folders and of the printer file in its results "
                          "folder (files/ in out/keypiano, or in the folder of an --out added): it writes none of the "
                          "originals and starts no printer command\n"),
              std::string::npos)
        << header;

    run.settings.clear();
    run.drives = {{'D', "/mnt/d"}};
    header = replayHeader(run, "/tmp/p/k.script");
    EXPECT_EQ(header.find("--settings"), std::string::npos) << header;
    EXPECT_NE(header.find("\n# drives: D: /mnt/d\n"), std::string::npos) << header;
}

// A recording's first lines say which program a replay starts and on what clock, whatever else the
// command in them gives; a script without them names neither.
TEST(ScriptRecorder, HeaderNamesTheProgramAndTheClockOfTheRun) {
    struct Case {
        std::string script, program, clock;
    };
    const RecordedRun window{"keypiano", "01-15-2027 10:30:00", "/tmp/my tunes", "", {{'D', "/mnt/d"}}};
    const Case cases[] = {
        {replayHeader(window, "/tmp/p/k.script") + "line n\n", "keypiano", "01-15-2027 10:30:00"},
        {"\n# payroll, recorded from its start at 12-24-2026 10:00:00 in the page; replay: suite payroll --headless "
         "--clock \"12-24-2026 10:00:00\" --script FILE\nline 2\n",
         "payroll", "12-24-2026 10:00:00"},
        {"# a comment\n# replay: suite hangman --headless --script FILE\n", "hangman", ""},
        {"# replay: suite --headless --script FILE\n", "", ""},
        {"line 2\n# replay: suite payroll --headless --script FILE\n", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        RecordedRun run = recordedRun(c.script);
        EXPECT_EQ(run.program, c.program) << c.script;
        EXPECT_EQ(run.clock, c.clock) << c.script;
    }
}

// The script so far, while the recording goes on, is what finishing it then gives.
TEST(ScriptRecorder, ScriptSoFarIsTheFinishedScriptOfTheKeysSoFar) {
    ScriptRecorder recorder;
    recorder.start();
    for (auto [seconds, key] : {std::pair{0.5, "a"}, {0.6, "b"}, {1.0, "\r"}, {1.5, "c"}}) recorder.key(seconds, key, true);
    std::string soFar = recorder.script();
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(soFar, recorder.finish());
    EXPECT_EQ(soFar, "sleep 1.000\nline ab\nsleep 0.500\ntype c\n");
}

}  // namespace
