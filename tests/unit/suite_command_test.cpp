// The `suite` command as a script or a person runs it: options, result files and exit statuses.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/backends/headless/script.h"
#include "tests/harness/harness.h"
#include "tools/suite/terminal.h"

namespace {

using Environment = std::vector<std::pair<const char*, std::string>>;

// Runs build/bin/suite (or another of build/bin) with `args` directly (no shell), in `cwd` when
// given, with `environment` added; returns the exit status and what it wrote to standard output and
// standard error.
int runSuite(std::vector<std::string> args, std::string* output = nullptr, std::string* errors = nullptr,
             const char* cwd = nullptr, const Environment& environment = {}, const char* command = "suite") {
    std::string binary = std::string(SUITE_BINARY_DIR) + "/bin/" + command;
    // The binary's full path goes in front as argv[0], where a program expects its own name. The
    // vector was taken by value, so the caller's list stays as it was and a test can run the same
    // arguments again.
    args.insert(args.begin(), binary);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // child has called execv. The null pointer pushed after the loop is the end mark execv looks
    // for.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int outFds[2], errFds[2];
    // Returns -1 when no pipe could be made, the same value as for a child killed by a signal. No
    // test expects -1, so both show as a failed status check.
    if (pipe(outFds) != 0 || pipe(errFds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // No display: `suite` alone lists the programs instead of opening the launcher's window.
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"}) unsetenv(variable);
        // A UTF-8 terminal unless a case says otherwise.
        setenv("LC_ALL", "C.UTF-8", 1);
        // The case's own variables come after the removals and the default above, and they
        // overwrite. So a case can put DISPLAY back with a value of its own, or turn the UTF-8
        // locale into plain C.
        for (const auto& [variable, value] : environment) setenv(variable, value.c_str(), 1);
        dup2(outFds[1], 1);
        dup2(errFds[1], 2);
        close(outFds[0]);
        close(errFds[0]);
        // The failures in the child leave through _exit, so the copied test runner neither flushes
        // its buffers a second time nor runs its exit handlers. Status 126 tells that the folder
        // could not be entered, and 127 below that the binary could not be started, since execv
        // returns just when it fails.
        if (cwd && chdir(cwd) != 0) _exit(126);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    // The parent must close its own copies of the write ends. A read reports the end of the data
    // when the last write end is closed, so with these left open drain would wait forever after
    // the child had gone.
    close(outFds[1]);
    close(errFds[1]);
    // Reads until the end of the data or an error, then closes the descriptor. The bytes are
    // appended by count, so a zero byte in the output does not cut the text short.
    auto drain = [](int fd) {
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
        close(fd);
        return text;
    };
    std::string out = drain(outFds[0]);
    std::string err = drain(errFds[0]);
    int status = 0;
    // The wait comes after the reading: a child blocked on a full pipe cannot exit, and a parent
    // waiting for it first would not empty the pipe. It also collects the ended child, which would
    // otherwise stay behind as a zombie.
    waitpid(pid, &status, 0);
    // The caller's strings are replaced, not appended to, so a test that reuses one string for
    // several runs sees just the latest run's text.
    if (output) *output = out;
    if (errors) *errors = err;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the file's bytes with line ends untouched. A file that cannot be opened gives an empty
// string and no error, so a missing result file shows up as text that was not found or not equal.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SuiteCommand, WithoutADisplayListsEveryProgramAndHowToRunOneHeadless) {
    // The expected rows include their leading blanks and their line ends, so the column layout is
    // checked too. Names fill a column of 12 with two blanks after it: meter-report takes 12 and
    // 2, ripple takes 6 and 8.
    std::string out;
    EXPECT_EQ(runSuite({}, &out), 0);
    for (const char* line : {"  meter-report  Očitanja brojila trafostanice i energija u kWh\n",
                             "  ripple        Tekst koji putuje po valu\n", "  suite NAME --headless --script FILE --out DIR\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
}

// On a terminal whose character set is not UTF-8 the list, the help and the messages come in that
// set, the Croatian letters without their marks; the result files stay UTF-8.
TEST(SuiteCommand, MessagesComeInTheTerminalsCharacterSet) {
    TempDir dir;
    dir.write("s.txt", "wait Dječja\nsnap list\nkey esc\nkey space\n");
    const Environment ascii{{"LC_ALL", "C"}};
    std::string out, err;
    EXPECT_EQ(runSuite({}, &out, nullptr, nullptr, ascii), 0);
    for (const char* line : {"  meter-report  Ocitanja brojila trafostanice i energija u kWh\n",
                             "  hangman       Vjesala: pogadjanje rijeci slovo po slovo\n",
                             "  rainsong      Djecja pjesma \"Kisa pada\" uz stihove\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
    // The script's text is UTF-8 and its wait for Dječja has to succeed even under the C locale,
    // since the snap after it must exist. The locale changes what is printed to the terminal, not
    // how scripts are read or result files written.
    EXPECT_EQ(runSuite({"--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string()}, nullptr, &err,
                       nullptr, ascii),
              3);
    EXPECT_EQ(err, "suite: the program ended with the keys of script line 4 still unread: key space\n");
    EXPECT_NE(dir.read("out/list.txt").find("Dječja pjesma"), std::string::npos) << "the files stay UTF-8";
    // The unknown name typed by the user is echoed through the same conversion as the suite's own
    // words: pogađanje comes back as pogadjanje, with đ written as two letters.
    EXPECT_EQ(runSuite({"pogađanje"}, nullptr, &err, nullptr, ascii), 2);
    // Just the first line is compared, so text after it may change without touching this test.
    EXPECT_EQ(err.substr(0, err.find('\n')), "suite: no program named pogadjanje");
    EXPECT_EQ(runSuite({"hangman", "--help"}, &out, nullptr, nullptr, {{"LC_ALL", "C.UTF-8"}}), 0);
    EXPECT_NE(out.find("Vješala"), std::string::npos) << "a UTF-8 terminal gets UTF-8";
}

TEST(TerminalCharset, LettersTheSetLacksLoseTheirMarksOthersBecomeQuestionMarks) {
    // Calls the conversion directly, with no process and no locale. In a set without them the
    // Croatian letters fall back to plain ones, đ to dj and Đ to Dj, while the arrow and é have no
    // such fallback and each become one question mark.
    EXPECT_EQ(inCharset("čćđšž ČĆĐŠŽ ► é", "ANSI_X3.4-1968"), "ccdjsz CCDjSZ ? ?");
    // ISO-8859-2 has a byte for each of these letters and for é, so they come out as single bytes;
    // the arrow is missing there and is still replaced.
    EXPECT_EQ(inCharset("čćđšž ► é", "ISO-8859-2"), "\xE8\xE6\xF0\xB9\xBE ? \xE9") << "a set that has them keeps them";
    EXPECT_EQ(inCharset("čćđšž ►", "UTF-8"), "čćđšž ►");
}

// A window asked for without a display, or with one that cannot be reached: one line of the suite's
// own (nothing from another window system's library), status 6, from the suite command and from a
// program's own executable alike.
TEST(SuiteCommand, WithoutADisplayAWindowRunSaysOneLineAndExitsWithSix) {
    // The presence of hangman's own executable is the sign of a build with the window. Without it
    // these window messages cannot be asked for, and the test is skipped instead of failing.
    if (!std::filesystem::exists(std::string(SUITE_BINARY_DIR) + "/bin/hangman")) GTEST_SKIP() << "a build without the window";
    // One command line with the exact line it must print. The environment comes last and has a
    // default, so the rows that run without a display can leave it out.
    struct Case {
        std::vector<std::string> args;
        const char* command;
        const char* line;
        Environment environment = {};
    };
    // Two things vary: who is asked (the suite with a name, the suite with --documents, a
    // program's own executable) and whether DISPLAY is unset or names a display that is expected
    // not to answer. The message begins with the command that ran and ends with advice that fits
    // it; a program is told its headless form, --documents has no program to name.
    const Case cases[] = {
        {{"hangman"}, "suite",
         "suite: cannot open a window: no display here. Run it on a desktop, or headless: suite hangman --headless "
         "--script FILE --out DIR\n"},
        {{"--documents"}, "suite",
         "suite: cannot open a window: no display here. Run it on a desktop, or type suite alone for the programs and "
         "how to run one headless\n"},
        {{}, "hangman",
         "hangman: cannot open a window: no display here. Run it on a desktop, or headless: suite hangman --headless "
         "--script FILE --out DIR\n"},
        {{"hangman"}, "suite",
         "suite: cannot open a window: no display answers at :4321. Run it on a desktop, or headless: suite hangman "
         "--headless --script FILE --out DIR\n",
         {{"DISPLAY", ":4321"}}},
        {{}, "hangman",
         "hangman: cannot open a window: no display answers at :4321. Run it on a desktop, or headless: suite hangman "
         "--headless --script FILE --out DIR\n",
         {{"DISPLAY", ":4321"}}},
    };
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(runSuite(c.args, &out, &err, nullptr, c.environment, c.command), 6) << c.command;
        // The whole of standard error is compared, not searched, so one extra line printed by a
        // window library would fail the case.
        EXPECT_EQ(err, c.line);
        EXPECT_EQ(out, "");
    }
}

// The documents folder's Suite is made only once a window is open: a display that does not answer
// is said first, and nothing is made.
TEST(SuiteCommand, UnreachableDisplayFailsBeforeTheDocumentsFolderIsMade) {
    if (!std::filesystem::exists(std::string(SUITE_BINARY_DIR) + "/bin/hangman")) GTEST_SKIP() << "a build without the window";
    TempDir dir;
    // Both the documents folder and the home folder are set inside the temporary folder, so a
    // lookup that starts from either ends there and not among the files of the person running the
    // tests.
    const Environment environment{{"DISPLAY", ":4321"}, {"XDG_DOCUMENTS_DIR", (dir / "docs").string()}, {"HOME", dir.path().string()}};
    std::string err;
    EXPECT_EQ(runSuite({"--documents"}, nullptr, &err, nullptr, environment), 6);
    EXPECT_EQ(err, "suite: cannot open a window: no display answers at :4321. Run it on a desktop, or type suite alone "
                   "for the programs and how to run one headless\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "docs")) << "no folder is made where no window opens";
}

// From the desktop's menu the suite works in Suite in the documents folder, made at the first start
// with the samples: the tone player's DIR lists them and it plays one; a person's own file of a
// sample's name is kept.
TEST(SuiteCommand, DocumentsFolderHoldsTheSamplesThatDirListsAndAProgramReads) {
    TempDir dir;
    // The name is typed once the prompt is on the screen, after the snap has kept the directory
    // listing for the checks below. The sleep at the end gives the tone player time to play before
    // the script runs out.
    dir.write("s.txt", "wait NAZIV DATOTEKE\nsnap dir\nline music2.txt\nsleep 30\n");
    std::filesystem::create_directories(dir / "docs" / "Suite");
    // This file takes a sample's name before the first start, with contents of its own. The start
    // must leave it alone, which is why the message expected below names two copied samples and
    // not music1.txt.
    dir.write("docs/Suite/music1.txt", "262,9,0,0\r\n");
    const Environment environment{{"XDG_DOCUMENTS_DIR", (dir / "docs").string()}, {"HOME", dir.path().string()}};
    std::string err;
    EXPECT_EQ(runSuite({"--documents", "toneplayer", "--headless", "--script", (dir / "s.txt").string(), "--out",
                        (dir / "out").string()},
                       nullptr, &err, nullptr, environment),
              0)
        << err;
    EXPECT_EQ(err, "suite: your files are in " + (dir / "docs" / "Suite").string() +
                       "; the samples primjer.muz and music2.txt were copied there\n");
    EXPECT_EQ(dir.read("docs/Suite/music1.txt"), "262,9,0,0\r\n") << "the person's file is kept";
    EXPECT_TRUE(std::filesystem::exists(dir / "docs" / "Suite" / "primjer.muz"));
    const std::string listing = dir.read("out/dir.txt");
    // DIR pads the name to eight characters and puts a blank before the extension: MUSIC1 has six,
    // so three blanks follow it. A search for music1.txt would not find the row.
    EXPECT_NE(listing.find("MUSIC1   TXT"), std::string::npos) << listing;
    EXPECT_NE(listing.find("MUSIC2   TXT"), std::string::npos) << listing;
    // The listing alone shows that the file exists. The open event and the tone event below it
    // show that the program read it from that folder and played something.
    EXPECT_NE(dir.read("out/events.jsonl").find("\"ev\":\"open\",\"file\":\"music2.txt\",\"as\":\"input\""),
              std::string::npos);
    EXPECT_NE(dir.read("out/events.jsonl").find("\"ev\":\"tone\""), std::string::npos);

    // The second start uses the same environment but another results folder. By now the folder and
    // the samples exist, so nothing is left to copy and standard error must stay empty.
    EXPECT_EQ(runSuite({"--documents", "demo", "--headless", "--max-seconds", "1", "--out", (dir / "again").string()},
                       nullptr, &err, nullptr, environment),
              0);
    EXPECT_EQ(err, "") << "a later start copies nothing and says nothing";
}

// A program reads only what its folder holds: a sample's name in a folder without it is not found.
TEST(SuiteCommand, ProgramReadsNoSampleItsFolderLacks) {
    TempDir dir;
    std::filesystem::create_directories(dir / "empty");
    dir.write("s.txt", "wait NAZIV DATOTEKE\nline music1.txt\n");
    // Status 4 is a run-time error inside the program, not a refused command line: the run starts,
    // asks for the name and fails at opening it. The event log then holds the message with the
    // name as it was typed.
    EXPECT_EQ(runSuite({"toneplayer", "--headless", "--cwd", (dir / "empty").string(), "--script",
                        (dir / "s.txt").string(), "--out", (dir / "out").string()}),
              4);
    EXPECT_NE(dir.read("out/events.jsonl").find("File not found: music1.txt"), std::string::npos)
        << dir.read("out/events.jsonl");
}

TEST(SuiteCommand, HeadlessWithoutANameRunsTheLauncher) {
    TempDir dir;
    // Down moves the mark from the first row to the second, and the short sleep leaves time for
    // the list to be redrawn before the snap. Esc is the last step, so the launcher ends with
    // nothing pending and the status is 0.
    dir.write("s.txt", "key down\nsleep 0.1\nsnap list\nkey esc\n");
    EXPECT_EQ(runSuite({"--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string()}), 0);
    const std::string list = slurp(dir / "out" / "list.txt");
    EXPECT_NE(list.find("SUITE  -  zbirka od četrnaest programa"), std::string::npos) << list;
    EXPECT_NE(list.find("► payroll"), std::string::npos) << "the second row is marked after Down:\n" << list;
    EXPECT_NE(slurp(dir / "out" / "events.jsonl").find("\"how\":\"ended\""), std::string::npos);
}

// Status 2 means the run was refused for its arguments, its script or a folder it was given. The
// other statuses these tests expect are 0 for a finished run, 3 for script steps left undone, 4
// for a run-time error in the program and 6 for a window that cannot be opened.
TEST(SuiteCommand, BadArgumentsAndScriptsExitWithTwo) {
    TempDir dir;
    dir.write("bad.txt", "press the any key\n");
    EXPECT_EQ(runSuite({"no-such-program", "--headless"}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--bogus"}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--script"}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--script", (dir / "bad.txt").string()}), 2);
    // A date without a time of day is refused; the form that is accepted is used further down, as
    // in 12-22-2026 10:00:00.
    EXPECT_EQ(runSuite({"demo", "--headless", "--clock", "2026-12-22"}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--max-seconds", "-1"}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--cwd", (dir / "missing").string()}), 2);
}

TEST(SuiteCommand, ScriptMustBeARegularFileOfAtMostSixteenMebibytes) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    dir.write("huge.txt", "");
    // Sets the size without writing the bytes. 20u << 20 is 20,971,520 bytes, above the limit of
    // 16,777,216, so the file must be refused for its size.
    std::filesystem::resize_file(dir / "huge.txt", 20u << 20);
    // A pipe with no writer blocks a plain open for reading, and /dev/zero has no end. A reader
    // that did not check the kind of file first would hang on these two instead of failing.
    mkfifo((dir / "fifo").c_str(), 0600);
    for (std::string script : {(dir / "folder").string(), std::string("/dev/zero"), (dir / "huge.txt").string(),
                               (dir / "fifo").string()})
        EXPECT_EQ(runSuite({"demo", "--headless", "--script", script, "--out", (dir / "out").string()}), 2) << script;
    EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "a refused run writes nothing";
}

// The reader takes at most kMaxScriptSteps steps, and says the line of the first past them.
TEST(SuiteCommand, ScriptOfMoreStepsThanTheReaderTakesExitsWithTwo) {
    TempDir dir;
    std::string steps;
    // The loop runs to kMaxScriptSteps inclusive, which makes one step more than the limit. Each
    // step stands on its own line, so the first one too many is on line kMaxScriptSteps + 1, the
    // number the message must give.
    for (std::size_t i = 0; i <= kMaxScriptSteps; ++i) steps += "sleep 0\n";
    dir.write("long.txt", steps);
    EXPECT_EQ(runSuite({"demo", "--headless", "--script", (dir / "long.txt").string(), "--out", (dir / "out").string()}), 2);
    EXPECT_THROW(parseScript(steps), std::invalid_argument);
    // EXPECT_THROW checks the type and drops the exception, so the text is parsed a second time
    // here to read its message.
    try {
        parseScript(steps);
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "script line " + std::to_string(kMaxScriptSteps + 1) + ": more than " +
                                             std::to_string(kMaxScriptSteps) + " steps");
    }
    // Taking off one line leaves exactly the limit, which must be accepted. The parser returns one
    // entry more than the steps it read, for the end of the script.
    steps.resize(steps.size() - std::string("sleep 0\n").size());
    EXPECT_EQ(parseScript(steps).size(), kMaxScriptSteps + 1) << "the steps and the end of the script";
}

TEST(SuiteCommand, StopWithScriptStepsPendingExitsWithThree) {
    TempDir dir;
    dir.write("s.txt", "sleep 30\nkey space\n");
    EXPECT_EQ(runSuite({"demo", "--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string(),
                        "--max-seconds", "5"}),
              3);
    EXPECT_NE(slurp(dir / "out" / "events.jsonl").find("stopped after 5 virtual seconds with script line 1 not done: sleep 30"), std::string::npos);
    // These two are refused before a run: a real-time limit of zero, and a settings file that does
    // not exist.
    EXPECT_EQ(runSuite({"demo", "--headless", "--max-real-seconds", "0"}), 2);
    EXPECT_EQ(runSuite({"demo", "--headless", "--settings", (dir / "missing.conf").string()}), 2);
}

// One row of the table below: what is typed after suite, the exit status, and the first line that
// answers it. An argument that is exactly DIR stands for the test's temporary folder, whose path
// is not known when the table is built.
struct CommandLine {
    std::vector<std::string> args;
    int status;
    const char* firstLine;  // of standard output for status 0, of standard error otherwise
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// CommandLine. A failing case is then shown as it would be typed, for example suite payrol
// --headless, instead of as raw bytes.
void PrintTo(const CommandLine& c, std::ostream* os) {
    *os << "suite";
    for (const std::string& a : c.args) *os << ' ' << a;
}

class SuiteCommandLine : public ::testing::TestWithParam<CommandLine> {};

TEST_P(SuiteCommandLine, ExitsAndSaysWhatToTypeInstead) {
    const CommandLine& c = GetParam();
    TempDir dir;
    // These scripts are named by relative paths in the table, which works because the command runs
    // inside the temporary folder. This one shows that key names are read in capitals or mixed
    // case as well as in small letters.
    dir.write("caps.txt", "key ENTER\nkey Esc\nkey F10\n");
    dir.write("bad-key.txt", "key Return\n");
    dir.write("empty-type.txt", "# a space at the line's end, stripped by an editor\ntype\n");
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "DIR" ? dir.path().string() : a);
    std::string out, err;
    // Running in the temporary folder also catches the results of the rows without --out, which
    // are written under the current folder.
    EXPECT_EQ(runSuite(args, &out, &err, dir.path().c_str()), c.status) << err;
    const std::string& shown = c.status == 0 ? out : err;
    // Without a line end find returns npos and substr takes the whole text. An empty output
    // therefore compares as an empty first line, which is what the quiet headless runs expect.
    EXPECT_EQ(shown.substr(0, shown.find('\n')), c.firstLine);
}

// Rows come in pairs where a near miss matters: lotto is close to no program and gets no
// suggestion, while payrol gets payroll. A capitalised name is accepted, and a wrong one is
// repeated as it was typed. Options that need --headless are refused without it rather than
// ignored, and so are two programs or two choices of folder at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuiteCommandLine,
    ::testing::Values(
        CommandLine{{"--help"}, 0, "Suite 1.0.0: fourteen DOS-era programs and the console they run on."},
        CommandLine{{"--version"}, 0, "suite 1.0.0"},
        CommandLine{{"payroll", "--help"}, 0, "usage: suite payroll [--headless [options]]"},
        CommandLine{{"lotto"}, 2, "suite: no program named lotto"},
        CommandLine{{"payrol", "--headless"}, 2, "suite: no program named payrol (did you mean payroll?)"},
        CommandLine{{"--bogus"}, 2, "suite: unknown option --bogus"},
        CommandLine{{"--helpp"}, 2, "suite: unknown option --helpp (did you mean --help?)"},
        CommandLine{{"HANGMAN", "--help"}, 0, "usage: suite hangman [--headless [options]]"},
        CommandLine{{"Payrol", "--headless"}, 2, "suite: no program named Payrol (did you mean payroll?)"},
        CommandLine{{"--headless", "--max-seconds", "5", "DEMO"}, 0, ""},
        CommandLine{{"payroll", "--cwd", "DIR"}, 2, "suite: --cwd works only with --headless"},
        CommandLine{{"payroll", "--on-copy"}, 2, "suite: --on-copy works only with --headless"},
        CommandLine{{"payroll", "hangman"}, 2, "suite: one program at a time: payroll or hangman"},
        CommandLine{{"--documents", "--cwd", "DIR", "--headless", "demo"}, 2,
                    "suite: --documents and --cwd each name the program's folder: give one"},
        CommandLine{{"demo", "--headles"}, 2, "suite: unknown option --headles (did you mean --headless?)"},
        CommandLine{{"demo", "--headless", "--out"}, 2, "suite: --out needs a value: DIR"},
        CommandLine{{"demo", "--headless", "--script", "caps.txt", "--out", "o", "--max-seconds", "5"}, 0, ""},
        CommandLine{{"demo", "--headless", "--script", "bad-key.txt"}, 2,
                    "suite: script line 1: unknown key name: Return (the keys are enter, space, esc, backspace, tab, "
                    "up, down, left, right, home, end, pgup, pgdn, ins, del, f1, f2, f3, f4, f5, f6, f7, f8, f9, "
                    "f10, f11, f12)"},
        CommandLine{{"demo", "--headless", "--script", "empty-type.txt"}, 2,
                    "suite: script line 2: type needs a text (a space is key space)"},
        CommandLine{{"demo", "--headless", "--max-seconds", "5"}, 0, ""}));

TEST(SuiteCommand, HeadlessWithoutOutWritesIntoOutNameAndSaysSo) {
    TempDir dir;
    std::string err;
    // Without --out the results go to out and the program's name, taken from the current folder,
    // here the temporary one. The notice goes to standard error, so standard output stays empty
    // for a script that reads it.
    EXPECT_EQ(runSuite({"demo", "--headless", "--max-seconds", "5"}, nullptr, &err, dir.path().c_str()), 0);
    EXPECT_EQ(err, "suite: the results go to out/demo\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "demo" / "screen.png"));
}

TEST(SuiteCommand, HelpListsProgramsOptionsStepsAndKeys) {
    std::string out;
    ASSERT_EQ(runSuite({"--help"}, &out), 0);
    // One sample from each part of the help: a program's row, an option, a script step and the key
    // names. A part that disappears from the help fails by its own text.
    for (const char* part : {"  payroll       Porez i prirez na dohodak radnika poduzeća", "--max-real-seconds N",
                             "clock mm-dd-yyyy hh:mm:ss", "Key names: enter space esc"})
        EXPECT_NE(out.find(part), std::string::npos) << part;
}

// Blanks and line ends as one blank, none at the ends.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Just the blank and the newline count as blanks here; a tab or a carriage return would be
        // kept as it is.
        bool blank = c == ' ' || c == '\n';
        // A blank is skipped at the start and after another blank. For "a \n  b\n" the first blank
        // is kept, the next three characters are skipped, b is added and the last newline becomes
        // a blank that the loop below takes off, which leaves "a b".
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out.push_back(blank ? ' ' : c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The README's list of programs: for each name, what follows its first sentence, which tells how
// it ends.
std::vector<std::pair<std::string, std::string>> readmeEndings() {
    std::string readme = slurp(std::filesystem::path(SUITE_SOURCE_DIR) / "README.md");
    std::size_t from = readme.find("## The programs");
    // The section runs up to the next heading of the same level. If none follows, find returns
    // npos and substr cuts the huge count to the end of the text. If the section itself is
    // missing, substr throws, so the test fails instead of passing on an empty list.
    std::string list = readme.substr(from, readme.find("\n## ", from + 1) - from);
    std::vector<std::pair<std::string, std::string>> endings;
    for (std::size_t at = list.find("\n- `"); at != std::string::npos;) {
        std::size_t next = list.find("\n- `", at + 1);
        // The marker is a newline, a dash, a blank and a backtick, so at + 3 is the backtick
        // itself and the item begins with it. The item ends where the next marker begins, or at
        // the end of the section.
        std::string item = oneLine(list.substr(at + 3, (next == std::string::npos ? list.size() : next) - at - 3));
        // The name lies between the two backticks: for an item starting with `demo` the second is
        // at 5, and substr(1, 4) gives demo.
        std::string name = item.substr(1, item.find('`', 1) - 1);
        // The first full stop followed by a blank is taken as the end of the first sentence. An
        // abbreviation with that pair inside the first sentence would move the cut, so README
        // items have to avoid one there.
        endings.emplace_back(name, item.substr(item.find(". ") + 2));
        at = next;
    }
    return endings;
}

TEST(SuiteCommand, EveryProgramsHelpTellsHowItEndsAsTheReadmeDoes) {
    auto endings = readmeEndings();
    // The count guards the loop below: if the README's layout changed and no item were found, the
    // loop would run zero times and the test would pass without checking anything.
    ASSERT_EQ(endings.size(), 14u);
    for (const auto& [name, ending] : endings) {
        for (const char* command : {"suite", name.c_str()}) {
            // A build without the window has no executables for the single programs, so that half
            // of the check is left out there.
            if (!std::filesystem::exists(std::string(SUITE_BINARY_DIR) + "/bin/" + command)) continue;
            std::string out;
            std::vector<std::string> args = {"--help"};
            // The suite needs the program's name in front of --help; a program's own executable
            // takes --help alone. Both must print the same ending.
            if (std::string(command) == "suite") args.insert(args.begin(), name);
            ASSERT_EQ(runSuite(args, &out, nullptr, nullptr, {}, command), 0) << command << " " << name;
            // Both texts have been through oneLine, so the README and the help may wrap their
            // lines at different columns and still match.
            EXPECT_NE(oneLine(out).find(ending), std::string::npos)
                << command << " " << name << " --help does not say \"" << ending << "\":\n" << out;
        }
    }
}

TEST(SuiteCommand, HelpOfTheSuiteAndOfAProgramListEveryWindowKey) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"hangman", "--help"}}) {
        std::string out;
        ASSERT_EQ(runSuite(args, &out), 0);
        // The search includes the line start, two blanks and a blank after the key, so a key must
        // have a row of its own. A mention inside a sentence does not count, and Ctrl+V cannot be
        // satisfied by a longer name that begins with it.
        for (const char* key : {"Ctrl+Break", "Ctrl+F5", "Ctrl+F6", "Alt+Enter", "Ctrl+V", "Ctrl+Shift+C"})
            EXPECT_NE(out.find(std::string("\n  ") + key + " "), std::string::npos) << args[0] << " lists " << key;
    }
}

TEST(SuiteCommand, WritesEveryResultFileAndSnaps) {
    TempDir dir;
    dir.write("s.txt", "# a comment\n\nsleep 1\nsnap first\nkey space\n");
    // The program is still running when the 20 virtual seconds are over, but the script has no
    // step left, so the status is 0 and not 3. The log's last check below expects it to be
    // recorded as stopped, not as ended.
    EXPECT_EQ(runSuite({"demo", "--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string(),
                        "--clock", "12-22-2026 10:00:00", "--max-seconds", "20"}),
              0);
    for (const char* file : {"screen.txt", "screen.png", "sound.wav", "printer.txt", "events.jsonl", "first.txt",
                             "first.png"})
        EXPECT_TRUE(std::filesystem::exists(dir / "out" / file)) << file;
    // A PNG file starts with one byte that is not a letter, followed by the letters PNG, so the
    // comparison begins at byte 1. A WAV file has RIFF at its very start.
    EXPECT_EQ(slurp(dir / "out" / "screen.png").substr(1, 3), "PNG");
    EXPECT_EQ(slurp(dir / "out" / "sound.wav").substr(0, 4), "RIFF");
    std::string events = slurp(dir / "out" / "events.jsonl");
    // rfind with position 0 can match at the start alone, so this asks whether the log begins with
    // the mode event at time 0.
    EXPECT_EQ(events.rfind("{\"t\":0,\"ev\":\"mode\",\"mode\":0}", 0), 0u);
    EXPECT_NE(events.find("\"ev\":\"end\",\"how\":\"stopped\""), std::string::npos);
}

// Each run's results replace the earlier run's in its folder: bigclock's snap is gone after a
// ripple run, and the list names ripple's files alone.
TEST(SuiteCommand, ResultsFolderHoldsOneRunsResults) {
    TempDir dir;
    dir.write("s.txt", "sleep 1\nsnap old\nkey space\n");
    const std::string out = (dir / "out").string();
    EXPECT_EQ(runSuite({"bigclock", "--headless", "--script", (dir / "s.txt").string(), "--out", out}), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "old.png"));
    // This file is put into the results folder between the two runs. It was not made by a run, so
    // it must outlive the cleaning that removes the first run's snap.
    dir.write("out/notes.txt", "a person's own file");
    EXPECT_EQ(runSuite({"ripple", "--headless", "--max-seconds", "1", "--out", out}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "old.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "old.txt"));
    EXPECT_EQ(dir.read("out/notes.txt"), "a person's own file");
    const std::string list = dir.read("out/results.json");
    EXPECT_NE(list.find("\"program\": \"ripple\""), std::string::npos) << list;
    EXPECT_NE(list.find("\"--max-seconds\", \"1\""), std::string::npos) << list;
    // The search is for three bare letters, so a longer word that holds them, such as folder,
    // would fail this check too if it ever came into the list.
    EXPECT_EQ(list.find("old"), std::string::npos) << list;
}

TEST(SuiteCommand, WaitThatTimesOutExitsWithThreeAndWritesTheScreen) {
    TempDir dir;
    dir.write("s.txt", "wait no such text\n");
    // No time limit is given here: the wait for text that does not appear has to give up by
    // itself. The screen is still written, which lets a person see what was there instead.
    EXPECT_EQ(runSuite({"demo", "--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string()}), 3);
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "screen.txt"));
}

// A program that ends before the script does: the first step not run is said, with its line.
TEST(SuiteCommand, ProgramThatEndsWithStepsPendingExitsWithThreeAndNamesTheStep) {
    TempDir dir;
    dir.write("s.txt", "wait učitati\nline n\ntype 0\nwait poslušati\nline n\nsnap after\nkey space\n");
    std::string err;
    EXPECT_EQ(runSuite({"keypiano", "--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string(),
                        "--cwd", dir.path().string()},
                       nullptr, &err),
              3);
    EXPECT_EQ(err, "suite: the program ended with script line 7 not run: key space\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "after.txt")) << "the snap of the last screen is written";
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "screen.txt"));
}

TEST(SuiteCommand, RunTimeErrorExitsWithFourAndWritesItsOutputs) {
    TempDir dir;
    // scribe: read a file that is not there.
    dir.write("s.txt", "type c\nwait SPACE\ntype  \nline nema.txt\nline n\n");
    // The error ends the program but not the writing of results: the log must record it as the way
    // the run ended, and the last screen must show the name of the missing file.
    EXPECT_EQ(runSuite({"scribe", "--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string(),
                        "--cwd", dir.path().string()}),
              4);
    EXPECT_NE(slurp(dir / "out" / "events.jsonl").find("\"how\":\"error\""), std::string::npos);
    EXPECT_NE(slurp(dir / "out" / "screen.txt").find("nema.txt"), std::string::npos);
}

// ---------------------------------------------------------------- A run on a copy

// Every file under a folder (links not followed) by its path there: its bytes, or where a link
// points, and its modification time, to the nanosecond.
std::map<std::string, std::string> treeOf(const std::filesystem::path& folder) {
    // A map keeps its keys sorted, so two trees can be compared with == whatever order the folder
    // is read in, and a listing made from one comes out in path order.
    std::map<std::string, std::string> tree;
    std::error_code ec;
    // Errors go into ec instead of being thrown. A folder that does not exist gives an empty tree,
    // and an error on the way ends the walk.
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        // The link test must come first, because is_regular_file follows a link and would report
        // on the file it points to. For the same reason lstat is used above: it gives the link's
        // own time.
        std::string what = it->is_symlink() ? "-> " + std::filesystem::read_symlink(it->path()).string()
                           : it->is_regular_file() ? slurp(it->path())
                                                   : "folder";
        tree[std::filesystem::relative(it->path(), folder).string()] =
            what + " @" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return tree;
}

// Noon of a day, local time, as a file's modification time.
void setModified(const std::filesystem::path& file, int year, int month, int day) {
    std::tm tm{};
    // Years in a tm count from 1900 and months from 0, so 2020, 5, 6 is stored as 120, 4, 6.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    // A negative value lets mktime find out whether summer time applies on that day. Noon leaves
    // hours on both sides, so a shift of one hour would not move the file to another date.
    tm.tm_isdst = -1;
    // The first entry is the access time and the second the modification time. Both have zero
    // nanoseconds.
    const struct timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// scribe writes NAME with one line of TEXT, and is back in its menu.
std::string scribeWrites(const std::string& name, const std::string& text) {
    // The steps begin and end in scribe's menu, so several of these can be joined into one script,
    // as the copy test does with three. The empty line ends the text being entered.
    return "type d\nkey space\nline " + name + "\nline " + text + "\nline\nwait za meni\nkey space\n";
}

// scribe reads NAME (of one line) and prints it.
std::string scribePrints(const std::string& name) {
    // This piece closes with k in the menu, which ends the program, so it has to be the last part
    // of a script.
    return "type c\nkey space\nline " + name + "\nline d\nline n\nkey space\nwait kraj podataka\ntype k\n";
}

// A replay on a copy writes into its copy what a run writes into the folders, drive D outside the
// program's folder and drive E inside it: the folders themselves stay as they were to the byte and
// the nanosecond, and DIR of the copy shows the files' own dates.
TEST(OnCopy, ProgramWritesIntoTheCopyOfItsFolderAndDrivesAndNeverIntoThem) {
    TempDir dir;
    std::filesystem::create_directories(dir / "work" / "sub");
    std::filesystem::create_directories(dir / "disk_d");
    dir.write("work/stari.txt", "stara\r\n");
    dir.write("disk_d/d.txt", "disk d\r\n");
    setModified(dir / "work" / "stari.txt", 2020, 5, 6);
    // Relative drive folders count from the program's folder, not from the folder of the settings
    // file: with work as the program's folder, ../disk_d is the disk_d beside it and sub is
    // work/sub.
    dir.write("s.conf", "drive.D = ../disk_d\ndrive.E = sub\n");
    dir.write("s.txt", scribeWrites("novi.txt", "prvi red") + scribeWrites("d:\\zapis.txt", "drugi") +
                           scribeWrites("e:\\e.txt", "treci") +
                           "type i\nkey space\nline c\nline\nwait prit. neki taster\nsnap listed\ntype x\ntype k\n");
    // The trees are recorded after all files, folders and dates are in place. Anything changed
    // later, be it a byte, a name or a time, makes the comparisons after the run fail.
    const auto work = treeOf(dir / "work"), diskD = treeOf(dir / "disk_d");
    std::string err;
    ASSERT_EQ(runSuite({"scribe", "--headless", "--on-copy", "--cwd", (dir / "work").string(), "--settings",
                        (dir / "s.conf").string(), "--script", (dir / "s.txt").string(), "--out", (dir / "out").string()},
                       nullptr, &err),
              0)
        << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(treeOf(dir / "work"), work) << "the program's folder is only read";
    EXPECT_EQ(treeOf(dir / "disk_d"), diskD) << "drive D's folder is only read";
    EXPECT_EQ(dir.read("out/files/current/stari.txt"), "stara\r\n");
    EXPECT_EQ(dir.read("out/files/current/novi.txt"), "prvi red\r\n");
    // Drive E's folder lies inside the program's folder, so it is not copied a second time: what
    // is written to E must appear under current/sub. Drive D lies outside and has a folder of its
    // own, drive-D.
    EXPECT_EQ(dir.read("out/files/current/sub/e.txt"), "treci\r\n") << "drive E is inside the copy of the folder";
    EXPECT_EQ(dir.read("out/files/drive-D/d.txt"), "disk d\r\n");
    EXPECT_EQ(dir.read("out/files/drive-D/zapis.txt"), "drugi\r\n");
    EXPECT_EQ(treeOf(dir / "out" / "files" / "current").at("stari.txt"), work.at("stari.txt")) << "its time is kept";
    const std::string listed = dir.read("out/listed.txt");
    // The row shows the size and date of the original: "stara" and its two line end characters are
    // 7 bytes, and 6 May 2020 is written as 05-06-20. A copy stamped with the time of copying
    // would show another date.
    EXPECT_NE(listed.find("STARI    TXT             7 05-06-20"), std::string::npos) << listed;
    EXPECT_NE(listed.find("NOVI     TXT"), std::string::npos) << listed;
    EXPECT_NE(dir.read("out/results.json").find("\"files/\""), std::string::npos) << dir.read("out/results.json");
    EXPECT_EQ(hiddenFiles(dir / "out"), std::vector<std::string>{}) << "no folder made aside is left";
}

// A printer the settings name is never used on a copy: a file's job goes to its copy (a file
// outside the folders to files/printer/, whose old jobs come along), and a command is not started;
// the lines are in the results' printer.txt as always.
TEST(OnCopy, PrinterFileGoesIntoTheCopyAndAPrinterCommandIsNotStarted) {
    struct Case {
        std::string printer;
        std::string copied;  // where the job goes in the results folder; none for a command
        std::string said;    // standard error
    };
    TempDir dir;
    // The printer command of the last case would create this file by touch, so its absence proves
    // that the command was not run.
    const std::string marker = (dir / "started").string();
    const Case cases[] = {
        {"../tisak.txt", "files/printer/tisak.txt", ""},
        {"tisak.txt", "files/current/tisak.txt", ""},
        {"ispis.pdf", "files/current/ispis.pdf", ""},
        {"| touch " + marker, "",
         "suite: the printer command touch " + marker +
             " is not started on a copy: the lines are in printer.txt of the results\n"},
    };
    for (const Case& c : cases) {
        // The program's folder is built afresh for each case, while the results folder stays, so
        // each run also has to replace the results of the case before it.
        std::filesystem::remove_all(dir / "work");
        std::filesystem::create_directories(dir / "work");
        dir.write("work/stari.txt", "stara\r\n");
        // The same old job lies both inside the program's folder and beside it, so whichever file
        // a case names, the new job must be found after existing text in the copy.
        dir.write("work/tisak.txt", "a job of before\n");
        dir.write("tisak.txt", "a job of before\n");
        dir.write("s.conf", "printer = " + c.printer + "\n");
        dir.write("s.txt", scribePrints("stari.txt"));
        const auto work = treeOf(dir / "work");
        std::string err;
        ASSERT_EQ(runSuite({"scribe", "--headless", "--on-copy", "--cwd", (dir / "work").string(), "--settings",
                            (dir / "s.conf").string(), "--script", (dir / "s.txt").string(), "--out",
                            (dir / "out").string()},
                           nullptr, &err),
                  0)
            << c.printer << ": " << err;
        EXPECT_EQ(err, c.said) << c.printer;
        EXPECT_EQ(treeOf(dir / "work"), work) << c.printer;
        EXPECT_EQ(dir.read("tisak.txt"), "a job of before\n") << c.printer;
        EXPECT_EQ(dir.read("out/printer.txt"), "stara\n") << c.printer;
        EXPECT_FALSE(std::filesystem::exists(marker)) << c.printer;
        // The command's row names no copied file, so the checks of the job end here for it.
        if (c.copied.empty()) continue;
        const std::string job = dir.read("out/" + c.copied);
        if (c.copied.ends_with(".pdf")) {
            EXPECT_EQ(job.substr(0, 5), "%PDF-") << c.copied;
        } else {
            // The copy must begin with the old job, then a header line, and end with the new
            // lines. The originals were compared above and must still hold the old job alone.
            EXPECT_EQ(job.rfind("a job of before\n=== Print job ", 0), 0u) << job;
            EXPECT_TRUE(job.ends_with(" ===\nstara\n")) << job;
        }
    }
}

// What the copy leaves out is said and the run goes on: a link that leads out of the folder, one
// to nothing, one to a folder that holds it, a pipe, and the results folder inside the program's
// folder (of an earlier run); a link that stays inside is copied as what it points to.
TEST(OnCopy, LinksThatLeadOutOfTheFolderAreLeftOutAndSaid) {
    TempDir dir;
    std::filesystem::create_directories(dir / "work" / "sub");
    std::filesystem::create_directories(dir / "elsewhere");
    dir.write("elsewhere/secret.txt", "not the program's");
    dir.write("work/stari.txt", "stara\r\n");
    std::filesystem::create_symlink("../elsewhere/secret.txt", dir / "work" / "out-file");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "work" / "out-folder");
    std::filesystem::create_symlink("stari.txt", dir / "work" / "in-file");
    // Link targets count from the folder the link is in. This one climbs out of sub but lands on
    // work/stari.txt, still inside the copied folder, so it is kept, while ../elsewhere from work
    // itself leads out.
    std::filesystem::create_symlink("../stari.txt", dir / "work" / "sub" / "up-file");
    // This link points from sub back to work, which holds sub. Following it would go down through
    // sub/loop/sub/loop without end.
    std::filesystem::create_symlink("..", dir / "work" / "sub" / "loop");
    std::filesystem::create_symlink("nothing", dir / "work" / "dangling");
    mkfifo((dir / "work" / "pipe").c_str(), 0600);
    // The results folder lies inside the folder being copied. Copying it would put the copy into
    // itself, so it is left out like the links, and its line is expected in the message too.
    std::filesystem::create_directories(dir / "work" / "out");
    std::string err;
    ASSERT_EQ(runSuite({"demo", "--headless", "--on-copy", "--max-seconds", "1", "--cwd", (dir / "work").string(),
                        "--out", (dir / "work" / "out").string()},
                       nullptr, &err),
              0)
        << err;
    const std::string folder = (dir / "work").string();
    // The lines come in path order, one for each thing left out. The two links that stay inside
    // are not mentioned, since they are copied.
    EXPECT_EQ(err, "suite: the copy leaves out " + folder + "/dangling: a link to nothing\n"
                   "suite: the copy leaves out " + folder + "/out: the results folder\n"
                   "suite: the copy leaves out " + folder + "/out-file: a link that leads out of the folder\n"
                   "suite: the copy leaves out " + folder + "/out-folder: a link that leads out of the folder\n"
                   "suite: the copy leaves out " + folder +
                   "/pipe: neither a file nor a folder (a pipe, a device or a socket)\n"
                   "suite: the copy leaves out " + folder + "/sub/loop: a link to a folder that holds it\n");
    std::vector<std::string> copied;
    // The modification time is cut off at its " @" mark, so just names and contents are compared.
    // Links that were copied as links would show here as an arrow and a target; the expected list
    // has the bytes of stari.txt instead.
    for (const auto& [name, what] : treeOf(dir / "work" / "out" / "files"))
        copied.push_back(name + ": " + what.substr(0, what.find(" @")));
    EXPECT_EQ(copied, (std::vector<std::string>{"current: folder", "current/in-file: stara\r\n",
                                                "current/stari.txt: stara\r\n", "current/sub: folder",
                                                "current/sub/up-file: stara\r\n"}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "work" / "out-file")) << "the folder keeps its links";
}

// A copy that would be too large, or the results folder holding the program's folder, is refused
// with exit status 2 before the program starts, and nothing is written.
TEST(OnCopy, CopyTooLargeOrInTheResultsFolderIsRefusedBeforeTheProgramStarts) {
    TempDir dir;
    std::filesystem::create_directories(dir / "large");
    dir.write("large/huge.dat", "");
    // 300u << 20 is 314,572,800 bytes, above the limit of 256 MiB, which is 268,435,456.
    std::filesystem::resize_file(dir / "large" / "huge.dat", 300u << 20);  // sparse: no disk used
    std::filesystem::create_directories(dir / "many");
    // Counting from 0 to 10000 inclusive makes 10001 empty files, one more than the limit. Each
    // stream is a temporary, so its file is closed again before the next is made.
    for (int i = 0; i <= 10000; ++i) std::ofstream(dir / "many" / ("f" + std::to_string(i)));
    std::filesystem::create_directories(dir / "results" / "work");
    const auto results = treeOf(dir / "results");
    const struct {
        std::string folder, out, said;
    } cases[] = {
        {"large", "out",
         "the program's folder " + (dir / "large").string() +
             " holds more than 256 MiB, and a run on a copy copies at most that much"},
        {"many", "out",
         "the program's folder " + (dir / "many").string() +
             " holds more than 10000 files and folders, and a run on a copy copies at most that many"},
        {"results/work", "results",
         "the program's folder " + (dir / "results" / "work").string() + " lies in the results folder " +
             (dir / "results").string() + "; give the results another folder"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(runSuite({"demo", "--headless", "--on-copy", "--cwd", (dir / c.folder).string(), "--out",
                            (dir / c.out).string()},
                           nullptr, &err),
                  2)
            << c.folder;
        EXPECT_EQ(err, "suite: no copy: " + c.said + "\n");
    }
    // The first two cases name out, which must not exist afterwards. The third names a results
    // folder that was there before, so its tree is compared with the one recorded before the runs.
    EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "a refused run writes nothing";
    EXPECT_EQ(treeOf(dir / "results"), results);
}

// The copy is one of the run's results: the next run on a copy into the folder makes its own in
// place of the one the list names, a run that is not on a copy removes it, and a files/ that no
// list names is never touched.
TEST(OnCopy, NextRunIntoTheResultsFolderReplacesTheCopyTheListNames) {
    TempDir dir;
    std::filesystem::create_directories(dir / "work");
    dir.write("work/stari.txt", "stara\r\n");
    dir.write("write.txt", scribeWrites("novi.txt", "prvi red") + "type k\n");
    dir.write("read.txt", "type i\nkey space\nline c\nline\nwait prit. neki taster\nsnap listed\ntype x\ntype k\n");
    // The list stops at --script on purpose: the script's path is added for each run, so the same
    // arguments serve for writing and for reading.
    const std::vector<std::string> onCopy = {"scribe", "--headless", "--on-copy", "--cwd", (dir / "work").string(),
                                             "--out", (dir / "out").string(), "--script"};
    // The arguments are taken by value, so adding the script does not change onCopy for the next
    // run. The helper expects an empty standard error, which is why the refused run at the end
    // calls runSuite itself.
    auto run = [&](std::vector<std::string> args, const std::string& script) {
        args.push_back((dir / script).string());
        std::string err;
        int status = runSuite(args, nullptr, &err);
        EXPECT_EQ(err, "") << script;
        return status;
    };
    ASSERT_EQ(run(onCopy, "write.txt"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "files" / "current" / "novi.txt"));
    std::filesystem::create_directories(dir / "out" / "mine");
    dir.write("out/mine/notes.txt", "a person's own");

    // The first run wrote novi.txt into its copy alone, so the program's folder still lacks it. If
    // the old copy were used again instead of being replaced, NOVI would appear in this listing.
    ASSERT_EQ(run(onCopy, "read.txt"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "files" / "current" / "novi.txt")) << "a fresh copy of the folder";
    EXPECT_EQ(dir.read("out/listed.txt").find("NOVI"), std::string::npos) << dir.read("out/listed.txt");
    EXPECT_NE(dir.read("out/listed.txt").find("STARI    TXT"), std::string::npos) << dir.read("out/listed.txt");

    ASSERT_EQ(run({"scribe", "--headless", "--cwd", (dir / "work").string(), "--out", (dir / "out").string(), "--script"},
                  "read.txt"),
              0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "files")) << "a run not on a copy removes the copy the list names";
    EXPECT_EQ(dir.read("out/mine/notes.txt"), "a person's own");

    // The run before was not on a copy, so its list names no files/ folder. One made by hand now
    // belongs to somebody else, and the run must refuse with status 2 rather than replace it.
    std::filesystem::create_directories(dir / "out" / "files");
    dir.write("out/files/own.txt", "no list names it");
    std::vector<std::string> args = onCopy;
    args.push_back((dir / "read.txt").string());
    std::string err;
    EXPECT_EQ(runSuite(args, nullptr, &err), 2);
    EXPECT_EQ(err, "suite: no copy: the results folder already holds " + (dir / "out" / "files").string() +
                       ", which no run's list names; give the results another folder\n");
    EXPECT_EQ(dir.read("out/files/own.txt"), "no list names it");
}

// On a copy the documents folder's Suite is only read: neither made nor given the samples.
TEST(OnCopy, DocumentsFolderIsReadAsItIs) {
    TempDir dir;
    const Environment environment{{"XDG_DOCUMENTS_DIR", (dir / "docs").string()}, {"HOME", dir.path().string()}};
    const std::vector<std::string> args = {"--documents", "demo", "--headless", "--on-copy", "--max-seconds", "1", "--out",
                                           (dir / "out").string()};
    std::string err;
    // On a copy the missing Suite folder is an error, unlike a plain run with --documents, which
    // makes it and puts the samples in.
    EXPECT_EQ(runSuite(args, nullptr, &err, nullptr, environment), 2);
    EXPECT_EQ(err, "suite: no copy: the folder " + (dir / "docs" / "Suite").string() + " does not exist yet\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "docs"));
    std::filesystem::create_directories(dir / "docs" / "Suite");
    dir.write("docs/Suite/moje.txt", "moje");
    EXPECT_EQ(runSuite(args, nullptr, &err, nullptr, environment), 0) << err;
    EXPECT_EQ(err, "");
    std::vector<std::string> names;
    // Just the names are gathered, in the map's sorted order. A sample copied into the folder
    // would add a name and fail the comparison.
    for (const auto& [name, what] : treeOf(dir / "docs")) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Suite", "Suite/moje.txt"})) << "no sample is copied in";
    EXPECT_EQ(dir.read("out/files/current/moje.txt"), "moje");
}

// The launcher's programs print as one run alone does: into the results, not into the folder.
TEST(SuiteCommand, LaunchersProgramsPrintIntoTheResults) {
    TempDir dir;
    // The first two steps start a program from the launcher's list, the lines in the middle answer
    // it, and the wait for SUITE makes sure that the launcher is back before Esc ends it.
    dir.write("s.txt", "type c\nkey enter\nwait printeru\nline d\nwait nove kombinacije\nline n\nwait SUITE\nkey esc\n");
    std::string err;
    ASSERT_EQ(runSuite({"--headless", "--script", (dir / "s.txt").string(), "--out", (dir / "out").string(), "--cwd",
                        dir.path().string()},
                       nullptr, &err),
              0)
        << err;
    // The current folder of the run is the temporary folder itself, so a job printed there would
    // appear as this file. The job has to be in the results folder instead.
    EXPECT_FALSE(std::filesystem::exists(dir / "printer.txt"));
    EXPECT_NE(dir.read("out/printer.txt").find("Kombinacija broj: 8"), std::string::npos) << dir.read("out/printer.txt");
}

}  // namespace
