// The `suite` command as a script or a person runs it: options, result files and exit statuses.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

// Runs build/bin/suite with `args` directly (no shell); returns the exit status and its output.
int runSuite(std::vector<std::string> args, std::string* output = nullptr) {
    std::string binary = std::string(SUITE_BINARY_DIR) + "/bin/suite";
    args.insert(args.begin(), binary);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // No display: `suite` alone lists the programs instead of opening the launcher's window.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        dup2(pipeFds[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        close(pipeFds[0]);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SuiteCommand, ListsEveryProgramWithoutArguments) {
    std::string out;
    EXPECT_EQ(runSuite({}, &out), 0);
    for (const char* name : {"meter-report", "payroll", "scribe", "demo"})
        EXPECT_NE(out.find(std::string(name) + "\n"), std::string::npos) << name;
}

TEST(SuiteCommand, HeadlessWithoutANameRunsTheLauncher) {
    TempDir dir;
    dir.write("s.txt", "key down\nsleep 0.1\nsnap list\nkey esc\n");
    EXPECT_EQ(runSuite({"--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string()}), 0);
    const std::string list = slurp(dir / "out" / "list.txt");
    EXPECT_NE(list.find("SUITE  -  zbirka od četrnaest programa"), std::string::npos) << list;
    EXPECT_NE(list.find("► payroll"), std::string::npos) << "the second row is marked after Down:\n" << list;
    EXPECT_NE(slurp(dir / "out" / "events.jsonl").find("\"how\":\"ended\""), std::string::npos);
}

TEST(SuiteCommand, BadArgumentsAndScriptsExitWithTwo) {
    TempDir dir;
    dir.write("bad.txt", "press the any key\n");
    EXPECT_EQ(runSuite({"no-such-program", "--headless"}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--bogus"}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--script"}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--script", (dir / "bad.txt").string()}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--clock", "2026-12-22"}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--max-seconds", "-1"}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--cwd", (dir / "missing").string()}), 2);
}

TEST(SuiteCommand, ScriptMustBeARegularFileOfAtMostSixteenMebibytes) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    dir.write("huge.txt", "");
    std::filesystem::resize_file(dir / "huge.txt", 20u << 20);
    mkfifo((dir / "fifo").c_str(), 0600);
    for (std::string script : {(dir / "folder").string(), std::string("/dev/zero"), (dir / "huge.txt").string(),
                               (dir / "fifo").string()})
        EXPECT_EQ(runSuite({"demo", "--headless", "--script", script, "--out", (dir / "out").string()}), 2) << script;
    EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "a refused run writes nothing";
}

TEST(SuiteCommand, StopWithScriptStepsPendingExitsWithThree) {
    TempDir dir;
    dir.write("s.txt", "sleep 30\nkey space\n");
    EXPECT_EQ(runSuite({"demo", "--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string(),
                        "--max-seconds", "5"}),
              3);
    EXPECT_NE(slurp(dir / "out" / "events.jsonl").find("script line 1 (sleep 30) pending"), std::string::npos);
    EXPECT_EQ(runSuite({"demo", "--headless", "--max-real-seconds", "0"}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--settings", (dir / "missing.conf").string()}), 2);
}

TEST(SuiteCommand, WritesEveryResultFileAndSnaps) {
    TempDir dir;
    dir.write("s.txt", "# a comment\n\nsleep 1\nsnap first\nkey space\n");
    EXPECT_EQ(runSuite({"demo", "--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string(),
                        "--clock", "12-22-2026 10:00:00", "--max-seconds", "20"}),
              0);
    for (const char* file : {"screen.txt", "screen.png", "sound.wav", "printer.txt", "events.jsonl", "first.txt",
                             "first.png"})
        EXPECT_TRUE(std::filesystem::exists(dir / "out" / file)) << file;
    EXPECT_EQ(slurp(dir / "out" / "screen.png").substr(1, 3), "PNG");
    EXPECT_EQ(slurp(dir / "out" / "sound.wav").substr(0, 4), "RIFF");
    std::string events = slurp(dir / "out" / "events.jsonl");
    EXPECT_EQ(events.rfind("{\"t\":0,\"ev\":\"mode\",\"mode\":0}", 0), 0u);
    EXPECT_NE(events.find("\"ev\":\"end\",\"how\":\"stopped\""), std::string::npos);
}

TEST(SuiteCommand, WaitThatTimesOutExitsWithThreeAndWritesTheScreen) {
    TempDir dir;
    dir.write("s.txt", "wait no such text\n");
    EXPECT_EQ(runSuite({"demo", "--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string()}), 3);
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "screen.txt"));
}

TEST(SuiteCommand, RunTimeErrorExitsWithFourAndWritesItsOutputs) {
    TempDir dir;
    // scribe: read a file that is not there.
    dir.write("s.txt", "type c\nwait SPACE\ntype  \nline nema.txt\nline n\n");
    EXPECT_EQ(runSuite({"scribe", "--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string(),
                        "--cwd", dir.path().string()}),
              4);
    EXPECT_NE(slurp(dir / "out" / "events.jsonl").find("\"how\":\"error\""), std::string::npos);
    EXPECT_NE(slurp(dir / "out" / "screen.txt").find("nema.txt"), std::string::npos);
}

}  // namespace
