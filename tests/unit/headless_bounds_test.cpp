// The bounds of a headless run: the virtual and the wall-clock limits, the script file's checks,
// and the settings that a run reads only when it is given them.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;

// Draws for ever without waiting: only the wall-clock limit can stop it.
void computeForever(Console& con) {
    con.setMode(12);
    // Sweeps the screen row by row: i = 650 gives column 10 of row 1, and after 640 * 480 points
    // the row wraps back to 0, so the coordinates stay inside the 640x480 picture.
    for (int i = 0;; ++i) con.setPoint(i % 640, (i / 640) % 480, i % 16);
}

// Counterpart of computeForever: its time passes in pauses, so the virtual limit can end it.
void pauseForever(Console& con) {
    for (;;) con.pause(0.1);
}

// Touches both things the test's settings file redirects, drive D and the printer, so a single run
// shows whether that file was read.
void writeOnDriveD(Console& con) {
    TextFile f = con.openText("d:\\a.txt", TextMode::output);
    f.writeLine("na disku D");
    f.close();
    con.printerPrint("red za pisač"_cp);
}

TEST(HeadlessBounds, WallClockLimitStopsAProgramThatNeverWaitsAndWritesItsResults) {
    TempDir dir;
    HeadlessOptions options;
    options.maxRealSeconds = 0.5;
    HeadlessResult result = runHeadless(computeForever, options);
    EXPECT_EQ(result.outcome.how, RunOutcome::stopped);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_NE(result.outcome.message.find("real seconds"), std::string::npos) << result.outcome.message;
    writeResults(result, dir.path());
    EXPECT_TRUE(fs::exists(dir / "screen.png"));
    EXPECT_EQ(result.screen.width, 640) << "the screen is the one the program drew on";
}

TEST(HeadlessBounds, VirtualLimitWithScriptStepsPendingFailsAndNamesTheStep) {
    HeadlessOptions options;
    // Shorter than the first script step, so the limit falls while "sleep 5" is still pending and
    // "key space" is never reached.
    options.maxSeconds = 1;
    options.script = script({"sleep 5", "key space"});
    HeadlessResult pending = runHeadless(pauseForever, options);
    EXPECT_EQ(pending.exitStatus, 3);
    EXPECT_EQ(pending.outcome.message, "stopped after 1 virtual seconds with script line 1 not done: sleep 5");

    // The limit of 1 second still holds from above. This sleep is over at 0.5, so the script is
    // finished when the limit comes: the outcome is again a stop, but with status 0 instead of 3.
    options.script = script({"sleep 0.5"});
    HeadlessResult ranOut = runHeadless(pauseForever, options);
    EXPECT_EQ(ranOut.outcome.how, RunOutcome::stopped);
    EXPECT_EQ(ranOut.exitStatus, 0) << "a run whose script has run out ends well when stopped";
}

TEST(HeadlessBounds, SettingsAreReadOnlyFromTheNamedFile) {
    TempDir dir;
    fs::create_directories(dir / "cwd");
    fs::create_directories(dir / "disk_d");
    fs::create_directories(dir / "config" / "suite");
    std::string conf = "drive.D = " + (dir / "disk_d").string() + "\nprinter = " + (dir / "lp.txt").string() + "\n";
    dir.write("config/suite/console.conf", conf);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer getenv returned. After that, old
    // serves only to tell an unset variable from an empty one, since saved is "" for both.
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

    HeadlessOptions options;
    options.cwd = dir / "cwd";
    HeadlessResult plain = runHeadless(writeOnDriveD, options);
    EXPECT_EQ(plain.exitStatus, 0) << plain.outcome.message;
    EXPECT_EQ(dir.read("cwd/a.txt"), "na disku D\r\n") << "the user's own settings never reach a headless run";
    EXPECT_FALSE(fs::exists(dir / "disk_d" / "a.txt"));
    EXPECT_FALSE(fs::exists(dir / "lp.txt"));

    // Everything else in options stays the same, so the different destinations below come from
    // naming the file.
    options.settings = dir / "config" / "suite" / "console.conf";
    HeadlessResult named = runHeadless(writeOnDriveD, options);
    EXPECT_EQ(named.exitStatus, 0) << named.outcome.message;
    EXPECT_EQ(dir.read("disk_d/a.txt"), "na disku D\r\n");
    EXPECT_NE(dir.read("lp.txt").find("red za pisač"), std::string::npos) << "the named printer gets the line";
    ASSERT_EQ(named.printerLines.size(), 1u) << "and the run still records it";
    EXPECT_EQ(named.printerLines[0], "red za pisač");

    // This folder exists, so the refusal is about the kind of path, not a missing one.
    options.settings = dir / "config";
    EXPECT_THROW(runHeadless(writeOnDriveD, options), std::invalid_argument) << "a folder is no settings file";

    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
