// The printer: lines built as on screen, the default file and the settings' destinations, and a
// printer that is not ready.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/backends/null_backend.h"
#include "platform/machine.h"
#include "platform/printer/printer.h"
#include "platform/settings.h"
#include "platform/termination.h"
#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

class CapturedPrinter : public PrinterOutput {
public:
    void line(std::string_view cp852) override { lines.emplace_back(cp852); }
    void finish() override { ++jobs; }
    std::vector<std::string> lines;
    int jobs = 0;
};

class Printer : public ::testing::Test {
protected:
    Printer() : console(backend) {
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        console.machine().disks.current = dir.path();
        console.machine().printer = nullptr;
    }

    void configure(const std::string& settings) { console.machine().applySettings(Settings::parse(settings)); }


    void endJob() {
        if (console.machine().printer) console.machine().printer->finish();
    }

    TempDir dir;
    NullBackend backend;
    Console console;
};

TEST_F(Printer, LinesAreBuiltAsOnScreen) {
    auto captured = std::make_shared<CapturedPrinter>();
    console.machine().printer = captured;
    console.printerPrint("IME", End::zone);
    console.printerPrint(2000.0f, End::stay);
    console.printerPrint("kraj");
    console.printerPrint("");
    console.printerPrint(-0.5f);
    console.printerPrint(std::string(14, 'a'), End::zone);
    console.printerPrint("b");
    console.printerPrint(std::string(100, 'x'));
    console.printerPrint(std::string(70, 'y'), End::zone);
    console.printerPrint("z");
    console.printerPrint(std::string(74, 'w'), End::stay);
    console.printerPrint(10000.0f);
    console.printerPrint("\f" + std::string(300, 'v'));
    EXPECT_EQ(captured->lines, (std::vector<std::string>{
                                   "IME           " " 2000 kraj",
                                   "",
                                   "-.5 ",
                                   std::string(14, 'a') + std::string(14, ' ') + "b",
                                   std::string(100, 'x'),
                                   std::string(70, 'y') + std::string(14, ' ') + "z",
                                   std::string(74, 'w') + " 10000 ",
                                   "\f" + std::string(300, 'v'),
                               }))
        << "zones of 14 columns, numbers in their printed form, every line whole however long";
}

TEST_F(Printer, DefaultIsPrinterTxtInTheCurrentFolderOneHeadedJobPerRun) {
    console.printerPrint("LOTO 7/39 Č"_cp);
    console.printerPrint("Kombinacija broj:", End::stay);
    console.printerPrint(1.0f);
    endJob();
    console.printerPrint("drugi");
    endJob();
    std::string text = dir.read("printer.txt");
    std::string heading = "=== Print job " + console.dateText() + " ";
    ASSERT_EQ(text.rfind(heading, 0), 0u) << text;
    auto first = text.find('\n');
    EXPECT_EQ(text.substr(first + 1, text.find(heading, 1) - first - 1), "LOTO 7/39 Č\nKombinacija broj: 1 \n")
        << "UTF-8, one line per printer line";
    EXPECT_NE(text.find(heading, 1), std::string::npos) << "a second job has its own heading";
    EXPECT_EQ(text.substr(text.size() - 6), "drugi\n");
}

TEST_F(Printer, SettingChoosesAnotherFile) {
    configure("printer = listing/izlaz.txt\n");
    fs::create_directory(dir / "listing");
    console.printerPrint("jedan");
    endJob();
    std::string text = dir.read("listing/izlaz.txt");
    EXPECT_EQ(text.substr(text.find('\n') + 1), "jedan\n");
    EXPECT_FALSE(fs::exists(dir / "printer.txt"));
}

TEST_F(Printer, CommandGetsTheJobOnItsInputWithoutAShell) {
    std::string out = (dir / "out$(touch ").string() + (dir / "pwned)").string();
    configure("printer = | tee " + out + "\n");
    console.printerPrint("Čas; echo `id` && rm -rf x | cat $(touch pwned)"_cp);
    endJob();
    EXPECT_EQ(dir.read("out$(touch"), "Čas; echo `id` && rm -rf x | cat $(touch pwned)\n")
        << "the arguments are split at blanks and given to the command as they are";
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));

    configure("printer = | tee " + (dir / "dos.txt").string() + "\nprinter.encoding = cp852\n");
    console.machine().printer = nullptr;
    console.printerPrint("Čas"_cp);
    console.printerPrint("2");
    endJob();
    EXPECT_EQ(dir.read("dos.txt"), "Čas"_cp.str() + "\r\n2\r\n") << "code page 852 bytes with CR LF";
}

TEST_F(Printer, DestinationThatCannotBeOpenedOrWrittenIsNotReady) {
    configure("printer = /dev/full\n");
    EXPECT_EQ(runtimeErrorOf([&] { console.printerPrint("x"); }), "Printer not ready: /dev/full is not a regular file");

    // A FIFO that nobody reads is refused at once instead of holding the open for ever.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    configure("printer = " + (dir / "fifo").string() + "\n");
    console.machine().printer = nullptr;
    EXPECT_EQ(runtimeErrorOf([&] { console.printerPrint("x"); }),
              "Printer not ready: " + (dir / "fifo").string() + " is not a regular file");

    configure("printer = nema/mape/p.txt\n");
    console.machine().printer = nullptr;
    EXPECT_EQ(runtimeErrorOf([&] { console.printerPrint("x"); }).rfind("Printer not ready: cannot open", 0), 0u);

    configure("printer = | nema-takvog-pisaca-naredbe\n");
    console.machine().printer = nullptr;
    EXPECT_EQ(runtimeErrorOf([&] { console.printerPrint("x"); }),
              "Printer not ready: cannot run nema-takvog-pisaca-naredbe (No such file or directory)");

    configure("printer = |\n");
    console.machine().printer = nullptr;
    EXPECT_EQ(runtimeErrorOf([&] { console.printerPrint("x"); }).rfind("Printer not ready", 0), 0u);
}

TEST_F(Printer, CommandThatStopsReadingIsADeviceFaultAndDoesNotEndTheProcess) {
    configure("printer = | head -c 1\n");
    std::string message = runtimeErrorOf([&] {
        for (int i = 0; i < 100000; ++i) console.printerPrint(std::string(79, 'x'));
    });
    // Whether the closed pipe or the command's end is noticed first depends on when head exits;
    // the latter also says how much it left unread.
    EXPECT_EQ(message.rfind("Device fault: printer command head stopped reading before the job's end", 0), 0u) << message;

    // A command that ends well without reading the job loses its lines: never a job gone out.
    configure("printer = | true\n");
    console.machine().printer = nullptr;
    message = runtimeErrorOf([&] {
        console.printerPrint("prvi");
        console.printerPrint("drugi");
        endJob();
    });
    EXPECT_EQ(message.rfind("Device fault: printer command true stopped reading before the job's end", 0), 0u) << message;
}

// A command that ends well once it has read every line it was given has done its job, however early;
// a line printed after that is one it never reads.
TEST_F(Printer, CommandThatEndsBetweenLinesHasTheLaterLinesAsItsFault) {
    CommandPrinter done(splitArguments("head -n 1"), false);
    done.line("prvi");
    ::usleep(300000);
    EXPECT_EQ(runtimeErrorOf([&] {
                  done.check();
                  done.finish();
              }),
              "(no error)");

    CommandPrinter early(splitArguments("head -n 1"), false);
    early.line("prvi");
    ::usleep(300000);
    early.check();
    EXPECT_EQ(runtimeErrorOf([&] { early.line("drugi"); }),
              "Device fault: printer command head stopped reading before the job's end");
}

// A command that takes nothing, or never ends, is given its patience and then ended; the wait for
// it ends at once when the run is stopped.
TEST_F(Printer, CommandThatNeverReadsOrNeverEndsIsEndedAfterItsPatience) {
    struct Case {
        const char* command;
        int lines;  // 79-byte lines written: 1000 fill the pipe, so the writes themselves wait
        const char* fault;
    };
    for (const Case& c : {Case{"sleep 1000", 3, "took nothing for 0.3 seconds"},
                          Case{"sleep 1000", 1000, "took nothing for 0.3 seconds"},
                          Case{"perl -e $SIG{TERM}=q(IGNORE);@a=<STDIN>;sleep(1000)", 3, "did not finish within 0.3 seconds"}}) {
        CommandPrinter printer(splitArguments(c.command), false, stopIfTerminated, 0.3);
        auto started = std::chrono::steady_clock::now();
        std::string message = runtimeErrorOf([&] {
            for (int i = 0; i < c.lines; ++i) printer.line(std::string(79, 'x'));
            printer.finish();
        });
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_NE(message.find(c.fault), std::string::npos) << c.command << ": " << message;
        EXPECT_NE(message.find("; it was ended by signal"), std::string::npos) << c.command << ": " << message;
        EXPECT_LT(took, 3.0) << c.command << " held the job's end";
    }

    // A stop that comes while the job's end waits (a signal, a limit) ends the command at once.
    CommandPrinter stopped(splitArguments("sleep 1000"), false, [] { throw ProgramStopped{"stopped for the test"}; });
    stopped.line("redak");
    auto started = std::chrono::steady_clock::now();
    std::string message = runtimeErrorOf([&] { stopped.finish(); });
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.0);
    EXPECT_EQ(message, "Device fault: printer command sleep had not finished when the run was stopped for the test; it was "
                       "ended by signal 15 (Terminated)");
}

TEST_F(Printer, FullDiskKeepsTheEarlierJobsWhole) {
    std::string earlier = "=== Print job 01-01-2000 10:00:00 ===\nstari posao\n";
    dir.write("printer.txt", earlier);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto previous = ::signal(SIGXFSZ, SIG_DFL);  // the printer itself keeps the limit from ending the process
    rlimit limit = saved;
    limit.rlim_cur = earlier.size() + 100;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string message = runtimeErrorOf([&] {
        for (int i = 0; i < 10; ++i) console.printerPrint(std::string(30, 'n'));
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_EQ(message.rfind("Printer not ready: cannot write", 0), 0u) << message;
    std::string text = dir.read("printer.txt");
    EXPECT_EQ(text.rfind(earlier, 0), 0u) << "the earlier job stays whole";
    EXPECT_EQ(text.back(), '\n') << "only whole lines stay in the file";
}

// A printer command that exits with another status than 0, or is killed, is the Device fault that
// names it and how it ended; one that ends well is a job gone out.
struct CommandEnd {
    const char* command;
    const char* message;  // "" for a job gone out
};

class PrinterCommandEnd : public Printer, public ::testing::WithParamInterface<CommandEnd> {};

TEST_P(PrinterCommandEnd, IsADeviceFaultUnlessItEndsWell) {
    configure(std::string("printer = | ") + GetParam().command + "\n");
    std::string message = runtimeErrorOf([&] {
        console.printerPrint("prvi");
        console.printerPrint("drugi");
        endJob();
    });
    EXPECT_EQ(message, *GetParam().message ? GetParam().message : "(no error)");
}

INSTANTIATE_TEST_SUITE_P(Commands, PrinterCommandEnd, ::testing::Values(
    CommandEnd{"wc -l", ""},
    CommandEnd{"cat", ""},
    CommandEnd{"false", "Device fault: printer command false exited with status 1"},
    CommandEnd{"perl -e exit(3)", "Device fault: printer command perl exited with status 3"},
    CommandEnd{"perl -e kill(9,$$)", "Device fault: printer command perl was ended by signal 9 (Killed)"}));

// The failure is raised as soon as it is seen, at the program's next key wait, not only at its end.
void printThenWait(Console& con) {
    con.machine().printer = makePrinter(Settings::parse("printer = | false"), con.machine().disks.current, {});
    con.printerPrint("redak");
    // Polls for two real seconds, far longer than `false` takes to end.
    for (int i = 0; i < 200; ++i) {
        con.pollKey();
        ::usleep(10000);
    }
    con.print("poslije");
}

TEST(PrinterRun, CommandThatFailsEndsTheProgramAtItsNextKeyWait) {
    ProgramRun run(printThenWait, "");
    EXPECT_EQ(run.how(), RunOutcome::error);
    EXPECT_EQ(run.message(), "Device fault: printer command false exited with status 1");
    EXPECT_FALSE(run.screenHas("poslije")) << "the program went no further";
    EXPECT_EQ(run.result().exitStatus, 4);
}

TEST(PrinterArguments, SplitAtBlanksAndTabsOnly) {
    EXPECT_EQ(splitArguments("  lp -d  laser\t-o x=\"a b\" "),
              (std::vector<std::string>{"lp", "-d", "laser", "-o", "x=\"a", "b\""}));
    EXPECT_TRUE(splitArguments("   ").empty());
}

// Through a whole run: the printer lines are captured and recorded as events.
void printTwoLines(Console& con) {
    con.printerPrint("IME", End::zone);
    con.printerPrint("DOHODAK");
    con.printerPrint(std::string(3, '_'), End::stay);
}

TEST(PrinterRun, PendingLineIsPrintedWhenTheProgramEnds) {
    ProgramRun run(printTwoLines, "");
    EXPECT_EQ(run.printerLines(), (std::vector<std::string>{"IME           DOHODAK", "___"}));
    EXPECT_EQ(run.events("printer").size(), 2u);
}

}  // namespace
