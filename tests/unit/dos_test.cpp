// DIR and FIND run in-process: the command-line parser, DOS name patterns, the listings a person
// sees on the screen, the /p pause, and command lines that a shell would have run.
#include <sys/time.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "platform/files/dos.h"
#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- The command line

struct ParseCase {
    // Handed to the parser as it stands, so leading blanks, glued switches and stray quotes all
    // count.
    const char* line;
    // Expected in upper case whatever the line holds, without folder or extension: c:\dos\find.exe
    // gives FIND. A blank line gives an empty name.
    const char* command;
    std::vector<std::string> words;  // "/x" for a switch, "\"x\"" for a quoted word
};

class CommandLines : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLines, SplitIntoCommandAndWords) {
    CommandLine parsed = parseCommandLine(GetParam().line);
    EXPECT_EQ(parsed.command, GetParam().command);
    std::vector<std::string> words;
    // Flattening puts the kind and the text of a word into one string, so a wrong flag fails the
    // comparison just as a wrong text would. The parser's text holds neither the slash nor the
    // outer quotes, which is why they are put back here.
    for (const auto& w : parsed.words)
        words.push_back(w.isSwitch ? "/" + w.text : w.quoted ? "\"" + w.text + "\"" : w.text);
    EXPECT_EQ(words, GetParam().words) << "line: " << GetParam().line;
}

// A slash starts a switch even with no blank before it, so c:\tekst/p/w is a name and two
// switches, and the switch letter keeps its case. A quote inside a bare word is part of the name,
// as in a"b.txt. Inside quotes a doubled quote stands for one, so "je ""da"" rekao" holds je "da"
// rekao, while "" alone is an empty word that still takes its place in the list. A quote also ends
// the command name, so find"x"y needs no blanks.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLines,
    ::testing::Values(ParseCase{" dir c:\\tekst /p ", "DIR", {"c:\\tekst", "/p"}},
                      ParseCase{"dir music?", "DIR", {"music?"}},
                      ParseCase{"DiR/p", "DIR", {"/p"}},
                      ParseCase{"dir c:\\tekst/p/w", "DIR", {"c:\\tekst", "/p", "/w"}},
                      ParseCase{"find \"jabuka\"c:\\tekst\\b.txt", "FIND", {"\"jabuka\"", "c:\\tekst\\b.txt"}},
                      ParseCase{"find \"je \"\"da\"\" rekao\" b.txt", "FIND", {"\"je \"da\" rekao\"", "b.txt"}},
                      ParseCase{"find /v /C \"\" a b", "FIND", {"/v", "/C", "\"\"", "a", "b"}},
                      ParseCase{"c:\\dos\\find.exe \"x\" y", "FIND", {"\"x\"", "y"}},
                      ParseCase{"find \"a;b|c&d`e`$(f)\" g;h|i&j", "FIND", {"\"a;b|c&d`e`$(f)\"", "g;h|i&j"}},
                      ParseCase{"find \"x\" a\"b.txt", "FIND", {"\"x\"", "a\"b.txt"}},
                      ParseCase{"   ", "", {}},
                      ParseCase{"find\"x\"y", "FIND", {"\"x\"", "y"}}));

// The parser returns a result for such a line too and only raises the flag. FIND answers it with
// its parameter format message.
TEST(CommandLine, QuoteWithoutItsEndIsMarked) {
    EXPECT_TRUE(parseCommandLine("find \"abc b.txt").unterminatedQuote);
    EXPECT_FALSE(parseCommandLine("find \"abc\" b.txt").unterminatedQuote);
}

// ---------------------------------------------------------------- Name patterns

struct PatternCase {
    const char* pattern;
    const char* name;
    bool matches;
};

class Patterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(Patterns, FollowDosRules) {
    EXPECT_EQ(matchesDosPattern(GetParam().pattern, GetParam().name), GetParam().matches)
        << GetParam().pattern << " against " << GetParam().name;
}

// A question mark at the end of the name part may stand for nothing, so music?.* takes both music
// and music1, but in the middle it needs a character, so a?c.* refuses ac. Every name fits *.*,
// with or without a dot. A pattern without an extension refuses names that have one: music? does
// not take music1.txt here, although the command "dir music?" lists that file. The last case needs
// case folding beyond ASCII, where capital and small letter are not a fixed distance apart.
INSTANTIATE_TEST_SUITE_P(
    Names, Patterns,
    ::testing::Values(PatternCase{"music?.*", "music", true}, PatternCase{"music?.*", "MUSIC1", true},
                      PatternCase{"music?.*", "music1.txt", true}, PatternCase{"music?.*", "music12", false},
                      PatternCase{"music?.*", "musi", false}, PatternCase{"music?", "music1.txt", false},
                      PatternCase{"*.txt", "A.TXT", true}, PatternCase{"*.txt", "a.txt.bak", false},
                      PatternCase{"*.txt", "atxt", false}, PatternCase{"*.*", "bez", true},
                      PatternCase{"a?c.*", "abc", true}, PatternCase{"a?c.*", "ac", false},
                      PatternCase{"a*z.txt", "abc.txt", true}, PatternCase{"brojevi.txt", "BROJEVI.TXT", true},
                      PatternCase{"*.t?", "a.t", true}, PatternCase{"*.t?", "a.txt", false},
                      PatternCase{"\xAC" "OLI\x8F.*", "\x9F" "oli\x86.txt", true}));  // ČOLIĆ.* and čolić.txt

// Groups are counted from the right, so the first may be short and no comma stands before it:
// 12345678 starts with 12.
TEST(GroupedNumber, PutsCommasBetweenThousands) {
    EXPECT_EQ(groupedNumber(0), "0");
    EXPECT_EQ(groupedNumber(999), "999");
    EXPECT_EQ(groupedNumber(1234), "1,234");
    EXPECT_EQ(groupedNumber(12345678), "12,345,678");
}

// ---------------------------------------------------------------- Running the commands

std::string gCommand;

// The program gets nothing but the console, so its command line comes through gCommand. The word
// printed afterwards shows that control came back from the command and on which row its output
// ended.
void runCommandProgram(Console& con) {
    con.runCommand(gCommand);
    con.print("gotovo");
}

// The global must be set before the run is built, and each call overwrites it, so two runs must
// not overlap. Without keys the program gets no input, which suits commands that never wait.
ProgramRun runIn(const TempDir& dir, const std::string& command, const std::string& keys = "") {
    gCommand = command;
    HeadlessOptions options;
    // The temporary folder plays the root of drive C, so a file written to it is listed under C:\.
    options.cwd = dir.path();
    return ProgramRun(runCommandProgram, keys, options);
}

// Screen rows count from 1 but the vector from 0, so r[4] is the fifth row. An empty snap name
// reads the screen as the run left it, any other name a screen saved by the key script.
std::vector<std::string> rows(const ProgramRun& run, const std::string& snap = "") {
    std::vector<std::string> out;
    for (int row = 1; row <= 25; ++row) out.push_back(snap.empty() ? run.row(row) : run.row(snap, row));
    return out;
}

// Gives a row counted from 1, which leaves 0 free to mean that the text is nowhere on the screen.
// Tests compare with 0 to prove that a name is absent.
int rowOf(const std::vector<std::string>& rows, std::string_view text) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
    return 0;
}

void setModified(const fs::path& file, int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime find out whether summer time held on that date. A fixed 0 could
    // move a May time by an hour where summer time is kept, and the listing would not show 6:22a.
    t.tm_isdst = -1;
    // The first entry is the access time and the second the modification time, which is the one
    // the listing shows.
    timeval times[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
    ::utimes(file.c_str(), times);
}

TEST(Dir, ListsTheNamesThatMatchWithDosRules) {
    TempDir dir;
    dir.write("music", "12345");
    dir.write("music1", "abc");
    // Long enough to need a thousands comma in the size column.
    dir.write("music1.txt", std::string(1234, 'x'));
    dir.write("music12", "no");
    dir.write("musicx.dat", "");
    dir.write("other.txt", "no");
    // This folder fits the pattern and counts as one of the five files, but adds no bytes: 5 + 3 +
    // 1234 + 0 = 1,242.
    fs::create_directory(dir / "music2");
    fs::create_directory(dir / "muzika");
    setModified(dir / "music1.txt", 1994, 5, 31, 6, 22);
    setModified(dir / "music", 1997, 2, 25, 17, 45);

    ProgramRun run = runIn(dir, "dir music?");
    auto r = rows(run);
    EXPECT_EQ(r[0], "");
    EXPECT_EQ(r[1], " Volume in drive C has no label");
    EXPECT_EQ(r[2], " Directory of C:\\");
    EXPECT_EQ(r[3], "");
    EXPECT_EQ(r[4], "MUSIC                    5 02-25-97   5:45p");
    // The file keeps the time of its creation, which differs at each run, so only the name and
    // size columns are compared.
    EXPECT_EQ(r[5].substr(0, 26), "MUSIC1                   3");
    EXPECT_EQ(r[6], "MUSIC1   TXT         1,234 05-31-94   6:22a");
    EXPECT_EQ(r[7].substr(0, 26), "MUSIC2       <DIR>        ");
    EXPECT_TRUE(std::regex_match(r[7].substr(26), std::regex(" \\d\\d-\\d\\d-\\d\\d  [ 1]\\d:\\d\\d[ap]"))) << r[7];
    EXPECT_EQ(r[8].substr(0, 26), "MUSICX   DAT             0");
    EXPECT_EQ(r[9], "        5 file(s)          1,242 bytes");
    EXPECT_TRUE(std::regex_match(r[10], std::regex(" +[0-9,]+ bytes free"))) << r[10];
    EXPECT_EQ(r[11], "gotovo") << "the program goes on when the command is done";
    EXPECT_EQ(rowOf(r, "MUSIC12"), 0);
    EXPECT_EQ(rowOf(r, "OTHER"), 0);
    EXPECT_EQ(rowOf(r, "MUZIKA"), 0);
    // The trailing dot asks for an empty extension, so MUSIC1.TXT and MUSICX.DAT drop out. MUSIC,
    // MUSIC1 and the folder MUSIC2 remain, with 5 + 3 = 8 bytes.
    auto bare = rows(runIn(dir, "dir music?."));
    EXPECT_EQ(bare[6].substr(0, 12), "MUSIC2      ") << "\"NAME.\" matches names without an extension only";
    EXPECT_EQ(bare[7], "        3 file(s)              8 bytes");
    // The harness logs each command as a shell event. This is the log of the first run alone,
    // hence one event.
    ASSERT_EQ(run.events("shell").size(), 1u);
    EXPECT_NE(run.events("shell")[0].find("\"cmd\":\"dir music?\""), std::string::npos);
}

TEST(Dir, FolderIsListedWholeWithItsDotEntriesAndFoundWithoutRegardToCase) {
    TempDir dir;
    fs::create_directories(dir / "Tekst" / "stara");
    dir.write("Tekst/brojevi.txt", "1\r\n");
    dir.write("Tekst/.skriveno", "host's own");
    auto r = rows(runIn(dir, " dir c:\\TEKST /p "));
    EXPECT_EQ(r[2], " Directory of C:\\TEKST");
    EXPECT_EQ(r[4].substr(0, 26), ".            <DIR>        ");
    EXPECT_EQ(r[5].substr(0, 26), "..           <DIR>        ");
    EXPECT_EQ(r[6].substr(0, 26), "BROJEVI  TXT             3");
    EXPECT_EQ(r[7].substr(0, 26), "STARA        <DIR>        ");
    // The two dot entries count as files: with BROJEVI.TXT and STARA they make four. The three
    // bytes are the digit, the carriage return and the line feed.
    EXPECT_EQ(r[8], "        4 file(s)              3 bytes");
    EXPECT_EQ(rowOf(r, "SKRIVENO"), 0) << "the host's hidden files are not DOS files";
}

TEST(Dir, NothingToListSaysFileNotFound) {
    TempDir dir;
    dir.write("a.txt", "");
    // A pattern that fits nothing, a folder that is missing and a plain name that is missing all
    // end alike. The message comes below the four heading rows, so it stands at r[4].
    for (const char* command : {"dir music?", "dir c:\\nema\\*.*", "dir nema.txt"}) {
        auto r = rows(runIn(dir, command));
        EXPECT_EQ(r[4], "File not found") << command;
        EXPECT_EQ(r[5], "gotovo") << command;
    }
    // Errors in the command line itself are found before the heading is printed, so their message
    // is on the first row. The offending word is shown in upper case.
    auto bad = rows(runIn(dir, "dir :\\"));
    EXPECT_EQ(bad[0], "Invalid drive");
    EXPECT_EQ(rows(runIn(dir, "dir /x"))[0], "Invalid switch - /X");
    EXPECT_EQ(rows(runIn(dir, "dir a b"))[0], "Too many parameters - B");
}

// DOS has files and folders only: a FIFO, a device and a dangling link are not listed, and nothing
// is opened to look at them. /w lists the names five to a line, folders in brackets.
TEST(Dir, ListsOnlyFilesAndFoldersWideWithW) {
    TempDir dir;
    dir.write("a.txt", "12345");
    fs::create_directory(dir / "mapa");
    // Opening a FIFO for reading blocks until a writer comes, so a listing that opened its entries
    // could hang here.
    ASSERT_EQ(::mkfifo((dir / "cijev").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "nula");
    fs::create_symlink(dir / "nema", dir / "slomljen");
    auto r = rows(runIn(dir, "dir"));
    EXPECT_EQ(rowOf(r, "CIJEV"), 0);
    EXPECT_EQ(rowOf(r, "NULA"), 0);
    EXPECT_EQ(rowOf(r, "SLOMLJEN"), 0);
    EXPECT_NE(rowOf(r, "A        TXT"), 0);
    EXPECT_NE(rowOf(r, "2 file(s)"), 0);

    auto wide = rows(runIn(dir, "dir /W"));
    // Each name is padded to 15 columns, so five of them take 75 of the 80 on a line. Wide names
    // join the extension with a dot instead of using two columns.
    EXPECT_EQ(wide[4], "A.TXT          [MAPA]");
    EXPECT_EQ(wide[5], "        2 file(s)              5 bytes");
}

TEST(Dir, PauseWaitsForAKeyAfterEveryScreenful) {
    TempDir dir;
    fs::create_directory(dir / "mnogo");
    // Counting from 100 gives every name three digits, so name order and number order agree and
    // the last name on a screen can be worked out.
    for (int i = 100; i < 160; ++i) dir.write("mnogo/d" + std::to_string(i) + ".txt", "x");
    // The sleep before the first snapshot gives a listing that did not wait time to run on and be
    // caught. Two keys are enough for the 62 entries, as the third screen holds the rest and the
    // total.
    ProgramRun run = runIn(dir, "dir c:\\mnogo /p",
                           script({"wait Press any key", "sleep 5", "snap first", "type x", "sleep 1",
                                   "snap second", "type x", "wait gotovo"}));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    auto first = rows(run, "first");
    EXPECT_EQ(first[24], "Press any key to continue . . .") << "the prompt stands on the bottom row";
    // Four heading rows, two dot entries and 18 files, D100 to D117, fill the 24 rows above the
    // prompt.
    EXPECT_EQ(first[23].substr(0, 12), "D117     TXT") << "24 lines went by before it";
    EXPECT_EQ(rowOf(first, "file(s)"), 0) << "the listing waits for the key";

    auto second = rows(run, "second");
    EXPECT_EQ(second[24], "Press any key to continue . . .");
    EXPECT_NE(rowOf(second, "(continuing C:\\MNOGO)"), 0);
    EXPECT_EQ(rowOf(second, "file(s)"), 0);

    auto last = rows(run);
    EXPECT_NE(rowOf(last, "62 file(s)"), 0);
    EXPECT_NE(rowOf(last, "gotovo"), 0);
}

TEST(Dir, WithoutPauseNoKeyIsNeeded) {
    TempDir dir;
    for (int i = 100; i < 160; ++i) dir.write("d" + std::to_string(i) + ".txt", "x");
    ProgramRun run = runIn(dir, "dir");
    EXPECT_EQ(run.how(), RunOutcome::ended);
    // The line end after the last word scrolls the screen once more, so the word is on row 24 and
    // the bottom row is blank.
    EXPECT_EQ(run.row(24), "gotovo");
}

TEST(Find, ShowsTheLinesThatHoldTheTextCaseSensitively) {
    TempDir dir;
    // Line ends are mixed on purpose: two lines end in CR LF, one in a bare LF and the last in
    // nothing. No CR may show up in the output.
    dir.write("b.txt", "jabuka\r\nJabuka velika\r\nkruska i jabuka\nsljiva");
    auto r = rows(runIn(dir, "find \"jabuka\"b.txt"));
    EXPECT_EQ(r[0], "");
    EXPECT_EQ(r[1], "---------- B.TXT");
    EXPECT_EQ(r[2], "jabuka");
    EXPECT_EQ(r[3], "kruska i jabuka");
    EXPECT_EQ(r[4], "gotovo");

    auto none = rows(runIn(dir, "find \"tresnja\" b.txt"));
    EXPECT_EQ(none[1], "---------- B.TXT");
    EXPECT_EQ(none[2], "gotovo");

    // The error line replaces the blank row and the file heading, so it stands on the first row.
    auto missing = rows(runIn(dir, "find \"jabuka\"c:\\tekst\\nema.txt"));
    EXPECT_EQ(missing[0], "File not found - C:\\TEKST\\NEMA.TXT");
    EXPECT_EQ(missing[1], "gotovo") << "FIND returns after its error line";
}

TEST(Find, SwitchesAndMalformedLines) {
    TempDir dir;
    dir.write("b.txt", "jabuka\r\nJabuka velika\r\nsljiva\r\n");
    EXPECT_EQ(rows(runIn(dir, "find /i /n \"JABUKA\" b.txt"))[3], "[2]Jabuka velika");
    // Lines are counted, not occurrences: jabuka holds two a's but adds one. The count shares the
    // row of the file heading.
    EXPECT_EQ(rows(runIn(dir, "find /c \"a\" b.txt"))[1], "---------- B.TXT: 3");
    // The search stays case sensitive, so "Jabuka velika" also lacks the text and takes r[2],
    // ahead of sljiva.
    EXPECT_EQ(rows(runIn(dir, "find /v \"jabuka\" b.txt"))[3], "sljiva");
    // The text must be in quotes, and a file name must follow it. A bare word, a missing name and
    // an unclosed quote give the same message.
    EXPECT_EQ(rows(runIn(dir, "find jabuka b.txt"))[0], "FIND: Parameter format not correct");
    EXPECT_EQ(rows(runIn(dir, "find \"jabuka\""))[0], "FIND: Parameter format not correct");
    EXPECT_EQ(rows(runIn(dir, "find \"jabuka b.txt"))[0], "FIND: Parameter format not correct");
    EXPECT_EQ(rows(runIn(dir, "find /q \"a\" b.txt"))[0], "FIND: Invalid switch");
}

TEST(Commands, OthersAreBadCommandsAndAnEmptyLineDoesNothing) {
    TempDir dir;
    EXPECT_EQ(rows(runIn(dir, "copy a b"))[0], "Bad command or file name");
    EXPECT_EQ(rows(runIn(dir, "\"dir\""))[0], "Bad command or file name");
    EXPECT_EQ(rows(runIn(dir, "   "))[0], "gotovo");
}

// A shell would run what these lines hold; here they are only texts and names.
TEST(Commands, ShellSignsAreSearchedForAndOpenedAsNamesNeverRun) {
    TempDir dir;
    // The name has no blank, slash or quote, so the parser keeps it as one word. In a shell,
    // ${IFS} would expand to a blank and make the touch commands complete.
    const std::string name = "s;touch${IFS}pwned;$(touch${IFS}pwned2)&`touch${IFS}pwned3`|x.txt";
    dir.write(name, "pokreni $(touch pwned) i `touch pwned2`; touch pwned3 | tee pwned4 & \"navodnik\"\r\nmirno\r\n");
    dir.write("a\"b.txt", "\"navodnik\"\r\n");

    auto r = rows(runIn(dir, "find \"$(touch pwned)\" " + name));
    EXPECT_EQ(r[1], "---------- S;TOUCH${IFS}PWNED;$(TOUCH${IFS}PWNED2)&`TOUCH${IFS}PWNED3`|X.TXT");
    EXPECT_EQ(r[2], "pokreni $(touch pwned) i `touch pwned2`; touch pwned3 | tee pwned4 & \"navodnik\"");
    EXPECT_EQ(r[3], "gotovo");

    auto backquotes = rows(runIn(dir, "find \"`touch pwned2`; touch pwned3 | tee pwned4 &\"" + name));
    EXPECT_EQ(backquotes[2].rfind("pokreni", 0), 0u);

    // The outer quotes bound the text and each doubled quote inside gives one, so the search is
    // for "navodnik" with its quotes.
    auto quote = rows(runIn(dir, "find \"\"\"navodnik\"\"\" a\"b.txt"));
    EXPECT_EQ(quote[1], "---------- A\"B.TXT");
    EXPECT_EQ(quote[2], "\"navodnik\"");

    EXPECT_EQ(rows(runIn(dir, "touch pwned; dir & touch pwned2"))[0], "Bad command or file name");
    EXPECT_EQ(rows(runIn(dir, "dir $(touch${IFS}pwned)"))[4], "File not found");
    // The blank ends the first file name, so the semicolon stays part of it and pwned is merely a
    // second name.
    EXPECT_EQ(rows(runIn(dir, "find \"x\" nema;touch pwned"))[0], "File not found - NEMA;TOUCH");

    for (const char* made : {"pwned", "pwned2", "pwned3", "pwned4"}) {
        EXPECT_FALSE(fs::exists(dir / made)) << made;
        // A relative path checks the working directory of the test process too, where a command
        // started by the host could have left its file.
        EXPECT_FALSE(fs::exists(made)) << made;
    }
}

}  // namespace
