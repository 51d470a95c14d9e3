// End-to-end tests of payroll: the worker file, the menu, tax and surtax, listing, printing and
// sorting, driven through the headless backend against a real "poduzece.dat".
#include <algorithm>
#include <bit>
#include <chrono>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/printer/printer.h"
#include "platform/settings.h"
#include "tests/harness/harness.h"

// Runs payroll from start-up to its end with scripted keys, then checks what it left on the
// screen, on the printer and in the worker file. A test builds the starting file in a fresh
// folder, passes a list of steps to ProgramRun and reads the snapshots, events and file bytes back
// once the program has stopped. Expected files are built and read by small encoders written here,
// independent of the program's own file code, so an error in its layout cannot hide itself. The
// first typed line in each script is the number of workers; menu choices and their answers follow
// in the order in which the program asks. Sorting is checked against a plain model of the exchange
// rule, including odd files and kills in the middle of a run.
void payroll(Console&);

namespace {

constexpr int kRecord = 128;
const char* const kFile = "poduzece.dat";

// ---------------------------------------------------------------- An independent reader and writer
// of the worker file: record n at (n - 1) x 128, the name padded with blanks to 20 bytes, five
// little-endian singles (untaxed, income, tax, surtax, payout), zero bytes up to 128.
struct Worker {
    // The bytes must already be in code page 852, because recordBytes cuts and pads by bytes; a
    // UTF-8 letter such as č would take two of the 20.
    std::string name;  // code page 852, as stored (20 bytes when read back)
    // The order matches the disk and the brace initialisers: untaxed comes before income, while
    // the program asks for income first and shows it first.
    float untaxed = 0, income = 0, tax = 0, surtax = 0, payout = 0;
};

// The value's bits go out lowest byte first by shifting, so the result does not depend on the byte
// order of the machine running the test. For example 500 has the bits 43FA0000 hex and is stored
// as 00 00 FA 43.
void appendSingle(std::string& bytes, float value) {
    const auto bits = std::bit_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>((bits >> (8 * k)) & 0xFF);
}

float singleAt(const std::string& bytes, std::size_t offset) {
    uint32_t bits = 0;
    // The step through unsigned char matters where char is signed: a byte FA would otherwise widen
    // to FFFFFFFA and set all the higher bits. An offset past the end makes at() throw instead of
    // yielding a made-up amount.
    for (int k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(offset + k))) << (8 * k);
    return std::bit_cast<float>(bits);
}

// Comparing bits is stricter than comparing floats: it tells 0 from -0 and accepts no neighbouring
// value.
uint32_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

// The name takes bytes 0 to 19 and the five singles bytes 20 to 39, so the filler covers 40 to
// 127. A filler other than zero lets a test see whether the program touched bytes it has no field
// for.
std::string recordBytes(const Worker& w, char filler = '\0') {
    std::string bytes = w.name.substr(0, 20);
    bytes.resize(20, ' ');
    for (float v : {w.untaxed, w.income, w.tax, w.surtax, w.payout}) appendSingle(bytes, v);
    bytes.resize(kRecord, filler);
    return bytes;
}

std::string fileOf(const std::vector<Worker>& workers, char filler = '\0') {
    std::string bytes;
    for (const Worker& w : workers) bytes += recordBytes(w, filler);
    return bytes;
}

// Records count from 1, so record 2 starts at byte 128 and its income stands at 128 + 24 = 152.
// The record must hold at least its first 40 bytes; a shorter one makes singleAt throw.
Worker workerAt(const std::string& file, int n) {
    const std::size_t at = static_cast<std::size_t>(n - 1) * kRecord;
    Worker w;
    w.name = file.substr(at, 20);
    w.untaxed = singleAt(file, at + 20);
    w.income = singleAt(file, at + 24);
    w.tax = singleAt(file, at + 28);
    w.surtax = singleAt(file, at + 32);
    w.payout = singleAt(file, at + 36);
    return w;
}

// Gives the 20-byte form in which a name is stored and listed; a name longer than that is cut, not
// refused.
std::string padded(std::string_view cp852Name) {
    std::string name(cp852Name);
    name.resize(20, ' ');
    return name;
}

// ---------------------------------------------------------------- Running the program
std::string join(const std::vector<std::string>& steps) {
    std::string s;
    for (const std::string& step : steps) s += step + "\n";
    return s;
}

// Sets the program's working folder to the test's own, so the bare name "poduzece.dat" leads there
// and each test starts without another test's records.
HeadlessOptions in(const TempDir& dir) {
    HeadlessOptions options;
    options.cwd = dir.path();
    return options;
}

// The steps of choice 5: wait for the listing (drawn whole before it waits for a key), snap it,
// press the space bar.
std::vector<std::string> listAndSnap(const std::string& snapName) {
    // One space bar is enough only for a listing that fits on one screen. Beyond 23 workers the
    // listing pauses and goes on to a second screen, so the long-list test spells out its own
    // steps.
    return {"line 5", "wait ISPLATA", "snap " + snapName, "key space"};
}

// Whether any pixel of the text cell shows `color` (the screen has 80 x 25 cells).
bool cellShows(const ScreenShot& shot, int row, int column, int color) {
    // Rows and columns count from 1. On a shot of 640 x 400 pixels a cell is 8 x 16, so row 12,
    // column 19 covers y 176 to 191 and x 144 to 151. One matching pixel is enough, whether it
    // belongs to the letter or to its background.
    const int cw = shot.width / 80, ch = shot.height / 25;
    for (int y = (row - 1) * ch; y < row * ch; ++y)
        for (int x = (column - 1) * cw; x < column * cw; ++x)
            if (shot.pixel(x, y) == color) return true;
    return false;
}

// ---------------------------------------------------------------- Start-up and menu
TEST(PayrollMenu, StartScreenAndMenuStandWhereTheyBelong) {
    TempDir dir;
    // Each wait stands before its snap, so the picture is taken only after the awaited text is on
    // the screen. The 2 answers the question about the number of workers and the 9 is the menu
    // choice.
    ProgramRun run(payroll, script({"wait poduzeću", "snap start", "line 2", "wait Izbor:", "snap menu", "line 9"}), in(dir));
    EXPECT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_EQ(run.text("start", 5, 23, 33), "Zbirka Suite za računala (c) 2026");
    EXPECT_EQ(run.text("start", 12, 19, 36), " PROGRAM ZA OBRAČUN OSOBNOG DOHODKA ");
    EXPECT_EQ(run.text("start", 20, 19, 31), "Upišite broj radnika u poduzeću");
    EXPECT_TRUE(cellShows(run.snap("start"), 12, 19, 6)) << "the title stands on background 6";
    EXPECT_TRUE(cellShows(run.snap("start"), 5, 23, 2)) << "the credit line is in colour 2";

    EXPECT_EQ(run.row("menu", 1), std::string(27, ' ') + "IZBORNIK");
    EXPECT_EQ(run.row("menu", 2), "");
    const char* lines[] = {"1) Upis radnika", "2) Upis novog radnika", "3) Upis osobnog dohotka",
                           "4) Izračunavanje poreza i prireza", "5) Ispis datoteke", "6) Ispis na printer",
                           "7) Promjena podataka o radniku", "8) Razvrstavanje radnika po abecedi", "9) Kraj"};
    // row() gives a line without its trailing blanks, whereas text() returns exactly the width
    // asked for; the leading 21 blanks therefore count here.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(run.row("menu", 3 + k), std::string(21, ' ') + lines[k]) << "menu line " << k + 1;
    EXPECT_EQ(run.text("menu", 14, 1, 27), std::string(21, ' ') + "Izbor:");
    EXPECT_TRUE(cellShows(run.snap("menu"), 1, 28, 13)) << "the menu is in colour 13";

    // Choice 9 ends at once and leaves the menu on the screen.
    EXPECT_EQ(run.text(1, 28, 8), "IZBORNIK");
}

TEST(PayrollMenu, ChoicesOutsideOneToNineDoNothing) {
    TempDir dir;
    // The first 2 is the worker count; the other numbers are menu choices. 1.5 lies between two
    // valid choices: rounding or cutting it would run choice 1 or 2, and the worker file would
    // then show up in the open events.
    ProgramRun run(payroll, script({"line 2", "line 1.5", "line 10", "line 0", "line -4", "wait Izbor:", "line 9"}), in(dir));
    EXPECT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_TRUE(run.events("open").empty()) << "no choice ran, so the worker file was never opened";
    EXPECT_EQ(run.text(1, 28, 8), "IZBORNIK");
}

// ---------------------------------------------------------------- A whole session
TEST(PayrollSession, EntersComputesListsAndPrintsWorkers) {
    TempDir dir;
    // The count starts at 3, choice 1 asks for it again, and choice 2 raises it to 4, so choice 3
    // needs four pairs of answers. Each pair is income, then untaxed: 2000 and 500 for Ana, down
    // to 2400 and 0 for Petar. A missing or extra line would shift every later answer to the wrong
    // question.
    std::vector<std::string> steps = {
        "line 3",                                                      // workers at start-up
        "line 1", "line 3", "line Ana", "line Marko Horvat", "line Ivana Kovač",  // choice 1
        "line 2", "line Petar Perić",                                  // choice 2: the fourth worker
        "line 3", "line 2000", "line 500", "line 3000", "line 500",    // choice 3
        "line 400", "line 500", "line 2400", "line 0",
        "line 4", "line 10",                                           // choice 4, surtax 10 %
    };
    for (const std::string& s : listAndSnap("list")) steps.push_back(s);
    steps.insert(steps.end(), {"line 6", "line 9"});
    ProgramRun run(payroll, join(steps), in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();

    // The screen listing: headings on row 1, worker i on row i + 2, each field at its column.
    const struct { int column; const char* heading; } headings[] = {
        {1, "IME"}, {21, "DOHODAK"}, {31, "BEZ POREZA"}, {45, "POREZ"}, {55, "PRIREZ"}, {65, "ISPLATA"}};
    for (const auto& h : headings)
        EXPECT_EQ(run.text("list", 1, h.column, static_cast<int>(std::string(h.heading).size())), h.heading);
    EXPECT_EQ(run.row("list", 2), "");
    // Positive numbers carry a blank in the sign's place and one blank after the digits, so the
    // texts include both. They start at the heading's column, and the first digit stands one
    // column further right.
    const struct { const char *name, *income, *untaxed, *tax, *surtax, *payout; } rows[] = {
        {"Ana", " 2000 ", " 500 ", " 300 ", " 30 ", " 1670 "},
        {"Marko Horvat", " 3000 ", " 500 ", " 695 ", " 69.5 ", " 2235.5 "},
        {"Ivana Kovač", " 400 ", " 500 ", " 0 ", " 0 ", " 400 "},
        {"Petar Perić", " 2400 ", " 0 ", " 585 ", " 58.5 ", " 1756.5 "},
    };
    for (int k = 0; k < 4; ++k) {
        const int row = 3 + k;
        const auto& r = rows[k];
        std::string name = r.name;
        // The padding is counted in code page 852, where a letter is one byte and one cell. "Ivana
        // Kovač" has 11 cells but 12 UTF-8 bytes, so it needs 9 blanks; counting its UTF-8 bytes
        // would give 8.
        EXPECT_EQ(run.text("list", row, 1, 20), name + std::string(20 - cp852::fromUtf8(name).size(), ' ')) << "row " << row;
        EXPECT_EQ(run.text("list", row, 21, static_cast<int>(std::string(r.income).size())), r.income) << "row " << row;
        EXPECT_EQ(run.text("list", row, 31, static_cast<int>(std::string(r.untaxed).size())), r.untaxed) << "row " << row;
        EXPECT_EQ(run.text("list", row, 45, static_cast<int>(std::string(r.tax).size())), r.tax) << "row " << row;
        EXPECT_EQ(run.text("list", row, 55, static_cast<int>(std::string(r.surtax).size())), r.surtax) << "row " << row;
        EXPECT_EQ(run.text("list", row, 65, static_cast<int>(std::string(r.payout).size())), r.payout) << "row " << row;
    }
    const ScreenShot& list = run.snap("list");
    EXPECT_TRUE(cellShows(list, 1, 1, 9) && cellShows(list, 1, 1, 15)) << "headings are 9 on 15";
    // Each amount is probed one column to the right of its field, on the first digit, because the
    // field's first cell is the blank for the sign and shows no ink.
    const struct { int column, color; } colors[] = {{1, 10}, {22, 11}, {32, 12}, {46, 13}, {56, 14}, {66, 4}};
    for (const auto& c : colors) EXPECT_TRUE(cellShows(list, 3, c.column, c.color)) << "column " << c.column;

    // The printer listing.
    const auto& lines = run.printerLines();
    // Three heading lines, the last of them empty, and one line for each of the four workers.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "IME                   DOHODAK     NEPOREZ      POREZ      PRIREZ      ISPLATA");
    EXPECT_EQ(lines[1], std::string(78, '_'));
    EXPECT_EQ(lines[2], "");
    const std::string first = lines[3];
    EXPECT_EQ(first.substr(0, 21), "Ana                  ");
    // The first digits of income, untaxed, tax, surtax and payout stand in these columns.
    const struct { std::size_t column; const char* digits; } printed[] = {
        {23, "2000"}, {35, "500"}, {48, "300"}, {59, "30"}, {69, "1670"}};
    // The search resumes behind the previous number, since shorter numbers also occur inside
    // longer ones: looking for "30" from the start of the amounts would stop at the "300" of the
    // tax. Columns count from 1 and find() from 0, hence the subtraction.
    std::size_t from = 21;
    for (const auto& p : printed) {
        EXPECT_EQ(first.find(p.digits, from), p.column - 1) << p.digits;
        from = p.column - 1 + std::string(p.digits).size();
    }
    EXPECT_EQ(first, "Ana                   2000        500          300        30        1670 ");
    EXPECT_EQ(lines[4], "Marko Horvat          3000        500          695        69.5        2235.5 ");
    EXPECT_EQ(lines[5], "Ivana Kovač           400        500          0        0        400 ");

    // The file, read back by the independent reader.
    const std::string file = dir.read(kFile);
    ASSERT_EQ(file.size(), 4u * kRecord);
    const Worker expected[] = {
        {"Ana", 500, 2000, 300, 30, 1670},
        {"Marko Horvat", 500, 3000, 695, 69.5f, 2235.5f},
        {cp852::fromUtf8("Ivana Kovač"), 500, 400, 0, 0, 400},
        {cp852::fromUtf8("Petar Perić"), 0, 2400, 585, 58.5f, 1756.5f},
    };
    // Comparing all 128 bytes also proves that the rest of each record is zero and that names
    // typed in UTF-8 are stored in code page 852.
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(file.substr((n - 1) * kRecord, kRecord), recordBytes(expected[n - 1])) << "record " << n;

    // Every choice opens the file at its start and closes it before the menu comes back.
    std::vector<std::string> openClose;
    for (const std::string& e : run.events())
        if (e.find("\"ev\":\"open\"") != std::string::npos) openClose.push_back("open");
        else if (e.find("\"ev\":\"close\"") != std::string::npos) openClose.push_back("close");
    // Choices 1 to 6 ran once each, and each gives one open and one close, 12 in all. Even
    // positions must be opens, which rules out two choices holding the file at once.
    ASSERT_EQ(openClose.size(), 12u);
    for (std::size_t k = 0; k < openClose.size(); ++k) EXPECT_EQ(openClose[k], k % 2 ? "close" : "open") << k;
    EXPECT_NE(run.events("open")[0].find("\"poduzece.dat\""), std::string::npos);
}

// ---------------------------------------------------------------- Tax and surtax
struct TaxCase {
    // Income comes first here, the reverse of Worker, so the test passes the two fields by name
    // when it builds its record.
    float income, untaxed, surtaxPercent;
    float tax, surtax, payout;
    const char *taxText, *surtaxText, *payoutText;
};

// GoogleTest finds this through the namespace of TaxCase and uses it to name the parameter in its
// output; without it a failure would show the structure as raw bytes.
void PrintTo(const TaxCase& c, std::ostream* os) {
    *os << "income " << c.income << ", untaxed " << c.untaxed << ", surtax " << c.surtaxPercent << " %";
}

// The instantiated tests carry the prefix WorkedValues/, so the plain test of the same name
// further down forms a suite of its own, and a filter on one does not select the other.
class PayrollTax : public ::testing::TestWithParam<TaxCase> {};

TEST_P(PayrollTax, ComputesTheWorkedValuesAndStoresThemAsSingles) {
    const TaxCase& c = GetParam();
    TempDir dir;
    // The three computed fields start at 7, a value that no case expects, so a field that choice 4
    // failed to write would be noticed.
    dir.write(kFile, fileOf({{"Radnik", c.untaxed, c.income, 7, 7, 7}}));
    // to_string gives six decimals, so the program is sent "10.000000" or "-10.000000" and has to
    // read the percentage as a decimal number.
    std::vector<std::string> steps = {"line 1", "line 4", "line " + std::to_string(c.surtaxPercent)};
    for (const std::string& s : listAndSnap("list")) steps.push_back(s);
    steps.push_back("line 9");
    ProgramRun run(payroll, join(steps), in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();

    const auto width = [](const char* s) { return static_cast<int>(std::string(s).size()); };
    EXPECT_EQ(run.text("list", 3, 45, width(c.taxText)), c.taxText);
    EXPECT_EQ(run.text("list", 3, 55, width(c.surtaxText)), c.surtaxText);
    EXPECT_EQ(run.text("list", 3, 65, width(c.payoutText)), c.payoutText);

    const Worker w = workerAt(dir.read(kFile), 1);
    // The stored singles are compared bit by bit because the screen rounds: 479.8 is shown for a
    // tax whose stored value is 479.800018. Income and untaxed must come back unchanged.
    EXPECT_EQ(bitsOf(w.tax), bitsOf(c.tax)) << "tax " << w.tax;
    EXPECT_EQ(bitsOf(w.surtax), bitsOf(c.surtax)) << "surtax " << w.surtax;
    EXPECT_EQ(bitsOf(w.payout), bitsOf(c.payout)) << "payout " << w.payout;
    EXPECT_EQ(bitsOf(w.income), bitsOf(c.income));
    EXPECT_EQ(bitsOf(w.untaxed), bitsOf(c.untaxed));
    EXPECT_EQ(w.name, padded("Radnik"));
}

// The expected taxes fit 20 % of income - untaxed, with 15 % of income - 1700 added once income
// reaches 2400. For 3000 and 500 that is 500 + 195 = 695, the surtax of 10 % is 69.5 and the
// payout 3000 - 695 - 69.5 = 2235.5. The cases 2399 and 2400 stand on either side of the step, and
// 3500 with 3000 untaxed shows that income alone, not the taxed part, decides it.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, PayrollTax,
    ::testing::Values(TaxCase{2000, 500, 10, 300, 30, 1670, " 300 ", " 30 ", " 1670 "},
                      TaxCase{3000, 500, 10, 695, 69.5f, 2235.5f, " 695 ", " 69.5 ", " 2235.5 "},
                      // 2399 x 0.2f is 479.8000071..., whose nearest single lies just above 479.8f
                      TaxCase{2399, 0, 0, 479.800018f, 0, 1919.2f, " 479.8 ", " 0 ", " 1919.2 "},
                      TaxCase{2400, 0, 0, 585, 0, 1815, " 585 ", " 0 ", " 1815 "},
                      TaxCase{2400, 500, 12, 485, 58.2f, 1856.8f, " 485 ", " 58.2 ", " 1856.8 "},
                      TaxCase{400, 500, 10, 0, 0, 400, " 0 ", " 0 ", " 400 "},
                      TaxCase{3500, 3000, 0, 370, 0, 3130, " 370 ", " 0 ", " 3130 "},
                      TaxCase{10000, 1000, 18, 3045, 548.1f, 6406.9f, " 3045 ", " 548.1 ", " 6406.9 "},
                      // income equal to untaxed goes through the lower branch and pays no tax
                      TaxCase{1500, 1500, 10, 0, 0, 1500, " 0 ", " 0 ", " 1500 "},
                      // a negative surtax percent raises the payout above income - tax
                      TaxCase{2000, 500, -10, 300, -30, 1730, " 300 ", "-30 ", " 1730 "}));

// ---------------------------------------------------------------- Names
TEST(PayrollNames, OnlyALowerCaseDChangesANameAndTheAmountsStay) {
    TempDir dir;
    const std::vector<Worker> before = {
        {"Ana", 100, 1000, 10, 1, 989}, {"Boris", 200, 2000, 20, 2, 1978},
        {"Cvita", 300, 3000, 30, 3, 2967}, {"Dinko", 400, 4000, 40, 4, 3956}};
    // Bytes 40 to 127 hold something else here, so that a name-only write shows that it leaves them.
    dir.write(kFile, fileOf(before, 'x'));
    // The answers go to the four workers in order: D, da and an empty line leave the first three
    // as they are, and d asks for Dinko's new name. The keys xyz and the one-second pause come
    // before the second snapshot, so it would show any reaction to them.
    ProgramRun run(payroll,
                   script({"line 4", "line 7", "line D", "line da", "line", "line d", "line Dinko Dvornik",
                           "wait PRITISNITE", "snap done", "type xyz", "sleep 1", "snap still", "key space",
                           "line 9"}),
                   in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();

    const std::string file = dir.read(kFile);
    ASSERT_EQ(file.size(), 4u * kRecord);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(file.substr((n - 1) * kRecord, kRecord), recordBytes(before[n - 1], 'x')) << n;
    // Only the name differs in the expected record; the old amounts and the x bytes must survive,
    // which a program that rewrote the whole record from its fields would fail.
    Worker changed = before[3];
    changed.name = "Dinko Dvornik";
    EXPECT_EQ(file.substr(3 * kRecord, kRecord), recordBytes(changed, 'x'));

    // The questions scroll down one cleared screen; each shows the name with its blanks.
    EXPECT_EQ(run.text("done", 1, 1, 38), "Sadašnje stanje - Ana                 ");
    EXPECT_EQ(run.text("done", 1, 39, 2), "  ");
    bool sawDinko = false;
    for (int r = 1; r <= 25; ++r)
        if (run.row("done", r) == "Sadašnje stanje - Dinko") sawDinko = true;
    EXPECT_TRUE(sawDinko);
    // Zero means that the line was not found. The assertion that follows needs more than 1, so
    // that the row above it exists before it is read.
    int closing = 0;
    for (int r = 1; r <= 25; ++r)
        if (run.row("done", r) == std::string(11, ' ') + "PRITISNITE >SPACE< ZA NASTAVAK") closing = r;
    ASSERT_GT(closing, 1);
    EXPECT_EQ(run.row("done", closing - 1), "") << "an empty line stands before the closing line";
    // Other keys do not end the wait.
    EXPECT_TRUE(run.snap("still").rows == run.snap("done").rows);
}

TEST(PayrollNames, ACommaAsksAgainAndALongNameIsCut) {
    TempDir dir;
    ProgramRun run(payroll,
                   script({"line 0", "line 1", "line 2", "line Horvat, Ivan", "line Ivan Horvat",
                           "line Aleksandar Aleksandrović Petrović", "line 9"}),
                   in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    const std::string file = dir.read(kFile);
    ASSERT_EQ(file.size(), 2u * kRecord);
    EXPECT_EQ(workerAt(file, 1).name, padded("Ivan Horvat"));
    EXPECT_EQ(workerAt(file, 2).name, cp852::fromUtf8("Aleksandar Aleksandr"));
}

TEST(PayrollNames, EnteringFewerWorkersKeepsTheRecordsAboveAndAddingOneOverwritesTheNext) {
    TempDir dir;
    const std::vector<Worker> before = {
        {"Ana", 100, 1000, 10, 1, 989}, {"Boris", 200, 2000, 20, 2, 1978}, {"Cvita", 300, 3000, 30, 3, 2967}};
    dir.write(kFile, fileOf(before));
    // The count starts at 3 and choice 1 lowers it to 1 while the file keeps its three records.
    // Choice 2 then takes number 2, which overwrites Boris; Cvita in record 3 is outside the count
    // and stays as it was.
    ProgramRun run(payroll, script({"line 3", "line 1", "line 1", "line Zora", "line 2", "line Vera", "line 9"}), in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    const std::string file = dir.read(kFile);
    ASSERT_EQ(file.size(), 3u * kRecord);
    EXPECT_EQ(file.substr(0, kRecord), recordBytes({"Zora"})) << "choice 1 erases the amounts";
    EXPECT_EQ(file.substr(kRecord, kRecord), recordBytes({"Vera"})) << "choice 2 writes the record after the count";
    EXPECT_EQ(file.substr(2 * kRecord, kRecord), recordBytes(before[2]));
}

// ---------------------------------------------------------------- Sorting
TEST(PayrollSort, SortsNamesByByteCodeAndLeavesTheAmountsWithTheirRecords) {
    TempDir dir;
    // Each record has its own amounts, so a sort that moved whole records would be told apart from
    // one that moves names only. The two equal "Ana" entries cover a tie.
    const std::vector<Worker> before = {
        {cp852::fromUtf8("Čolić"), 1, 10, 0, 0, 0}, {"Anamarija", 2, 20, 0, 0, 0},
        {cp852::fromUtf8("Zorić"), 3, 30, 0, 0, 0}, {"Ana Marija", 4, 40, 0, 0, 0},
        {"ana", 5, 50, 0, 0, 0}, {"Ana", 6, 60, 0, 0, 0}, {"Ana", 7, 70, 0, 0, 0}};
    dir.write(kFile, fileOf(before, 'x'));
    std::vector<std::string> steps = {"line 7", "line 8"};
    for (const std::string& s : listAndSnap("list")) steps.push_back(s);
    steps.push_back("line 9");
    ProgramRun run(payroll, join(steps), in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();

    // A blank before any letter, capitals before small letters, Č (code 172) after every plain letter.
    const std::vector<std::string> sorted = {"Ana", "Ana", "Ana Marija", "Anamarija", cp852::fromUtf8("Zorić"),
                                             "ana", cp852::fromUtf8("Čolić")};
    const std::string file = dir.read(kFile);
    ASSERT_EQ(file.size(), 7u * kRecord);
    // The expected record keeps the amounts of position n and takes the name that sorts to
    // position n. Record 5 held "ana" with 50, so it must end as "Zorić" with 50, which the
    // listing shows on row 7.
    for (int n = 1; n <= 7; ++n) {
        Worker w = before[n - 1];
        w.name = sorted[n - 1];
        EXPECT_EQ(file.substr((n - 1) * kRecord, kRecord), recordBytes(w, 'x')) << "record " << n;
    }
    EXPECT_EQ(run.text("list", 7, 1, 24), "Zorić                50 ") << "the amounts stand beside other names";
    EXPECT_EQ(run.text("list", 9, 1, 24), "Čolić                70 ");
}

// The exchange sort exactly as the program's rule states it, on the file's bytes: for each i and
// each later j, both names read afresh (zero bytes read as blanks, past the end as blanks), and
// when i's sorts strictly after j's, two name-only writes (a write past the end makes the record
// whole with zero bytes).
std::string exchangeSorted(std::string file, int count) {
    auto nameAt = [&](int n) {
        std::string name(20, '\0');
        for (std::size_t k = 0; k < 20; ++k) {
            const std::size_t at = static_cast<std::size_t>(n - 1) * kRecord + k;
            // Bytes past the end become zero here and blanks two lines below, so a missing record
            // reads as a blank name and sorts before every name that begins with a letter.
            name[k] = at < file.size() ? file[at] : '\0';
        }
        for (char& c : name) c = c == '\0' ? ' ' : c;
        return name;
    };
    auto putName = [&](int n, const std::string& name) {
        const std::size_t at = static_cast<std::size_t>(n - 1) * kRecord;
        // The record is made whole before the name goes in, because replace() would throw at a
        // position past the end. In a file of two records, writing name 4 lengthens it from 256 to
        // 512 bytes.
        if (file.size() < at + kRecord) file.resize(at + kRecord, '\0');
        file.replace(at, 20, name);
    };
    // The arguments are swapped inside, so this asks whether b comes before a; equal names give
    // false and are not written, which leaves their zero bytes alone. The comparison is unsigned
    // because code 172 would be negative in a signed char and sort before every plain letter.
    auto after = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    };
    for (int i = 1; i <= count - 1; ++i)
        for (int j = i + 1; j <= count; ++j) {
            const std::string first = nameAt(i), second = nameAt(j);
            if (after(first, second)) {
                putName(j, first);
                putName(i, second);
            }
        }
    return file;
}

std::vector<Worker> reversedWorkers(int count) {
    std::vector<Worker> workers;
    for (int k = count; k >= 1; --k) {
        char name[21];
        // The five digits with leading zeros make byte order agree with number order; without them
        // "Radnik 10" would sort before "Radnik 9". The amounts are derived from k, so a record
        // can still be recognised after its name has moved.
        std::snprintf(name, sizeof name, "Radnik %05d", k);
        workers.push_back({name, static_cast<float>(k), static_cast<float>(2 * k), 0, 0, static_cast<float>(-k)});
    }
    return workers;
}

TEST(PayrollSort, TwoThousandRecordsInReverseGiveTheExchangeSortsBytes) {
    TempDir dir;
    const std::string before = fileOf(reversedWorkers(2000), 'x');
    dir.write(kFile, before);
    ProgramRun run(payroll, script({"line 2000", "line 8", "line 9"}), in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    const std::string after = dir.read(kFile);
    ASSERT_EQ(after.size(), before.size());
    // The strings are compared inside EXPECT_TRUE, so a mismatch reports the short message rather
    // than two texts of 256,000 bytes.
    EXPECT_TRUE(after == exchangeSorted(before, 2000)) << "the same bytes as exchanging record by record";
    EXPECT_EQ(workerAt(after, 1).name, padded("Radnik 00001"));
    // Record 1 began as worker 2000 of the reversed list, and its untaxed amount was 2000; only
    // the name has changed to 00001.
    EXPECT_EQ(workerAt(after, 1).untaxed, 2000) << "the amounts stay with their record numbers";
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), kFile) << "nothing written aside is left behind";
}

// The sort runs in a child process that is killed with SIGKILL at ten moments spread up to a little
// after the time the sorted file takes the old one's place; every time the file holds the old bytes
// or the sorted ones.
TEST(PayrollSort, AKillAtAnyMomentLeavesTheOldFileOrTheSortedOne) {
    TempDir dir;
    const int count = 32767;
    const std::string before = fileOf(reversedWorkers(count));
    std::vector<Worker> ascending = reversedWorkers(count);
    // The expected bytes are built directly, since the exchange model would need about 537 million
    // comparisons for 32767 records. The list named ascending is in falling order, so reading it
    // from the back gives record 1 the name "Radnik 00001".
    std::string sorted = before;
    for (int n = 1; n <= count; ++n) sorted.replace(static_cast<std::size_t>(n - 1) * kRecord, 20, padded(ascending[count - n].name));

    const auto seconds = [](auto since) { return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count(); };
    // The inode number tells a file put in the old one's place from the same file written again,
    // which a look at its name could not. Zero stands for a file that cannot be examined.
    const auto inode = [&] {
        struct stat st {};
        return ::stat((dir / kFile).c_str(), &st) == 0 ? st.st_ino : 0;
    };
    // Without a kill: returns when the file was replaced, watching its inode.
    auto runChild = [&](double killAfterSeconds) {
        dir.write(kFile, before);
        // The inode is read after the file is written and before the fork, so the child cannot
        // replace the file before the old number is known.
        const ino_t oldInode = inode();
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = ::fork();
        if (pid == 0) {
            // The child runs the whole program and leaves through _exit, which skips the
            // destructors of objects copied from the parent, dir among them, and the exit handlers
            // of the test process.
            ProgramRun run(payroll, script({"line " + std::to_string(count), "line 8", "line 9"}), in(dir));
            ::_exit(run.how() == RunOutcome::ended ? 0 : 1);
        }
        double replacedAt = -1;
        // Both branches measure from the same start, taken before the fork, so a kill time and a
        // replacement time can be compared directly. The watching branch gives up after 60 seconds
        // instead of looping for good if the file is never replaced.
        if (killAfterSeconds >= 0) {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(killAfterSeconds));
            ::kill(pid, SIGKILL);
        } else {
            while (inode() == oldInode && seconds(start) < 60) std::this_thread::sleep_for(std::chrono::microseconds(100));
            replacedAt = seconds(start);
        }
        // Waiting for the child makes sure that it is gone before the caller reads the file or the
        // next round writes it. A normal exit with status 0 is demanded only of the run without a
        // kill.
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(killAfterSeconds >= 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        return replacedAt;
    };

    const double replacedAt = runChild(-1);
    ASSERT_TRUE(dir.read(kFile) == sorted);
    int old = 0, done = 0;
    for (int k = 1; k <= 10; ++k) {
        // The eighth kill falls at the measured moment and the tenth a quarter later: with a
        // replacement at 0.8 s the kills come at 0.1 s, 0.2 s and so on up to 1.0 s.
        const double moment = replacedAt * k / 8;
        runChild(moment);
        const std::string after = dir.read(kFile);
        // How many of each kind turn up depends on timing, so the counts are only printed; a
        // mixture of old and new bytes is the one outcome that fails.
        if (after == before) ++old;
        else if (after == sorted) ++done;
        else ADD_FAILURE() << "a kill at " << moment << " s left a mixed file";
    }
    std::printf("the sorted file took the old one's place %.3f s after the start; after the kills at eighths of that: "
                "%d old files, %d sorted\n", replacedAt, old, done);
}

// Names with zero bytes, a count above the file's records and a file cut inside a record: the
// records that the exchanges write get blank-padded names and are made whole, the others stay.
TEST(PayrollSort, OddFilesGiveTheExchangeSortsBytesToo) {
    // The explicit lengths 5 and 4 keep the zero bytes, which a plain literal would lose at the
    // first one. With two records and a count of 4, the two missing names are blank and sort
    // first, so the file grows to four records: two blank names, then Ivo and Mara. In the cut
    // file the second record has 33 bytes; it gets the name Tea, keeps the 13 bytes after the name
    // and is filled up with 95 zeros.
    const struct {
        const char* name;
        std::string file;
        int count;
    } cases[] = {
        {"zero bytes in a name", fileOf({{"Zora", 0, 1, 0, 0, 0}}) + std::string("Ana\0\0", 5) + std::string(123, '\0') +
                                     fileOf({{"Ana", 0, 3, 0, 0, 0}, {std::string("Ana\0", 4), 0, 4, 0, 0, 0}}), 4},
        {"count above the records", fileOf({{"Mara", 0, 1, 0, 0, 0}, {"Ivo", 0, 2, 0, 0, 0}}), 4},
        {"file cut inside a record", fileOf({{"Tea", 0, 1, 0, 0, 0}}) + "Bor" + std::string(30, 'y'), 2},
        {"already sorted", fileOf({{"Ana", 0, 1, 0, 0, 0}, {"Ivo", 0, 2, 0, 0, 0}}, 'z'), 2},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write(kFile, c.file);
        ProgramRun run(payroll, script({"line " + std::to_string(c.count), "line 8", "line 9"}), in(dir));
        ASSERT_EQ(run.how(), RunOutcome::ended) << c.name << ": " << run.message();
        EXPECT_TRUE(dir.read(kFile) == exchangeSorted(c.file, c.count)) << c.name;
    }
}

// ---------------------------------------------------------------- Counts
struct CountCase {
    // Kept as text so that the program receives exactly these characters, for example "2.5".
    const char* typed;
    int records;  // the records that the operations reach
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << "count " << c.typed; }

class PayrollCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(PayrollCount, OperationsReachTheRecordsUpToTheCount) {
    const CountCase& c = GetParam();
    TempDir dir;
    // The names stand in falling order and the incomes are equal, so the tax shows which records
    // choice 4 reached and the names show which ones the sort reached.
    const std::vector<Worker> before = {
        {"Cvita", 0, 2000, 0, 0, 0}, {"Boris", 0, 2000, 0, 0, 0}, {"Ana", 0, 2000, 0, 0, 0}};
    dir.write(kFile, fileOf(before));
    std::vector<std::string> steps = {std::string("line ") + c.typed, "line 4", "line 10", "line 8", "line 6"};
    for (const std::string& s : listAndSnap("list")) steps.push_back(s);
    steps.insert(steps.end(), {"line 7"});
    // Choice 7 asks one question for each worker within the count, so the number of answers has to
    // match; any left over would be taken as later input. The letter n changes nothing.
    for (int k = 0; k < c.records; ++k) steps.push_back("line n");
    steps.insert(steps.end(), {"wait PRITISNITE", "key space", "line 9"});
    ProgramRun run(payroll, join(steps), in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();

    const std::string file = dir.read(kFile);
    ASSERT_EQ(file.size(), 3u * kRecord);
    for (int n = 1; n <= 3; ++n) {
        const Worker w = workerAt(file, n);
        const bool reached = n <= c.records;
        // A reached record is taxed at 20 % of 2000, which is 400; the others keep their zero.
        EXPECT_EQ(w.tax, reached ? 400.f : 0.f) << "record " << n;
    }
    // With 2.5 only records 1 and 2 are exchanged. Ana would sort first of the three but stays in
    // record 3, outside the count.
    if (c.records == 2) {
        EXPECT_EQ(workerAt(file, 1).name, padded("Boris"));
        EXPECT_EQ(workerAt(file, 2).name, padded("Cvita"));
        EXPECT_EQ(workerAt(file, 3).name, padded("Ana"));
    } else {
        EXPECT_EQ(file, fileOf(before)) << "nothing was reached, nothing changed";
    }
    EXPECT_EQ(run.printerLines().size(), 3u + c.records);
    // Worker r - 2 stands on row r, so with two workers rows 3 and 4 are filled and row 5 is
    // empty.
    for (int r = 3; r <= 5; ++r)
        EXPECT_EQ(run.row("list", r).empty(), r - 2 > c.records) << "list row " << r;
}

INSTANTIATE_TEST_SUITE_P(Counts, PayrollCount,
                         ::testing::Values(CountCase{"0", 0}, CountCase{"-3", 0}, CountCase{"2.5", 2}));

TEST(PayrollCount, AddingAWorkerToACountOfNoneWritesRecordOne) {
    TempDir dir;
    // Choice 2 adds to the current count, so a count of 0 leads to record 1. The folder starts
    // without a worker file, and the single record must be all that the new one holds.
    std::vector<std::string> steps = {"line 0", "line 2", "line Ana"};
    for (const std::string& s : listAndSnap("list")) steps.push_back(s);
    steps.push_back("line 9");
    ProgramRun run(payroll, join(steps), in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_EQ(dir.read(kFile), recordBytes({"Ana"}));
    EXPECT_EQ(run.text("list", 3, 1, 23), "Ana                  0 ");
    EXPECT_EQ(run.row("list", 4), "");
}

// ---------------------------------------------------------------- Files the program did not write
TEST(PayrollFile, RecordsBeyondTheEndReadAsBlankNamesWithZeroAmounts) {
    TempDir dir;
    dir.write(kFile, fileOf({{"Ana", 500, 2000, 300, 30, 1670}, {"Boris", 0, 1000, 200, 20, 780}}));
    // The count of 4 is twice what the file holds, so workers 3 and 4 come from beyond its end.
    std::vector<std::string> steps = {"line 4"};
    for (const std::string& s : listAndSnap("list")) steps.push_back(s);
    steps.insert(steps.end(), {"line 6", "line 9"});
    ProgramRun run(payroll, join(steps), in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_EQ(run.text("list", 3, 1, 26), "Ana                  2000 ");
    EXPECT_EQ(run.text("list", 4, 65, 5), " 780 ");
    // Rows 5 and 6 are workers 3 and 4. The name field must be blank and not leftover bytes from
    // the record read before it.
    for (int r = 5; r <= 6; ++r) {
        EXPECT_EQ(run.text("list", r, 1, 20), std::string(20, ' ')) << r;
        EXPECT_EQ(run.text("list", r, 21, 3), " 0 ") << r;
        EXPECT_EQ(run.text("list", r, 65, 3), " 0 ") << r;
    }
    ASSERT_EQ(run.printerLines().size(), 7u);
    EXPECT_EQ(run.printerLines()[6], std::string(21, ' ') + " 0        0          0        0        0 ");
    EXPECT_EQ(dir.read(kFile).size(), 2u * kRecord) << "listing and printing write nothing";
}

TEST(PayrollFile, AFileCutInsideARecordIsReadWithoutACrash) {
    TempDir dir;
    // One whole record, then 26 bytes of a second: its name and the untaxed amount and half of
    // the income.
    const std::string whole = fileOf({{"Ana", 500, 2000, 300, 30, 1670}, {"Boris", 100, 1000, 200, 20, 780}});
    // The cut leaves 154 bytes. The name and the untaxed amount of record 2 are complete and must
    // be shown; its tax lies wholly past the end and must read as 0. The half income is not
    // checked.
    dir.write(kFile, whole.substr(0, kRecord + 26));
    std::vector<std::string> steps = {"line 2"};
    for (const std::string& s : listAndSnap("list")) steps.push_back(s);
    steps.push_back("line 9");
    ProgramRun run(payroll, join(steps), in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_EQ(run.text("list", 3, 65, 6), " 1670 ");
    EXPECT_EQ(run.text("list", 4, 1, 20), padded("Boris"));
    EXPECT_EQ(run.text("list", 4, 31, 5), " 100 ");
    EXPECT_EQ(run.text("list", 4, 45, 3), " 0 ");
    EXPECT_EQ(dir.read(kFile), whole.substr(0, kRecord + 26));
}

TEST(PayrollFile, AFileShorterThanARecordIsReadWithoutACrash) {
    TempDir dir;
    // 22 bytes in all: a full name and two of the four bytes of the untaxed amount. Only the name
    // and the tax, which lies past the end, are checked.
    dir.write(kFile, std::string("Ana") + std::string(17, ' ') + "\x01\x02");
    std::vector<std::string> steps = {"line 1"};
    for (const std::string& s : listAndSnap("list")) steps.push_back(s);
    steps.push_back("line 9");
    ProgramRun run(payroll, join(steps), in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_EQ(run.text("list", 3, 1, 20), padded("Ana"));
    EXPECT_EQ(run.text("list", 3, 45, 3), " 0 ");
}

// ---------------------------------------------------------------- No printer
// payroll with a printer destination in a folder that does not exist.
void payrollWithoutPrinter(Console& con) {
    // The printer is exchanged before payroll starts, so the program meets the missing folder only
    // when it prints. The wrapper has the same signature as payroll, so ProgramRun can run it in
    // the same way.
    con.machine().printer = makePrinter(Settings::parse("printer = no-such-folder/printer.txt"),
                                        con.machine().disks.current, {});
    payroll(con);
}

TEST(PayrollPrint, AMissingPrinterEndsWithItsMessageAndLeavesTheFileIntact) {
    TempDir dir;
    const std::string before = fileOf({{"Ana", 500, 2000, 300, 30, 1670}, {"Boris", 0, 1000, 200, 20, 780}});
    dir.write(kFile, before);
    // No choice 9 follows, because the error ends the program. The text on row 1 shows that choice
    // 6 had already put up its own screen when the printer failed.
    ProgramRun run(payrollWithoutPrinter, script({"line 2", "line 6", "wait Printer", "snap failed"}), in(dir));
    EXPECT_EQ(run.how(), RunOutcome::error);
    EXPECT_NE(run.message().find("Printer not ready"), std::string::npos) << run.message();
    EXPECT_NE(run.message().find("no-such-folder"), std::string::npos) << run.message();
    EXPECT_EQ(run.text("failed", 1, 25, 13), "T I S K A M !");
    EXPECT_EQ(dir.read(kFile), before);
    // Equal numbers of opens and closes show that the file is closed on the error path too.
    EXPECT_EQ(run.events("open").size(), run.events("close").size()) << "the worker file was closed";
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

// At 18 % the worker lines are longer than 80 columns; each still goes out as one line.
TEST(PayrollPrint, WorkerLinesAtEighteenPercentArePrintedWholeInPrinterTxt) {
    // The second folder keeps the printer's output apart from the worker file.
    TempDir dir, out;
    dir.write(kFile, fileOf({{cp852::fromUtf8("Ana Anić"), 1000, 10000, 0, 0, 0}, {"Boris", 500, 12345.5f, 0, 0, 0}}));
    HeadlessOptions options = in(dir);
    options.out = out.path();
    ProgramRun run(payroll, script({"line 2", "line 4", "line 18", "line 6", "line 9"}), options);
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    // For Boris 20 % of 11845.5 is 2369.1 and 15 % of 10645.5 is 1596.825, together 3965.925; 18 %
    // of that is 713.8665. Amounts are printed with at most seven digits, so the payout ends as
    // 7665.708. The name, stored in code page 852, is expected here in UTF-8.
    const std::string expected =
        "IME                   DOHODAK     NEPOREZ      POREZ      PRIREZ      ISPLATA\n" + std::string(78, '_') +
        "\n\n"
        "Ana Anić              10000        1000          3045        548.1        6406.9 \n"
        "Boris                 12345.5        500          3965.925        713.8665        7665.708 \n";
    EXPECT_EQ(out.read("printer.txt"), expected) << "one line a worker, nothing split off";
    EXPECT_GT(run.printerLines()[3].size(), 80u);
}

// A printer command that fails is the run time's Device fault, never a printout gone well.
TEST(PayrollPrint, APrinterCommandThatExitsWithOneIsADeviceFault) {
    TempDir dir, out;
    dir.write(kFile, fileOf({{"Ana", 500, 2000, 300, 30, 1670}}));
    // The bar sends the printout to a command; false is the standard command that does nothing but
    // exit with status 1.
    out.write("console.conf", "printer = | false\n");
    HeadlessOptions options = in(dir);
    options.out = out.path();
    options.settings = out / "console.conf";
    ProgramRun run(payroll, script({"line 1", "line 6", "line 9"}), options);
    EXPECT_EQ(run.how(), RunOutcome::error);
    EXPECT_EQ(run.message(), "Device fault: printer command false exited with status 1");
    EXPECT_EQ(run.result().exitStatus, 4);
    // rfind with position 0 tests only the beginning of the row, so whatever stands after the
    // message does not matter.
    EXPECT_EQ(run.row(25).rfind("Device fault: printer command false exited with status 1", 0), 0u)
        << "shown on the bottom row like every run-time error: " << run.row(25);
}

// ---------------------------------------------------------------- Overflow
TEST(PayrollTax, AResultBeyondSinglePrecisionIsOverflowAndNothingIsWritten) {
    TempDir dir;
    // At 1000 % the surtax is ten times the tax. For 3e38 the tax is about 1.05e38 and still fits
    // a single, but the surtax of about 1.05e39 exceeds the largest single, roughly 3.4e38. For
    // Ana the same steps give 400 and 4000.
    const std::string before = fileOf({{"Ana", 0, 2000, 1, 2, 3}, {"Boris", 0, 3e38f, 4, 5, 6}, {"Cvita", 0, 100, 7, 8, 9}});
    dir.write(kFile, before);
    ProgramRun run(payroll, script({"line 3", "line 4", "line 1000", "wait Overflow", "snap failed"}), in(dir));
    EXPECT_EQ(run.how(), RunOutcome::error);
    EXPECT_EQ(run.message(), "Overflow");
    EXPECT_EQ(run.result().exitStatus, 4);
    EXPECT_EQ(run.row("failed", 25).rfind("Overflow", 0), 0u);
    const std::string after = dir.read(kFile);
    // Records are computed and written one after another, so the first keeps its new values when
    // the second fails. The comparison starts at byte 128, where Boris's record begins.
    EXPECT_EQ(after.substr(kRecord), before.substr(kRecord)) << "the record that overflowed and those after it stay";
    EXPECT_EQ(workerAt(after, 1).surtax, 4000) << "the record before it was computed";
    EXPECT_EQ(run.events("open").size(), run.events("close").size());
}

// ---------------------------------------------------------------- A list longer than the screen
TEST(PayrollList, ALongListGoesOnScreenfulByScreenful) {
    TempDir dir;
    std::vector<Worker> workers;
    // The income equals the worker's number, so a name shown beside another worker's amount would
    // be noticed.
    for (int k = 1; k <= 25; ++k) workers.push_back({"Radnik " + std::to_string(k), 0, static_cast<float>(k), 0, 0, 0});
    dir.write(kFile, fileOf(workers));
    ProgramRun run(payroll,
                   script({"line 25", "line 5", "wait ZA NASTAVAK", "snap first", "type x", "sleep 1", "snap held",
                           "key space", "wait Radnik 25", "snap second", "key space", "line 9"}),
                   in(dir));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_EQ(run.text("first", 1, 1, 3), "IME");
    EXPECT_EQ(run.text("first", 2, 12, 30), "PRITISNITE >SPACE< ZA NASTAVAK");
    // Rows 3 to 25 hold 23 workers, and row 2 carries the prompt because no row is left below
    // them. The width is the digits plus two blanks, so worker 15 is compared with " 15 ".
    for (int k = 1; k <= 23; ++k) {
        EXPECT_EQ(run.text("first", k + 2, 1, 20), padded("Radnik " + std::to_string(k))) << k;
        EXPECT_EQ(run.text("first", k + 2, 21, static_cast<int>(std::to_string(k).size()) + 2),
                  " " + std::to_string(k) + " ") << k;
    }
    EXPECT_TRUE(run.snap("held").rows == run.snap("first").rows) << "only the space bar goes on";
    EXPECT_EQ(run.text("second", 1, 1, 3), "IME");
    // The prompt is gone from row 2 on the last screen, and the two remaining workers start again
    // at row 3 with nothing of the first screen below them.
    EXPECT_EQ(run.row("second", 2), "");
    EXPECT_EQ(run.text("second", 3, 1, 20), padded("Radnik 24"));
    EXPECT_EQ(run.text("second", 4, 1, 20), padded("Radnik 25"));
    EXPECT_EQ(run.row("second", 5), "");
}

}  // namespace
