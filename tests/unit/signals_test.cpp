// The `suite` command ended from outside, run as child processes: SIGTERM and SIGINT during a long
// sort and a printer job's end, SIGKILL during saves, the real-time limit over writing the results,
// a full disk under the results and under a copy to work on, and the memory a huge script step takes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    Clock::time_point started;
};

// Starts build/bin/suite with `args`, its output thrown away; `setUp` runs in the child before exec.
Child start(std::vector<std::string> args, const std::function<void()>& setUp = {}) {
    std::string binary = std::string(SUITE_BINARY_DIR) + "/bin/suite";
    args.insert(args.begin(), binary);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Child child{::fork(), Clock::now()};
    if (child.pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (setUp) setUp();
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

struct Ended {
    int status = -1;       // the exit status, 128 + N when killed by signal N
    double seconds = 0;    // from the start
    long peakKilobytes = 0;
};

Ended wait(const Child& child) {
    int status = 0;
    rusage usage {};
    while (::wait4(child.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    Ended e;
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    e.seconds = std::chrono::duration<double>(Clock::now() - child.started).count();
    e.peakKilobytes = usage.ru_maxrss;
    return e;
}

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// ---------------------------------------------------------------- Signals
// 30000 records of zero bytes: blank names that only the exchange sort can order, for seconds.
TEST(Signals, EndALongSortAtOnceAndLeaveTheWorkerFileAsItWas) {
    for (int sig : {SIGTERM, SIGINT}) {
        TempDir dir;
        dir.write("poduzece.dat", std::string(30000 * 128, '\0'));
        dir.write("sort.txt", "line 30000\nline 8\nline 9\n");
        Child child = start({"payroll", "--headless", "--cwd", dir.path(), "--out", dir / "out", "--script", dir / "sort.txt"});
        sleepFor(0.5);
        ::kill(child.pid, sig);
        Ended ended = wait(child);
        EXPECT_EQ(ended.status, 128 + sig);
        EXPECT_LT(ended.seconds, 1.5) << "a signal ends the sort within a fraction of a second";
        EXPECT_EQ(dir.read("poduzece.dat"), std::string(30000 * 128, '\0'));
        EXPECT_TRUE(fs::exists(dir / "out" / "screen.txt")) << "the results are written";
        EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{});
    }
}

// The printer command never reads and never exits: the job's end waits for it until the signal.
TEST(Signals, EndAPrintJobThatWaitsForItsCommandAndTheCommandWithIt) {
    for (int sig : {SIGTERM, SIGINT}) {
        TempDir dir;
        dir.write("console.conf", "printer = | perl -e open(F,q(>" + (dir / "pid").string() + "));syswrite(F,$$);close(F);sleep(1000)\n");
        dir.write("print.txt", "wait printeru\nline d\nwait Za nove\ntype n\n");
        Child child = start({"combos39", "--headless", "--cwd", dir.path(), "--out", dir / "out", "--script",
                             dir / "print.txt", "--settings", dir / "console.conf"});
        sleepFor(1.0);
        ::kill(child.pid, sig);
        Ended ended = wait(child);
        EXPECT_EQ(ended.status, 128 + sig);
        EXPECT_LT(ended.seconds, 2.0);
        pid_t command = std::atoi(dir.read("pid").c_str());
        ASSERT_GT(command, 0);
        EXPECT_NE(::kill(command, 0), 0) << "the printer command is ended with the run";
        EXPECT_NE(dir.read("out/events.jsonl").find("Device fault: printer command perl had not finished"), std::string::npos);
    }
}

// Another print job holds the printer file (the test, with the lock that every job takes as it goes
// in): the job that waits for it is ended by a signal or by the real-time limit, not printed, and the
// file keeps what it held.
struct HeldPrinter {
    int signal;                           // sent once the run says it waits; 0: none
    std::vector<std::string> limit;       // options added to the run
    int status;
    const char* reason;                   // how the run was ended, in the printer's message
};

TEST(Signals, EndAPrintJobThatWaitsForAPrinterFileAnotherJobHolds) {
    for (const HeldPrinter& c : {HeldPrinter{SIGTERM, {}, 143, "ended by SIGTERM"},
                                 HeldPrinter{0, {"--max-real-seconds", "1"}, 4, "stopped after 1 real seconds"}}) {
        TempDir dir;
        const std::string earlier = "=== Print job 01-01-2000 10:00:00 ===\nstari posao\n";
        dir.write("printer.txt", earlier);
        int held = ::open((dir / "printer.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        dir.write("console.conf", "printer = " + (dir / "printer.txt").string() + "\n");
        dir.write("poduzece.dat", std::string(2 * 128, '\0'));
        dir.write("print.txt", "line 2\nline 6\nline 9\n");
        std::vector<std::string> args = {"payroll", "--headless", "--cwd", dir.path(), "--out", dir / "out", "--script",
                                         dir / "print.txt", "--settings", dir / "console.conf"};
        args.insert(args.end(), c.limit.begin(), c.limit.end());
        const fs::path errors = dir / "errors.txt";
        Child child = start(args, [&] {
            int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
        });
        if (c.signal) {
            for (auto until = Clock::now() + std::chrono::seconds(10);
                 Clock::now() < until && dir.read("errors.txt").find("Waiting for the printer") == std::string::npos;)
                sleepFor(0.02);
            ASSERT_NE(dir.read("errors.txt").find("Waiting for the printer: another print job holds"), std::string::npos)
                << dir.read("errors.txt");
            ::kill(child.pid, c.signal);
        }
        Ended ended = wait(child);
        ::close(held);
        EXPECT_EQ(ended.status, c.status) << c.reason;
        EXPECT_LT(ended.seconds, 3.0) << c.reason;
        EXPECT_EQ(dir.read("printer.txt"), earlier) << "nothing of the job that was not printed, " << c.reason;
        EXPECT_NE(dir.read("out/events.jsonl").find("was held by another print job when the run was " + std::string(c.reason) +
                                                   "; this job was not printed"),
                  std::string::npos)
            << dir.read("out/events.jsonl");
        EXPECT_TRUE(fs::exists(dir / "out" / "screen.txt")) << "the results are written";
        EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------- Kills during saves
// keypiano saves its tune many times, each run killed at a moment of its short run; a later save
// leaves no hidden file beside the tune, and the tune is always whole.
TEST(Signals, KillsDuringSavesLeaveTheFileWholeAndNothingPastTheNextSave) {
    TempDir dir;
    dir.write("save.txt",
              "wait učitati\nline n\ntype 98765432112345678998765430\nwait poslušati\nline d\nwait snimiti\nline d\n"
              "wait Otipkajte\nline pjesma\n");
    auto save = [&] {
        return start({"keypiano", "--headless", "--cwd", dir.path(), "--out", dir / "out", "--script", dir / "save.txt"});
    };
    Ended whole = wait(save());
    ASSERT_EQ(whole.status, 0);
    const std::string tune = dir.read("pjesma.muz");
    std::mt19937 random(28);
    std::uniform_real_distribution<double> moment(0, 1.3 * whole.seconds);
    for (int k = 0; k < 30; ++k) {
        fs::remove(dir / "pjesma.muz");
        if (k % 2) dir.write("pjesma.muz", tune);
        Child child = save();
        sleepFor(moment(random));
        ::kill(child.pid, SIGKILL);
        wait(child);
        if (fs::exists(dir / "pjesma.muz")) {
            EXPECT_EQ(dir.read("pjesma.muz"), tune) << "kill " << k;
        }
    }
    ASSERT_EQ(wait(save()).status, 0);
    EXPECT_EQ(dir.read("pjesma.muz"), tune);
    EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{}) << "no temporary file outlives the next save";
    EXPECT_EQ(hiddenFiles(dir / "out"), std::vector<std::string>{});
}

// ---------------------------------------------------------------- The results
TEST(Results, WritingThemEndsWithTheRealTimeLimit) {
    TempDir dir;
    // No script: the song plays for the whole virtual hour, far more than sound.wav keeps.
    Ended ended = wait(start({"melody", "--headless", "--out", dir / "out", "--max-real-seconds", "1"}));
    EXPECT_LT(ended.seconds, 2.0) << "writing the results is part of the run";
    EXPECT_TRUE(ended.status == 0 || ended.status == 5) << ended.status;
    if (fs::exists(dir / "out" / "sound.wav")) EXPECT_EQ(fs::file_size(dir / "out" / "sound.wav"), 44u + 600u * 44100 * 2);
    else EXPECT_EQ(ended.status, 5) << "a sound.wav that is not written is a failure";
    EXPECT_TRUE(fs::exists(dir / "out" / "events.jsonl"));
    EXPECT_EQ(hiddenFiles(dir / "out"), std::vector<std::string>{});
}

// The file-size limit stands in for a full disk: the results are whole or not there.
TEST(Results, OnAFullDiskAreWholeOrNotThereAndTheStatusSaysSo) {
    TempDir dir;
    dir.write("out/screen.png", "an older run's picture");
    Ended ended = wait(start({"payroll", "--headless", "--out", dir / "out"}, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Room for the text files, not for the picture.
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }));
    EXPECT_EQ(ended.status, 5);
    EXPECT_FALSE(fs::exists(dir / "out" / "screen.png")) << "neither a cut picture nor an older one stays";
    for (const auto& entry : fs::directory_iterator(dir / "out"))
        if (entry.path().filename() != "printer.txt") {
            EXPECT_GT(fs::file_size(entry.path()), 0u) << entry.path();
        }
    EXPECT_EQ(dir.read("out/screen.txt").back(), '\n') << "a small file still goes out whole";
    EXPECT_EQ(hiddenFiles(dir / "out"), std::vector<std::string>{});
}

// A copy to work on that does not fit (the file-size limit standing in for a full disk, SIGXFSZ at
// its default) or is not done within the real-time limit: no part of it is left, the folder is as
// it was, and the program does not start.
TEST(Results, ACopyToWorkOnIsWholeOrTheProgramDoesNotStart) {
    TempDir dir;
    fs::create_directories(dir / "work");
    dir.write("work/large.dat", std::string(64 << 10, 'x'));
    const std::vector<std::string> onCopy = {"payroll", "--headless", "--on-copy", "--cwd", dir / "work", "--out", dir / "out"};
    Ended full = wait(start(onCopy, [] {
        rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }));
    EXPECT_EQ(full.status, 5);
    std::vector<std::string> late = onCopy;
    late.insert(late.end(), {"--max-real-seconds", "0.000001"});
    EXPECT_EQ(wait(start(late)).status, 5);
    for (const auto& entry : fs::directory_iterator(dir / "out"))
        EXPECT_EQ(entry.path().filename(), "results.json") << "only the list, of no file";
    EXPECT_NE(dir.read("out/results.json").find("\"exitStatus\": 5,\n  \"files\": []"), std::string::npos)
        << dir.read("out/results.json");
    EXPECT_EQ(dir.read("work/large.dat"), std::string(64 << 10, 'x'));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "work"), fs::directory_iterator()), 1) << "no worker file made";
}

// ---------------------------------------------------------------- Memory
TEST(Scripts, AHugeStepTakesAFewTimesItsSize) {
#ifdef SUITE_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory hides the run's";
#endif
    TempDir dir;
    dir.write("line.txt", "line " + std::string(8 << 20, 'a') + "\n");
    Ended ended = wait(start({"payroll", "--headless", "--out", dir / "out", "--script", dir / "line.txt"}));
    EXPECT_EQ(ended.status, 0);
    EXPECT_LT(ended.peakKilobytes, 150 * 1024) << "an 8 MiB step";
}

}  // namespace
