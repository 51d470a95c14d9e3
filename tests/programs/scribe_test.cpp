// scribe end to end: the drawn menu and its key disc, writing and appending, reading with and
// without the printer copy and the letter conversion, FIND and DIR through the run time.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include <string>
#include <vector>

#include "tests/harness/harness.h"

// Plays typed keys and answers to scribe in a temporary folder and checks what it left behind:
// screen snapshots, files, printer lines, tones and logged shell commands. A script follows the
// program's own order: a menu key, a space for the space wait, the answers, a key for the closing
// wait, and at last k to end the program. Steps that wait for a text or sleep place the snapshots,
// since the screen is cleared on ending. Most tests first check how the run ended, because a
// stalled script would make the later comparisons meaningless. Two process-wide or real-time
// matters, the file-size limit and hanging files, get a child process and a steady clock.
void scribe(Console& con);

namespace {

// Code page 852 bytes of a UTF-8 text, for comparing file contents.
std::string cp(std::string_view utf8) { return cp852::fromUtf8(utf8); }

// File names in the scripts are bare, such as novi.txt, so the working folder is what makes them
// land in the test's own folder.
HeadlessOptions in(const TempDir& dir) {
    HeadlessOptions options;
    options.cwd = dir.path();
    return options;
}

// Takes a braced list of steps; a test that builds its steps at run time joins them itself and
// makes the ProgramRun directly.
ProgramRun run(const TempDir& dir, std::initializer_list<std::string_view> steps) {
    return ProgramRun(scribe, script(steps), in(dir));
}

// The command line of each shell event, its JSON escapes undone.
std::vector<std::string> commandLines(const ProgramRun& r) {
    std::vector<std::string> lines;
    for (const std::string& event : r.events("shell")) {
        // The 7 is the length of "cmd":" with its quotes, so start is the first character of the
        // value. The end is the last quote and brace, which requires cmd to be the event's last
        // field.
        auto start = event.find("\"cmd\":\"") + 7;
        auto end = event.rfind("\"}");
        std::string line;
        for (std::size_t i = start; i < end; ++i) {
            // A backslash is dropped and the character after it taken as it is, which undoes \"
            // and \\: the logged c:\\tekst becomes c:\tekst. Named escapes such as \n are not
            // translated.
            if (event[i] == '\\') ++i;
            line += event[i];
        }
        lines.push_back(line);
    }
    return lines;
}

// ---------------------------------------------------------------- The menu

TEST(ScribeMenu, DrawsFrameBoxesTextsAndCaronsWhereTheyBelong) {
    TempDir dir;
    // The menu has to be snapped before k, because ending clears the screen.
    ProgramRun r = run(dir, {"wait Kraj rada", "snap menu", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    const std::string menu = "menu";
    // A caron touches its letter's cell, so that one cell no longer reads back as a plain glyph.
    EXPECT_EQ(r.text(menu, 5, 14, 24), " PISANJE, DOPISIVANJE I ");
    // The gaps between the pieces are the cells with a caron: 24 characters from column 14 end at
    // 37, so column 38 is skipped here. In the same way rows 10 and 11 leave out columns 23 and
    // 32.
    EXPECT_EQ(r.text(menu, 5, 39, 28), "ITANJE TEKSTUALNIH DATOTEKA ");
    EXPECT_EQ(r.text(menu, 9, 13, 55), " Pisanje u novu ili dopisivanje u staru datoteku - (D) ");
    EXPECT_EQ(r.text(menu, 10, 24, 33), "itanje tekstualnih datoteka - (C)");
    EXPECT_EQ(r.text(menu, 11, 26, 6), "Pretra");
    EXPECT_EQ(r.text(menu, 11, 33, 21), "ivanje podataka - (P)");
    EXPECT_EQ(r.text(menu, 12, 31, 15), "Kraj rada - (K)");
    EXPECT_EQ(r.text(menu, 13, 22, 34), "Ispis datoteka u direktoriju - (I)");
    EXPECT_EQ(r.text(menu, 26, 24, 33), "Zbirka Suite za racunala  c  2026");

    // One pixel and the colour number it must have; what only names the spot in a failure message.
    struct Probe {
        int x, y, color;
        const char* what;
    };
    // Cells are 8 by 16 pixels, so the caron probe at (300, 65) lies in row 5, column 38, one of
    // the cells skipped above. The last three probes fit a centre at (315, 295): they lie 40, 30
    // and 15 pixels from it, on the ring, in the gap and in the disc. The spot (552, 88) tells the
    // painting order, as the shadow painted last would give 5 there.
    const Probe probes[] = {
        {0, 0, 3, "flood fill of the outer edge"},
        {639, 479, 3, "flood fill of the outer edge"},
        {1, 240, 3, "frame outline"},
        {10, 10, 1, "background box"},
        {66, 46, 5, "title shadow"},
        {300, 55, 6, "title box"},
        {552, 88, 6, "title box over its shadow"},
        {300, 70, 0, "the title's cells, painted in the text background"},
        {90, 195, 5, "box behind the menu lines"},
        {170, 392, 0, "credit plate"},
        {165, 400, 5, "inner plate outline"},
        {162, 400, 5, "outer plate outline"},
        {163, 400, 1, "gap between the plate outlines"},
        {300, 65, 5, "caron over the C of CITANJE"},
        {179, 144, 5, "caron over the C of Citanje"},
        {251, 162, 5, "caron over the z of Pretrazivanje"},
        {355, 295, 10, "green ring, radius 40"},
        {345, 295, 1, "between ring and disc"},
        {300, 295, 0, "black disc, radius 20"},
    };
    for (const Probe& p : probes) EXPECT_EQ(r.pixel(menu, p.x, p.y), p.color) << p.what << " at " << p.x << "," << p.y;
    // The stroke and the ring of the credit line are drawn in the credit line's own colour.
    const int creditInk = r.pixel(menu, 331, 399);
    // The colour is read from the picture and not fixed here, so it must at least differ from 0;
    // otherwise the two comparisons below could match on an undrawn screen.
    EXPECT_NE(creditInk, 0);
    EXPECT_EQ(r.pixel(menu, 332, 399), creditInk) << "caron stroke over the c of racunala";
    EXPECT_EQ(r.pixel(menu, 405, 408), creditInk) << "ring around the lone c";
}

TEST(ScribeMenu, OtherKeysOnlyRepeatTheKeyPassAndShowInTheDisc) {
    TempDir dir;
    // Refused keys bring up no new text that a wait could look for, so each is given a second
    // before its snapshot.
    ProgramRun r = run(dir, {"wait Kraj rada", "type D", "sleep 1", "snap upper", "type x", "sleep 1", "snap other",
                             "key f1", "sleep 1", "snap function", "type K", "sleep 1", "snap upperK", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // Row 19, column 40 covers x 312 to 319 and y 288 to 303, the middle of the disc, where the
    // key last typed appears.
    EXPECT_EQ(r.text("upper", 19, 40, 1), "D");
    EXPECT_EQ(r.text("other", 19, 40, 1), "x");
    EXPECT_EQ(r.text("function", 19, 40, 1), " ") << "a function key has no character; the disc is cleared";
    EXPECT_EQ(r.text("upperK", 19, 40, 1), "K");
    EXPECT_EQ(r.text("upperK", 12, 31, 15), "Kraj rada - (K)") << "the menu stays";
    for (const char* snap : {"upper", "other", "function", "upperK"})
        EXPECT_FALSE(r.row(snap, 1).find("SPACE") != std::string::npos) << snap;
    // D, x, F1 and K pass without a sound; the single tone belongs to the k that ends the run.
    ASSERT_EQ(r.tones().size(), 1u) << "only the k sounds";
}

TEST(ScribeMenu, KeyKEndsAtOnceWithTheKeyTone) {
    TempDir dir;
    ProgramRun r = run(dir, {"type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    ASSERT_EQ(r.tones().size(), 1u);
    EXPECT_EQ(r.tones()[0].hz, 800);
    // 1 / 18.2 s is about 0.055 s, one tick of the PC's timer.
    EXPECT_NEAR(r.tones()[0].seconds, 1 / 18.2, 1e-3);
    EXPECT_FALSE(r.screenHas("SPACE")) << "no space wait before ending";
    EXPECT_FALSE(r.screenHas("Kraj rada")) << "the screen is cleared";
}

// ---------------------------------------------------------------- Writing

TEST(ScribeWrite, NewFileGetsLinesWholeWithCommasAndCrLf) {
    TempDir dir;
    // One blank after "line" separates the step from its text, so "line   uvučeno  " types two
    // blanks before the word and two after it. A bare "line" is Enter alone, which ends the
    // writing.
    ProgramRun r = run(dir, {"type d", "wait SPACE", "type  ", "line novi.txt", "line prvi, drugi, treći",
                             "line   uvučeno  ", "line", "wait Pritisnite neki taster", "snap done", "type x", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(dir.read("novi.txt"), cp("prvi, drugi, treći") + "\r\n" + cp("  uvučeno  ") + "\r\n");
    EXPECT_EQ(r.row("done", 1), "Unesi podatak i pritisni Enter (za kraj unosa pritisni samo Enter) !");
    EXPECT_EQ(r.row("done", 2), std::string(68, '='));
    // Rows 3 and 4 hold the two lines and row 5 the empty entry, which puts the closing prompt on
    // row 6.
    EXPECT_EQ(r.row("done", 6), std::string(36, '.') + " Pritisnite neki taster za meni !");
    // The space, the typed lines and the x at the closing prompt are silent.
    EXPECT_EQ(r.tones().size(), 2u) << "the d and the k";
}

TEST(ScribeWrite, ALineLongerThanTheRowIsWrittenWholeAndShowsItsStart) {
    TempDir dir;
    std::string line;
    for (int i = 0; line.size() < 200; ++i) line += "rije" + std::to_string(i) + ", ";
    // The loop may overshoot, so the line is cut to exactly 200 characters: two and a half rows of
    // 80, with commas in it as well.
    line.resize(200);
    ProgramRun r = run(dir, {"type d", "type  ", "line dugi.txt", "line " + line, "line kratki", "line",
                             "wait Pritisnite neki taster", "snap done", "type x", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(dir.read("dugi.txt"), line + "\r\n" + "kratki\r\n");
    EXPECT_EQ(r.row("done", 3), line.substr(0, 80)) << "the long line keeps its own row";
    // Had the long line wrapped, it would have filled rows 3 to 5 and pushed this one down to row
    // 6.
    EXPECT_EQ(r.row("done", 4), "kratki");
}

TEST(ScribeWrite, AppendKeepsTheEarlierLines) {
    TempDir dir;
    dir.write("stari.txt", "jedan\r\ndva\r\n");
    // Nothing is waited for here: the answers are typed ahead and taken in order.
    ProgramRun r = run(dir, {"type d", "type  ", "line stari.txt", "line tri", "line", "type x", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(dir.read("stari.txt"), "jedan\r\ndva\r\ntri\r\n");
    // Exactly one open, so its event can be examined for the mode; a separate reading pass over
    // the file would show as a second one.
    ASSERT_EQ(r.events("open").size(), 1u);
    EXPECT_NE(r.events("open")[0].find("\"as\":\"append\""), std::string::npos) << r.events("open")[0];
    EXPECT_EQ(r.events("close").size(), 1u) << "closed before the key wait";
}

// Appending through the writing function, byte by byte: the new lines always start on their own line.
struct AppendedFile {
    // Becomes part of the test's name, so it may hold letters and digits but no blanks or signs.
    const char* name;
    std::string before, after;
};
// GoogleTest finds this by the argument's type and prints the name in place of the raw bytes,
// which may hold a Ctrl-Z.
void PrintTo(const AppendedFile& f, std::ostream* os) { *os << f.name; }

class ScribeAppend : public testing::TestWithParam<AppendedFile> {};

TEST_P(ScribeAppend, NewLinesNeverJoinTheOldLastOne) {
    TempDir dir;
    dir.write("stari.txt", GetParam().before);
    // The first new line holds a comma, so each kind of file end is also tried with text that must
    // not be split.
    ProgramRun r = run(dir, {"type d", "type  ", "line stari.txt", "line novi, red", "line drugi", "line", "type x",
                             "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(dir.read("stari.txt"), GetParam().after);
}

// A last line without an end gets CR LF first, a closing Ctrl-Z (0x1A, the DOS end-of-file mark)
// disappears, and an empty file gets no blank line in front. A file that already ends in CR LF is
// simply continued.
INSTANTIATE_TEST_SUITE_P(Files, ScribeAppend, testing::Values(
    AppendedFile{"NoLineEnd", "abc", "abc\r\nnovi, red\r\ndrugi\r\n"},
    AppendedFile{"CtrlZ", "abc\r\n\x1a", "abc\r\nnovi, red\r\ndrugi\r\n"},
    AppendedFile{"Empty", "", "novi, red\r\ndrugi\r\n"},
    AppendedFile{"CrLf", "abc\r\n", "abc\r\nnovi, red\r\ndrugi\r\n"}),
    [](const testing::TestParamInfo<AppendedFile>& info) { return std::string(info.param.name); });

TEST(ScribeWrite, EmptyFirstEntryLeavesANewFileEmpty) {
    TempDir dir;
    ProgramRun r = run(dir, {"type d", "type  ", "line prazan.txt", "line", "type x", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // The file is created although no line was entered, so it must exist and be empty.
    ASSERT_TRUE(std::filesystem::exists(dir / "prazan.txt"));
    EXPECT_EQ(dir.read("prazan.txt"), "");
}

TEST(ScribeWrite, SpaceWaitDropsOtherKeysAndAFileNameWithACommaIsAskedAgain) {
    TempDir dir;
    // x, y and z come before the space and must be dropped by the wait; had they stayed in the
    // keyboard queue, the name would have become xyzab.txt. The two seconds after a,b.txt let the
    // question come back before the next answer.
    ProgramRun r = run(dir, {"type d", "type xyz ", "line a,b.txt", "sleep 2", "line ab.txt", "line red", "line",
                             "type x", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // A name cut at its comma would have made a file called a.
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_FALSE(std::filesystem::exists(dir / "xyzab.txt"));
    EXPECT_EQ(dir.read("ab.txt"), "red\r\n");
}

// ---------------------------------------------------------------- Reading

const char* kTwoLines = "prvi ^red\r\ndrugi {x}'y\r\n";
// The name is part of the heading, so tests that compare with it must call their file a.txt.
const std::string kHeading = " PODACI IZ DATOTEKE: \"a.txt\"   - za listanje prit. taster ↓";

TEST(ScribeRead, ShowsHeadingThenOneLinePerKeyThenTheClosingLine) {
    TempDir dir;
    dir.write("a.txt", kTwoLines);
    // Each wait names text that appears with the step before it, so the snapshots cannot come too
    // early. After xK nothing on the screen changes, so a pause takes the place of a wait and
    // shows that the reading still holds.
    ProgramRun r = run(dir, {"type c", "type  ", "line a.txt", "line n", "wait prvi", "snap first", "type x",
                             "wait drugi", "snap second", "type x", "wait kraj podataka", "snap closing", "type xK",
                             "sleep 1", "snap stillWaiting", "type k", "wait Kraj rada", "snap menu", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row("first", 1), kHeading);
    EXPECT_EQ(r.row("first", 2), std::string(77, '-'));
    EXPECT_EQ(r.row("first", 3), "prvi ^red") << "shown as stored";
    EXPECT_EQ(r.row("first", 4), "") << "the next line waits for a key";
    EXPECT_EQ(r.row("second", 4), "drugi {x}'y");
    // Two lines from row 3 fill rows 3 and 4, so the closing line stands on row 5 and its prompt
    // on row 6.
    EXPECT_EQ(r.row("closing", 5), std::string(61, '-') + " kraj podataka");
    EXPECT_EQ(r.row("closing", 6), "pritisnite taster (K)");
    EXPECT_EQ(r.row("stillWaiting", 6), "pritisnite taster (K)") << "x and K do not leave the reading";
    EXPECT_EQ(r.text("menu", 12, 31, 15), "Kraj rada - (K)");
    EXPECT_TRUE(r.printerLines().empty());
}

TEST(ScribeRead, DoubleAndSingleFramesAndTrianglesShowAsTheFileHasThem) {
    TempDir dir;
    // (The arrow to the right is code 26, which ends a text file.)
    dir.write("a.txt", cp("╔══╗ ┌──┐") + "\r\n" + cp("║▲►║ │↑←│") + "\r\n" + cp("╚══╝ └──┘") + "\r\n");
    ProgramRun r = run(dir, {"type c", "type  ", "line a.txt", "line n", "wait PODACI", "type x", "type x", "type x",
                             "wait kraj podataka", "snap shown", "type k", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row("shown", 3), "╔══╗ ┌──┐");
    EXPECT_EQ(r.row("shown", 4), "║▲►║ │↑←│");
    EXPECT_EQ(r.row("shown", 5), "╚══╝ └──┘");
    // In the 8x16 cells of row 3 the double line is drawn in two pixel rows of the cell, 6 and 8,
    // and the single one in the row between them.
    const int paper = r.pixel("shown", 8, 32), top = 32;
    auto lit = [&](int column, int cellRow) { return r.pixel("shown", 8 * (column - 1) + 3, top + cellRow) != paper; };
    EXPECT_TRUE(lit(2, 6) && !lit(2, 7) && lit(2, 8)) << "═ is two lines";
    EXPECT_TRUE(!lit(7, 6) && lit(7, 7) && !lit(7, 8)) << "─ is one line";
}

// Both answers of one reading and what must come out of the printer. An unexpected question would
// take the keys meant for the listing.
struct PrinterCase {
    const char* name;
    const char* printerAnswer;
    const char* conversionAnswer;  // nullptr: the question must not be asked
    std::vector<std::string> printed;
};

class ScribeReadPrinter : public testing::TestWithParam<PrinterCase> {};

TEST_P(ScribeReadPrinter, CopiesLinesToThePrinterAsAsked) {
    const PrinterCase& c = GetParam();
    TempDir dir;
    dir.write("a.txt", kTwoLines);
    // The number of steps depends on the case, so they are gathered in a vector and joined below,
    // one a line, instead of going through run().
    std::vector<std::string> steps = {"type c", "type  ", "line a.txt", std::string("line ") + c.printerAnswer};
    if (c.conversionAnswer) steps.push_back(std::string("line ") + c.conversionAnswer);
    // Without the conversion question the next thing on the screen is the heading.
    for (const char* s : {"wait PODACI", "type x", "type x", "wait kraj podataka", "snap closing", "type k", "type k"})
        steps.push_back(s);
    std::string text;
    for (const std::string& s : steps) text += s + "\n";
    ProgramRun r(scribe, text, in(dir));
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.printerLines(), c.printed);
    // The screen always shows the lines as stored.
    EXPECT_EQ(r.row("closing", 3), "prvi ^red");
    // Even where the printed copy is converted, { } and ' stay on the screen, so the conversion
    // must work on the printer's copy of the line.
    EXPECT_EQ(r.row("closing", 4), "drugi {x}'y");
}

// Only a small d means yes in either question. The converted copy turns ^ into Č, { into š, } into
// ć and ' into a comma; a D at the second question prints the line as stored.
INSTANTIATE_TEST_SUITE_P(Answers, ScribeReadPrinter, testing::Values(
    PrinterCase{"ConvertedCopy", "d", "d", {"prvi Čred", "drugi šxć,y"}},
    PrinterCase{"PlainCopyWhenConversionIsNotD", "d", "D", {"prvi ^red", "drugi {x}'y"}},
    PrinterCase{"UpperCaseDMeansNoCopyAndNoQuestion", "D", nullptr, {}},
    PrinterCase{"NoCopy", "n", nullptr, {}}),
    [](const testing::TestParamInfo<PrinterCase>& info) { return std::string(info.param.name); });

TEST(ScribeRead, ConversionQuestionIsAskedAnewForEachReading) {
    TempDir dir;
    dir.write("a.txt", "^\r\n");
    // Each reading of this one-line file needs one key for the line and k for the closing prompt;
    // the last k ends the program.
    ProgramRun r = run(dir, {"type c", "type  ", "line a.txt", "line d", "line d", "type x", "type k",
                             "type c", "type  ", "line a.txt", "line d", "line n", "type x", "type k", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // The same ^ is printed as Č and then as itself, so the first reading's yes is not carried
    // over into the second.
    EXPECT_EQ(r.printerLines(), (std::vector<std::string>{"Č", "^"}));
}

TEST(ScribeRead, HeadingStaysWhileALongFileScrollsInRowsThreeToTwentyFive) {
    TempDir dir;
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "red " + std::to_string(i) + "\r\n";
    text += "\r\nposlije praznog\r\n";
    dir.write("a.txt", text);
    // The file has 30 numbered lines, an empty one and a last one: 32 lines and 32 keys. With the
    // closing line, its prompt and the empty row after them that makes 35 rows for a window of 23,
    // rows 3 to 25. The first 12 scroll away, so row 3 shows red 13 and red 30 stands on row 20.
    ProgramRun r = run(dir, {"type c", "type  ", "line a.txt", "line n", "type " + std::string(32, 'x'),
                             "wait kraj podataka", "snap closing", "type k", "wait Kraj rada", "snap menu", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row("closing", 1), kHeading);
    EXPECT_EQ(r.row("closing", 2), std::string(77, '-'));
    // The last line end scrolls the window once more, leaving its bottom row empty.
    EXPECT_EQ(r.row("closing", 3), "red 13") << "the window's top row scrolls";
    EXPECT_EQ(r.row("closing", 20), "red 30");
    EXPECT_EQ(r.row("closing", 21), "") << "an empty line of the file shows as an empty row";
    EXPECT_EQ(r.row("closing", 22), "poslije praznog");
    EXPECT_EQ(r.row("closing", 23), std::string(61, '-') + " kraj podataka");
    EXPECT_EQ(r.row("closing", 24), "pritisnite taster (K)");
    EXPECT_EQ(r.row("closing", 25), "");
    EXPECT_EQ(r.row("closing", 26), "") << "nothing scrolls below the window";
    // The next menu uses the whole screen again, credit line on row 26 included.
    EXPECT_EQ(r.text("menu", 26, 24, 33), "Zbirka Suite za racunala  c  2026");
}

TEST(ScribeRead, OneLineFileShowsItsLineWaitsOneKeyThenCloses) {
    TempDir dir;
    dir.write("a.txt", "samo\r\n");
    // The second of sleep shows that the program really waits after the last line and does not run
    // on to the closing line by itself.
    ProgramRun r = run(dir, {"type c", "type  ", "line a.txt", "line n", "wait samo", "sleep 1", "snap waiting",
                             "type x", "wait kraj podataka", "snap closing", "type k", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row("waiting", 4), "");
    // The key adds no empty row: the closing line takes row 4, directly below the file's line.
    EXPECT_EQ(r.row("closing", 4), std::string(61, '-') + " kraj podataka");
}

TEST(ScribeRead, EmptyFileGoesStraightToTheClosingLine) {
    TempDir dir;
    dir.write("a.txt", "");
    // No key is typed between the answers and the closing line, so a wait for one would leave the
    // script stuck there.
    ProgramRun r = run(dir, {"type c", "type  ", "line a.txt", "line d", "line d", "wait kraj podataka",
                             "snap closing", "type k", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row("closing", 1), kHeading);
    EXPECT_EQ(r.row("closing", 3), std::string(61, '-') + " kraj podataka");
    // Both printer questions were answered with d, yet without lines nothing may be printed, not
    // even the heading.
    EXPECT_TRUE(r.printerLines().empty());
}

// No wait and no further key follow the answers, since the program must end by itself. The screen
// has 30 rows of 16 pixels, so row 30 is the bottom one.
TEST(ScribeRead, MissingFileEndsWithTheRunTimeError) {
    TempDir dir;
    ProgramRun r = run(dir, {"type c", "type  ", "line nema.txt", "line n"});
    EXPECT_EQ(r.how(), RunOutcome::error);
    EXPECT_NE(r.message().find("nema.txt"), std::string::npos) << r.message();
    EXPECT_NE(r.row(30).find("nema.txt"), std::string::npos) << "the message stands on the bottom row";
    EXPECT_EQ(r.result().exitStatus, 4);
}

// ---------------------------------------------------------------- FIND

TEST(ScribeSearch, RunsFindWithTheQuotedTextDirectlyBeforeTheFileName) {
    TempDir dir;
    dir.write("b.txt", "jabuka\r\nkruska i jabuka\r\nsljiva\r\n");
    ProgramRun r = run(dir, {"type p", "type  ", "line b.txt", "line jabuka", "wait prit. neki taster", "snap found",
                             "type x", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // The file name is asked first but goes last in the command, without a blank between the
    // closing quote and the name.
    EXPECT_EQ(commandLines(r), std::vector<std::string>{"find \"jabuka\"b.txt"});
    bool plain = false, second = false, other = false;
    // The row where FIND's output starts is left open, so all 30 are searched. The comparison
    // takes whole rows, so a row that just contains the word does not count.
    for (int row = 1; row <= 30; ++row) {
        plain |= r.row("found", row) == "jabuka";
        second |= r.row("found", row) == "kruska i jabuka";
        other |= r.row("found", row).find("sljiva") != std::string::npos;
    }
    EXPECT_TRUE(plain && second) << "FIND shows the lines that hold the text";
    EXPECT_FALSE(other);
    bool closing = false;
    for (int row = 1; row <= 30; ++row) closing |= r.row("found", row) == std::string(52, '_') + " prit. neki taster";
    EXPECT_TRUE(closing);
}

TEST(ScribeSearch, QuotesAndShellSignsInTheTextAreSearchedForNeverRun) {
    TempDir dir;
    dir.write("b.txt", "rekao je \"da\"\r\nx > out.txt | dir & del b.txt\r\nnista\r\n");
    // The last wait looks for text beginning with x, which is in the file but not in the typed
    // answer, so the answer's own echo cannot satisfy it.
    ProgramRun r = run(dir, {"type p", "type  ", "line b.txt", "line je \"da", "wait prit. neki taster",
                             "snap quote", "type x",
                             "type p", "type  ", "line b.txt", "line > out.txt | dir & del b.txt",
                             "wait x > out.txt | dir", "snap signs", "type x", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // Inside FIND's quotes a typed quote is doubled, so it cannot end the text early.
    EXPECT_EQ(commandLines(r), (std::vector<std::string>{"find \"je \"\"da\"b.txt",
                                                         "find \"> out.txt | dir & del b.txt\"b.txt"}))
        << "nothing else is run";
    bool quoteFound = false, signsFound = false;
    for (int row = 1; row <= 30; ++row) {
        quoteFound |= r.row("quote", row) == "rekao je \"da\"";
        signsFound |= r.row("signs", row) == "x > out.txt | dir & del b.txt";
    }
    EXPECT_TRUE(quoteFound) << "the quote is part of the searched text";
    EXPECT_TRUE(signsFound) << "the signs are part of the searched text";
    // Taken as shell signs, > would have made out.txt and del would have removed b.txt; the two
    // checks show that neither happened.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "b.txt"));
}

TEST(ScribeSearch, NamesDosWouldRefuseSayWhyAndSwitchesGoToFind) {
    TempDir dir;
    dir.write("b.txt", "jabuka\r\nsljiva\r\n");
    // A blank and a quote are refused with a reason that can be waited for; the name with a comma
    // gets a pause instead. The fourth name carries a switch and is accepted.
    ProgramRun r = run(dir, {"type p", "type  ", "line b c", "wait razmak", "snap blank", "line b\"c",
                             "wait nije dop", "snap quote", "line b,c", "sleep 2", "line b.txt /v", "line jabuka",
                             "wait prit. neki taster", "snap found", "type x", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row("blank", 1), "Naziv ne smije imati razmak") << "the reason stands on the prompt's row";
    EXPECT_EQ(r.row("quote", 1), "Znak \" nije dopušten u nazivu");
    EXPECT_EQ(r.row("blank", 2), "") << "nothing below it changes";
    EXPECT_EQ(commandLines(r), std::vector<std::string>{"find \"jabuka\"b.txt /v"}) << "the switch goes to FIND";
    bool other = false, searched = false;
    for (int row = 1; row <= 30; ++row) {
        other |= r.row("found", row) == "sljiva";
        searched |= r.row("found", row) == "jabuka";
    }
    // /v turns the search round: sljiva is the line without the searched word and must show, while
    // jabuka must not stand on a row of its own.
    EXPECT_TRUE(other && !searched) << "FIND /v shows the lines without the text";
}

// What the FIND file-name question says to an answer; "" when it takes it.
struct NameAnswer {
    // typed is the answer as entered, said the reason shown on row 1.
    std::string typed, said;
};
void PrintTo(const NameAnswer& a, std::ostream* os) { *os << a.typed; }

class ScribeNames : public testing::TestWithParam<NameAnswer> {};

TEST_P(ScribeNames, DosNamesAreTakenAndOthersRefusedWithTheReason) {
    const NameAnswer& a = GetParam();
    TempDir dir;
    dir.write("b.txt", "x\r\n");
    // An accepted name must appear in the command exactly as typed, with its drive, folders and
    // switches. The file need not exist, since just the command line is compared.
    if (a.said.empty()) {
        ProgramRun r = run(dir, {"type p", "type  ", "line " + a.typed, "line x", "wait prit. neki taster", "type x",
                                 "type k"});
        ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
        EXPECT_EQ(commandLines(r), std::vector<std::string>{"find \"x\"" + a.typed});
        return;
    }
    // Half a second in, the reason is still on view and is snapped; after two more the question
    // has returned and b.txt answers it.
    ProgramRun r = run(dir, {"type p", "type  ", "line " + a.typed, "sleep 0.5", "snap asked", "sleep 2",
                             "line b.txt", "line x", "wait prit. neki taster", "type x", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row("asked", 1), a.said);
    // A single command, holding the second name, shows that nothing was run for the refused one.
    EXPECT_EQ(commandLines(r), std::vector<std::string>{"find \"x\"b.txt"}) << "asked again";
}

// No name function is given, because these answers hold signs a test name may not have; GoogleTest
// numbers the cases instead. A colon passes behind a single drive letter, as in c:\tekst\b.txt,
// but not in tekst:x. A switch may touch the name or follow a blank, needs a letter, and may have
// no name after it.
INSTANTIATE_TEST_SUITE_P(Answers, ScribeNames, testing::Values(
    NameAnswer{"b.txt", ""},
    NameAnswer{"c:\\tekst\\b.txt", ""},
    NameAnswer{"b.txt/v", ""},
    NameAnswer{"b.txt /v /c", ""},
    NameAnswer{"*.txt", ""},
    NameAnswer{"a b", "Naziv ne smije imati razmak"},
    NameAnswer{"a\"b", "Znak \" nije dopušten u nazivu"},
    NameAnswer{"a|b", "Znak | nije dopušten u nazivu"},
    NameAnswer{"a>b", "Znak > nije dopušten u nazivu"},
    NameAnswer{"tekst:x", "Znak : nije dopušten u nazivu"},
    NameAnswer{"b.txt /", "Iza znaka / treba slovo prekidača (npr. /w)"},
    NameAnswer{"b.txt /v x", "Iza prekidača ne može doći naziv"}));

// ---------------------------------------------------------------- DIR

TEST(ScribeDirectory, BuildsTheDirCommandLineFromDriveAndFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir / "tekst");
    dir.write("tekst/pjesma.txt", "la\r\n");
    ProgramRun r = run(dir, {"type i", "type  ", "line cd", "line tekst", "wait prit. neki taster", "snap listed",
                             "type x",
                             "type i", "type  ", "line c:", "line", "wait prit. neki taster", "type x",
                             "type i", "type  ", "line", "line", "wait prit. neki taster", "type x", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(commandLines(r), (std::vector<std::string>{" dir c:\\tekst /p ", " dir c:\\ /p ", " dir :\\ /p "}));
    bool listed = false;
    // The name counts in capitals or small letters, as this test is about the command and not
    // about how names are shown.
    for (int row = 1; row <= 30; ++row) listed |= r.row("listed", row).find("PJESMA") != std::string::npos ||
                                                  r.row("listed", row).find("pjesma") != std::string::npos;
    EXPECT_TRUE(listed) << "DIR lists the folder below the questions";
    // rfind with position 0 can match at the start alone, so this asks whether the row begins with
    // the question.
    EXPECT_EQ(r.row("listed", 1).rfind("Koji disk", 0), 0u);
}

TEST(ScribeDirectory, SwitchesGoToDirAndRefusedNamesSayWhy) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tekst" / "pjesme");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}) dir.write(std::string("tekst/") + name, "x");
    // The typed folder c:\/a is refused for its colon, since the drive has a question of its own.
    // After the blank and the comma are turned down too, tekst /w is taken, and its switch goes
    // before the program's own /p.
    ProgramRun r = run(dir, {"type i", "type  ", "line c", "line c:\\/a", "wait nije dop", "snap colon",
                             "line a b", "wait razmak", "snap blank", "line a,b", "sleep 2", "line tekst /w",
                             "wait prit. neki taster", "snap wide", "type x", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row("colon", 2), "Znak : nije dopušten u nazivu") << "on the directory question's row";
    EXPECT_EQ(r.row("colon", 1).rfind("Koji disk", 0), 0u) << "the drive question stays";
    EXPECT_EQ(r.row("blank", 2), "Naziv ne smije imati razmak");
    EXPECT_EQ(commandLines(r), std::vector<std::string>{" dir c:\\tekst /w /p "});
    // Row numbers start at 1, so 0 means that no row begins with [.].
    int wideRow = 0;
    for (int row = 1; row <= 30; ++row)
        if (r.row("wide", row).rfind("[.]", 0) == 0) wideRow = row;
    ASSERT_NE(wideRow, 0) << "a wide listing";
    // Each name fills 15 columns, so five fit on a row of 80; the other four go on the next row.
    EXPECT_EQ(r.row("wide", wideRow), "[.]            [..]           A.TXT          B.TXT          C.TXT");
    EXPECT_EQ(r.row("wide", wideRow + 1), "D.TXT          E.TXT          F.TXT          [PJESME]");
    // Folders are counted too: [.], [..], six files and [PJESME] make 9.
    EXPECT_EQ(r.row("wide", wideRow + 2).find("9 file(s)"), 8u) << r.row("wide", wideRow + 2);
}

TEST(ScribeDirectory, LongFolderPausesAfterEveryScreenful) {
    TempDir dir;
    std::filesystem::create_directory(dir / "mnogo");
    // Numbers from 100 to 169 all have three digits, so the names sort in number order and D100
    // and D169 are the first and last of the 70.
    for (int i = 100; i < 170; ++i) dir.write("mnogo/d" + std::to_string(i) + ".txt", "x\r\n");
    // After the first key a pause is used, because the words of the first prompt could still be on
    // the screen and satisfy a wait at once.
    ProgramRun r = run(dir, {"type i", "type  ", "line c", "line mnogo", "wait Press any key", "sleep 1",
                             "snap first", "type x", "sleep 1", "snap second", "type x", "wait prit. neki taster",
                             "snap closing", "type x", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // Tells whether the text stands anywhere on a snapshot, whatever its row, since the listing
    // scrolls between the three.
    auto has = [&](const std::string& snap, std::string_view text) {
        for (int row = 1; row <= 30; ++row)
            if (r.row(snap, row).find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("first", "D100")) << "the first screenful";
    EXPECT_FALSE(has("first", "D169"));
    EXPECT_FALSE(has("first", "prit. neki taster")) << "DIR holds at the first screenful";
    EXPECT_TRUE(has("second", "Press any key")) << "and again after the second";
    EXPECT_FALSE(has("second", "prit. neki taster"));
    EXPECT_TRUE(has("closing", "D169"));
    EXPECT_EQ(r.row("closing", 29), std::string(54, '-') + "  prit. neki taster");
}

// ---------------------------------------------------------------- Files that are not files
// A FIFO, a link to an endless device and a folder, given to the reading, to FIND and to the
// writing: each ends at once with the run time's access error naming it, never hanging.
struct OddFile {
    const char* kind;
    const char* function;
};
// The printed form may hold blanks; the test names, which may not, are made separately where the
// cases are listed.
void PrintTo(const OddFile& f, std::ostream* os) { *os << f.kind << " to " << f.function; }

class ScribeOddFiles : public testing::TestWithParam<OddFile> {};

TEST_P(ScribeOddFiles, EndWithAnAccessErrorAtOnce) {
    const OddFile& f = GetParam();
    TempDir dir;
    const std::string kind = f.kind, function = f.function;
    // Each kind makes an entry with the same name, odd, so the expected message is the same in all
    // nine cases. Opening a FIFO that has no writer would normally block, and reading /dev/zero
    // would never reach an end.
    if (kind == "fifo") {
        ASSERT_EQ(::mkfifo((dir / "odd").c_str(), 0600), 0);
    }
    if (kind == "zero") std::filesystem::create_symlink("/dev/zero", dir / "odd");
    if (kind == "folder") std::filesystem::create_directory(dir / "odd");
    // A function other than reading or find falls through to the writing steps, so a misspelt name
    // in the table would test writing.
    const std::string steps = function == "reading" ? script({"type c", "type  ", "line odd", "line n"})
                              : function == "find"  ? script({"type p", "type  ", "line odd", "line x"})
                                                    : script({"type d", "type  ", "line odd", "line red"});
    // Real time is measured, as hanging is a matter of the machine's clock and not of the script's
    // sleeps.
    const auto start = std::chrono::steady_clock::now();
    ProgramRun r(scribe, steps, in(dir));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.how(), RunOutcome::error);
    EXPECT_EQ(r.message(), "Path/File access error: odd");
    EXPECT_EQ(r.result().exitStatus, 4);
    EXPECT_LT(seconds, 1.0);
    if (kind == "folder") {
        // Refusing the folder must also leave no partly written file inside it.
        EXPECT_TRUE(std::filesystem::is_empty(dir / "odd")) << "nothing written into it";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ScribeOddFiles, testing::Values(
    OddFile{"fifo", "reading"}, OddFile{"fifo", "find"}, OddFile{"fifo", "writing"},
    OddFile{"zero", "reading"}, OddFile{"zero", "find"}, OddFile{"zero", "writing"},
    OddFile{"folder", "reading"}, OddFile{"folder", "find"}, OddFile{"folder", "writing"}),
    [](const testing::TestParamInfo<OddFile>& info) {
        // Test names take letters, digits and underscores, so the two words are joined by an
        // underscore, as in fifo_find.
        return std::string(info.param.kind) + "_" + info.param.function;
    });

// Appending past the process's file-size limit (ulimit -f) in a child whose SIGXFSZ is the default,
// which would end it: the run time takes the failed write as a full disk, and the file keeps every
// whole line before the failing one.
TEST(ScribeWrite, AppendPastTheFileSizeLimitIsDiskFullAndKeepsTheWholeLines) {
    TempDir dir;
    dir.write("dnevnik.txt", "stari red\r\n");  // 11 bytes
    const std::string line(30, 'r');               // 32 bytes a line: two fit under 100
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The limit and the signal setting apply to a whole process, so a child takes them on and the
    // test program keeps its own.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        // Counted from the start of the file: 11 bytes and two lines of 32 make 75; a third would
        // reach 107 and cross 100.
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ProgramRun r = run(dir, {"type d", "type  ", "line dnevnik.txt", "line " + line, "line " + line,
                                 "line " + line, "line " + line, "line"});
        std::string message = r.message();
        // The file-size limit does not apply to pipes, so the message still gets out. It is
        // compared in the parent, because a failed check in the child would not reach this test's
        // result.
        ssize_t ignored = ::write(report[1], message.data(), message.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(report[1]);
    std::string message;
    char buffer[256];
    // Reads until the child's end is closed, which works because the parent has closed its own
    // write end. Reading comes before waitpid, so a child with a long message cannot be left
    // blocked on a full pipe.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by SIGXFSZ would fail here, before its empty message is compared.
    ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(message, "Disk full: dnevnik.txt");
    // Exactly 75 bytes: the third line leaves no fragment behind, although 25 bytes were still
    // free under the limit.
    EXPECT_EQ(dir.read("dnevnik.txt"), "stari red\r\n" + line + "\r\n" + line + "\r\n");
}

}  // namespace
