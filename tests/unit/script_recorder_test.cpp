// Keys written down as a script and replayed on the headless machine: the same keys, in the same
// order, at the same moments.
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
        {"\x1b", 4.0},
    };
    ScriptRecorder recorder;
    recorder.start("test, clock at its start 12-22-2026 10:00:00");
    for (const Typed& k : keys) recorder.key(k.seconds, k.key);
    std::string script = recorder.finish();
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(script.substr(0, script.find('\n')), "# test, clock at its start 12-22-2026 10:00:00");
    EXPECT_NE(script.find("line xy\n"), std::string::npos) << script;
    EXPECT_NE(script.find("key f10\n"), std::string::npos) << script;
    EXPECT_NE(script.find("# a key that no step names (code 3) was left out\n"), std::string::npos) << script;

    HeadlessOptions options;
    options.script = script;
    HeadlessResult result = runHeadless(readUntilEsc, options);
    ASSERT_EQ(result.outcome.how, RunOutcome::ended) << result.outcome.message << "\n" << script;
    std::vector<Typed> expected;
    // The recorder leaves Ctrl+C out of the steps, so it cannot come back, but the Esc after it
    // must still arrive near 4.0 seconds.
    for (const Typed& k : keys)
        if (k.key != "\x03") expected.push_back(k);
    // Stops here on a missing or extra key, since the loop below indexes both lists alike.
    ASSERT_EQ(typed.size(), expected.size()) << script;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(typed[i].key, expected[i].key) << i;
        // The tolerance is wider than the 5 ms between x and y, which the script joins into one
        // step.
        EXPECT_NEAR(typed[i].seconds, expected[i].seconds, 0.025) << i << "\n" << script;
    }
}

}  // namespace
