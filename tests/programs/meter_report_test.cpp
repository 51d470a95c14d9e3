// meter-report end to end: a reader types a whole reading period and the form fills screen by
// screen with the readings, differences, kWh and totals; beeps, wipes, waits and odd entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

void meterReport(Console& con);

namespace {

constexpr double kTick = 1 / 18.2;
// The pixel rows that the wipes clear.
constexpr int kBandTop = 130;
constexpr int kBandBottom = 420;

// What the reader types, entry by entry, in the order the program asks.
struct Session {
    std::vector<std::string> screen1 = {
        "01.12.26.", "07.30", "01.01.27.", "08.15",  // start date and hour, end date and hour
        "12345678", "40", "87654321", "20",          // Trafo I number and constant, Trafo III
        "100", "112.3456",                           // Trafo I VT: start, end
        "200", "250.5",                              // Trafo I NT
        "300", "299.5",                              // Trafo III VT
        "400", "400",                                // Trafo III NT
    };
    std::vector<std::string> screen2 = {
        "S-998877", "30",  // summation number and constant
        "100", "112.3456", "10", "20",  // sumand A, sumand B
        "30", "40.2", "50", "51",       // register VT, register NT
    };
    std::vector<std::string> screen3 = {
        "MX-42", "40",          // Maxiprint number and constant
        "100", "112.3456",      // Maxiprint VT
        "7", "8.0004",          // Maxiprint NT
    };

    // The script: each screen's entries typed once its labels show, a snap at each space wait,
    // then the space bar. Screens 2 and 3 end with the same wait text.
    std::vector<std::string> steps() const {
        std::vector<std::string> s;
        for (const auto& entry : screen1) s.push_back("line " + entry);
        s.insert(s.end(), {"wait pritisnite  > SPACE <", "snap screen1", "key space", "wait SUMARNI BROJČANIK"});
        for (const auto& entry : screen2) s.push_back("line " + entry);
        s.insert(s.end(), {"wait pritisnite > SPACE <", "snap screen2", "key space", "wait MAXIPRINT"});
        for (const auto& entry : screen3) s.push_back("line " + entry);
        s.insert(s.end(), {"wait pritisnite > SPACE <", "snap screen3", "key space"});
        s.insert(s.end(), {"wait TEMELJNA BROJILA", "wait pritisnite > SPACE <", "snap summary", "key space"});
        return s;
    }
};

std::string join(const std::vector<std::string>& steps) {
    std::string text;
    for (const auto& step : steps) text += step + "\n";
    return text;
}

ProgramRun run(const std::vector<std::string>& steps) { return ProgramRun(meterReport, join(steps)); }
ProgramRun run(const Session& session) { return run(session.steps()); }

// Index of the step that types the n-th entry of the whole session (from 0).
std::size_t entryStep(const std::vector<std::string>& steps, int n) {
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].rfind("line ", 0) == 0 && n-- == 0) return i;
    throw std::out_of_range("no such entry");
}

// Holds the script before the n-th entry is typed until `waitText` shows, and snaps the screen.
void snapBeforeEntry(std::vector<std::string>& steps, int n, const std::string& waitText, const std::string& snap) {
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(entryStep(steps, n)), {"wait " + waitText, "snap " + snap});
}

// Holds the script after the n-th entry is typed until `waitText` shows, and snaps the screen.
void snapAfterEntry(std::vector<std::string>& steps, int n, const std::string& waitText, const std::string& snap) {
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(entryStep(steps, n) + 1), {"wait " + waitText, "snap " + snap});
}

// Entry numbers of the whole session.
constexpr int kTrafoOneNumberEntry = 4;
constexpr int kTrafoOneConstantEntry = 5;
constexpr int kTrafoThreeNumberEntry = 6;
constexpr int kTrafoThreeConstantEntry = 7;
constexpr int kTrafoThreeNtEndEntry = 15;
constexpr int kRegisterNtEndEntry = 25;
constexpr int kMaxiprintConstantEntry = 27;
constexpr int kMaxiprintNtEndEntry = 31;

struct Expect {
    int row, column;
    std::string text;
};

// Characters, not bytes, of a UTF-8 text.
int length(const std::string& utf8) {
    return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void expectTexts(const ProgramRun& r, const std::string& snap, const std::vector<Expect>& texts) {
    for (const Expect& e : texts)
        EXPECT_EQ(r.text(snap, e.row, e.column, length(e.text)), e.text)
            << snap << " at row " << e.row << ", column " << e.column;
}

// ---------------------------------------------------------------- A whole reading period

TEST(MeterReportSession, FillsEveryFieldOfEachScreenAtItsRowAndColumn) {
    ProgramRun r = run(Session{});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();

    expectTexts(r, "screen1", {
        {1, 1, "pritisnite  > SPACE <"},
        {2, 1, std::string(77, '_')},
        {4, 21, "IZVJEŠTAJ O OČITANJU OBRAČUNSKIH BROJILA"},
        {5, 33, "RADNA ENERGIJA"},
        {6, 1, "KVR - DP MERIDAN"},
        {7, 1, "TS Vrhovinac"}, {7, 35, "Konačno stanje dana"}, {7, 67, "u"}, {7, 77, "sati"},
        {8, 1, "Napon 110/30/10 kV"}, {8, 35, "Početno stanje dana"}, {8, 67, "u"}, {8, 77, "sati"},
        {8, 56, "01.12.26."}, {8, 70, "07.30"}, {7, 56, "01.01.27."}, {7, 70, "08.15"},
        {10, 15, "TRAFO I"}, {10, 55, "TRAFO III"},
        {12, 2, "Temeljno brojilo:"}, {12, 43, "Temeljno brojilo:"},
        {12, 23, "12345678"}, {13, 25, " 40 "}, {12, 64, "87654321"}, {13, 66, " 20 "},
        {15, 23, "VT"}, {20, 23, "NT"}, {15, 64, "VT"}, {20, 64, "NT"},
        // Trafo I VT and NT
        {15, 2, "K  112.3456 "}, {16, 2, "P  100 "}, {18, 2, "R  12.345 "}, {18, 24, "     494"},
        {20, 2, "K  250.5 "}, {21, 2, "P  200 "}, {23, 2, "R  50.5 "}, {23, 24, "    2020"},
        // Trafo III VT and NT: an end reading below the start, and equal readings
        {15, 43, "K  299.5 "}, {16, 43, "P  300 "}, {18, 43, "R -.5 "}, {18, 65, "     -10"},
        {20, 43, "K  400 "}, {21, 43, "P  400 "}, {23, 43, "R  0 "}, {23, 65, "       0"},
        // 493.8 + 2020 - 10 + 0 = 2503.8, without its fraction
        {26, 2, "UKUPNO (Trafo I (VT+NT)) + (Trafo III (VT+NT))"}, {26, 57, "    2503"}, {26, 75, "kWh"},
        {28, 1, std::string(20, ' ') + "Zbirka Suite za računala  "}, {28, 48, "  2026"},
    });

    expectTexts(r, "screen2", {
        {1, 1, "pritisnite > SPACE <"},
        {10, 12, "SUMARNO BROJILO"}, {10, 52, "SUMARNI BROJČANIK"},
        {12, 2, "Sumarno brojilo br."}, {12, 43, "Sumarni brojčanik br."},
        {12, 24, "S-998877"}, {12, 65, "S-998877"}, {13, 23, " 30 "}, {13, 64, " 30 "},
        {15, 23, "Sumand A"}, {20, 23, "Sumand B"},
        {15, 2, "K  112.3456 "}, {16, 2, "P  100 "}, {18, 2, "R  12.34 "}, {18, 24, "     370"},
        {20, 2, "K  20 "}, {21, 2, "P  10 "}, {23, 2, "R  10 "}, {23, 24, "     300"},
        {15, 43, "K  40.2 "}, {16, 43, "P  30 "}, {18, 43, "R  10.2 "}, {18, 65, "     306"},
        {20, 43, "K  51 "}, {21, 43, "P  50 "}, {23, 43, "R  1 "}, {23, 65, "      30"},
        {25, 1, "Sumand A+B="}, {25, 20, "     670"}, {25, 34, "kWh"},
        {25, 42, "VT + NT ="}, {25, 60, "     336"}, {25, 76, "kWh"},
    });

    expectTexts(r, "screen3", {
        {1, 1, "pritisnite > SPACE <"},
        {10, 11, "MAXIPRINT"}, {12, 2, "Maxiprint broj:"}, {13, 2, "Konstanta brojčanika:"},
        {12, 24, "MX-42"}, {13, 24, " 40 "},
        {15, 27, "VT"}, {20, 27, "NT"}, {18, 52, "Ukupno VT + NT ="},
        {15, 2, "K  112.3456 "}, {16, 2, "P  100 "}, {18, 2, "R  12.346 "}, {18, 24, "     494"},
        {20, 2, "K  8.0004 "}, {21, 2, "P  7 "}, {23, 2, "R  1 "}, {23, 24, "      40"},
        {21, 55, "     534"}, {21, 70, "kwh"},
    });

    expectTexts(r, "summary", {
        {1, 1, "pritisnite > SPACE <"},
        {15, 15, "TEMELJNA BROJILA"}, {15, 40, " 2503 "}, {15, 60, "kWh"},
        {18, 15, "SUMARNO BROJILO"}, {18, 40, " 670.2 "}, {18, 60, "kWh"},
        {21, 15, "MAXIPRINT"}, {21, 40, " 533.84 "}, {21, 60, "kWh"},
    });
    // The register total (336) belongs to screen 2 only.
    EXPECT_EQ(r.row("summary", 18).find("336"), std::string::npos);
}

TEST(MeterReportSession, BeepsEveryEntryAndResultAndEndsWithTheSummaryTone) {
    ProgramRun r = run(Session{});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // Screen 1: 8 entries, 4 blocks of two beeped readings and a result, the total: 21.
    // Screen 2: 2 entries, 4 blocks of a beeped start reading and a result, two totals: 12.
    // Screen 3: 2 entries, 2 blocks as on screen 2, the tone of the space wait: 7.
    ASSERT_EQ(r.tones().size(), 41u);
    for (std::size_t i = 0; i + 1 < r.tones().size(); ++i) {
        EXPECT_EQ(r.tones()[i].hz, 500) << "tone " << i;
        EXPECT_NEAR(r.tones()[i].seconds, kTick, 1e-4) << "tone " << i;
    }
    EXPECT_EQ(r.tones().back().hz, 600) << "the summary tone";
    EXPECT_NEAR(r.tones().back().seconds, 2 * kTick, 1e-4);
}

// How many tones have sounded once the first `steps` steps of the session have been typed.
struct ToneCase {
    const char* name;
    std::size_t steps;
    std::size_t tones;
};

void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class MeterReportTones : public testing::TestWithParam<ToneCase> {};

TEST_P(MeterReportTones, ToneCountAtEachPointOfTheSession) {
    std::vector<std::string> steps = Session{}.steps();
    steps.resize(GetParam().steps);
    ProgramRun r = run(steps);
    ASSERT_EQ(r.how(), RunOutcome::stopped) << "waits for the next key: " << r.message();
    EXPECT_EQ(r.tones().size(), GetParam().tones);
    for (const ToneRecord& tone : r.tones()) EXPECT_EQ(tone.hz, 500);
}

// Steps: 16 entries of screen 1 and four steps to screen 2 (20); 10 entries of screen 2 and four
// steps to screen 3 (34); 6 entries of screen 3.
INSTANTIATE_TEST_SUITE_P(Session, MeterReportTones, testing::Values(
    ToneCase{"PeriodAndMeterEntries", 8, 8},
    ToneCase{"TrafoOneVtBothReadingsAndResult", 10, 11},
    ToneCase{"ScreenOneWithTotal", 16, 21},
    ToneCase{"SummationNumberAndConstant", 22, 23},
    ToneCase{"SumandAEndReadingNotBeeped", 24, 25},
    ToneCase{"SumandBAndSummationTotal", 26, 28},
    ToneCase{"RegisterBlocksAndRegisterTotal", 30, 33},
    ToneCase{"MaxiprintNumberAndConstant", 36, 35},
    ToneCase{"MaxiprintVt", 38, 37},
    ToneCase{"MaxiprintNtAndWaitTone", 40, 40}),
    [](const testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Block arithmetic

enum class Meter { base, summation, maxiprint };

struct BlockCase {
    const char* name;
    Meter meter;
    const char* start;
    const char* end;
    const char* constant;
    std::string difference;  // at (R row, number column), in the plain form
    std::string energy;      // at (R row, energy column), in the 8-place form
    std::string summary;     // the block's energy as the summary shows it (blank: not checked)
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class MeterReportBlock : public testing::TestWithParam<BlockCase> {};

// The block under test is the first block of its meter (left upper on the form); every other
// reading is 0 and every other constant 1, so the summary totals are this block's energy.
TEST_P(MeterReportBlock, DifferenceIsRoundedDownAndMultipliedByTheConstant) {
    const BlockCase& c = GetParam();
    Session s;
    for (int i = 8; i < 16; ++i) s.screen1[i] = "0";
    for (int i = 2; i < 10; ++i) s.screen2[i] = "0";
    for (int i = 2; i < 6; ++i) s.screen3[i] = "0";
    s.screen1[5] = s.screen1[7] = s.screen2[1] = s.screen3[1] = "1";
    std::string snap;
    int summaryRow = 0;
    switch (c.meter) {
    case Meter::base:
        s.screen1[5] = c.constant, s.screen1[8] = c.start, s.screen1[9] = c.end, snap = "screen1", summaryRow = 15;
        break;
    case Meter::summation:
        s.screen2[1] = c.constant, s.screen2[2] = c.start, s.screen2[3] = c.end, snap = "screen2", summaryRow = 18;
        break;
    case Meter::maxiprint:
        s.screen3[1] = c.constant, s.screen3[2] = c.start, s.screen3[3] = c.end, snap = "screen3", summaryRow = 21;
        break;
    }
    ProgramRun r = run(s);
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.text(snap, 18, 4, static_cast<int>(c.difference.size())), c.difference);
    EXPECT_EQ(r.text(snap, 18, 24, 8), c.energy);
    if (!c.summary.empty()) {
        EXPECT_EQ(r.text("summary", summaryRow, 40, static_cast<int>(c.summary.size())), c.summary);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MeterReportBlock, testing::Values(
    // 12.3456 keeps three decimals on a base meter: 12.345 (0.3 of a place is not enough to round up).
    BlockCase{"BaseMeterThreeDecimals", Meter::base, "100", "112.3456", "40", " 12.345 ", "     494", " 493 "},
    BlockCase{"MaxiprintAddsHalfAPlace", Meter::maxiprint, "100", "112.3456", "40", " 12.346 ", "     494", " 493.84 "},
    BlockCase{"SummationTwoDecimals", Meter::summation, "100", "112.3456", "40", " 12.34 ", "     494", " 493.6 "},
    BlockCase{"EndBelowStart", Meter::base, "100", "99.5", "40", "-.5 ", "     -20", "-20 "},
    BlockCase{"RoundingDownGoesTowardsMinusInfinity", Meter::base, "100", "99.9996", "40", "-.001 ", "       0", "-1 "},
    BlockCase{"EqualReadings", Meter::maxiprint, "250", "250", "40", " 0 ", "       0", " 0 "},
    BlockCase{"ConstantScalesTheEnergy", Meter::summation, "1000", "1250.5", "600", " 250.5 ", "  150300", " 150300 "}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Totals

TEST(MeterReportTotals, BaseTotalDropsItsFractionWhileTheOthersKeepIt) {
    Session s;
    s.screen1 = {"01.12.26.", "07.30", "01.01.27.", "08.15", "T1", "1", "T3", "1",
                 "0", "100.7", "0", "200.6", "0", "0", "0", "0"};
    s.screen2 = {"S", "1", "0", "100.7", "0", "200.6", "0", "5", "0", "7"};
    s.screen3 = {"M", "1", "0", "1.5", "0", "1.25"};
    ProgramRun r = run(s);
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    expectTexts(r, "screen1", {{18, 24, "     101"}, {23, 24, "     201"}, {26, 57, "     301"}});
    expectTexts(r, "screen2", {{18, 24, "     101"}, {23, 24, "     201"}, {25, 20, "     301"}, {25, 60, "      12"}});
    expectTexts(r, "screen3", {{18, 24, "       2"}, {23, 24, "       1"}, {21, 55, "       3"}});
    expectTexts(r, "summary", {{15, 40, " 301 "}, {18, 40, " 301.3 "}, {21, 40, " 2.75 "}});
}

// An energy beyond single precision is the run time's Overflow error, never "INF" on the form.
TEST(MeterReportTotals, EnergyBeyondSinglePrecisionIsOverflow) {
    std::vector<std::string> steps;
    for (const char* entry : {"01.12.26.", "07.30", "01.01.27.", "08.15", "T1", "10", "T3", "1", "0", "3E+38"})
        steps.push_back(std::string("line ") + entry);
    steps.insert(steps.end(), {"wait Overflow", "snap failed"});
    ProgramRun r = run(steps);
    EXPECT_EQ(r.how(), RunOutcome::error);
    EXPECT_EQ(r.message(), "Overflow");
    EXPECT_EQ(r.result().exitStatus, 4);
    for (int row = 1; row <= 29; ++row) EXPECT_EQ(r.row("failed", row).find("INF"), std::string::npos) << row;
}

// ---------------------------------------------------------------- Input line and waits

TEST(MeterReportInputLine, ShowsOnePromptAtATimeAndKeepsTheEndReadingOnlyOnScreensTwoAndThree) {
    std::vector<std::string> steps = Session{}.steps();
    // Before the Trafo III number: the previous prompt and answer are gone.
    snapBeforeEntry(steps, kTrafoThreeNumberEntry, "Trafo III - broj", "trafoThreePrompt");
    // Once the last block of each screen shows its energy: the snap falls in the tone that follows
    // it (the base total's, the register total's, the Maxiprint NT result's own).
    snapAfterEntry(steps, kTrafoThreeNtEndEntry, "R  0" + std::string(25, ' ') + "0", "baseTotal");
    snapAfterEntry(steps, kRegisterNtEndEntry, "336", "registerTotal");
    snapAfterEntry(steps, kMaxiprintNtEndEntry, "R  1" + std::string(24, ' ') + "40", "maxiprintNt");
    ProgramRun r = run(steps);
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();

    EXPECT_EQ(r.text("trafoThreePrompt", 1, 1, 34), "Trafo III - broj temeljnog brojila");
    EXPECT_EQ(r.row("trafoThreePrompt", 1).find("40"), std::string::npos) << "the earlier answer is blanked";
    EXPECT_EQ(r.text("trafoThreePrompt", 13, 25, 4), " 40 ");

    EXPECT_EQ(r.row("baseTotal", 1), "") << "screen 1 shows its results under a blank input line";
    EXPECT_EQ(r.text("baseTotal", 23, 65, 8), "       0");

    EXPECT_EQ(r.text("registerTotal", 1, 1, 39), "Sumarni brojčanik (NT) - konačno stanje");
    EXPECT_NE(r.row("registerTotal", 1).find("51"), std::string::npos) << "the answer stays with its prompt";
    EXPECT_EQ(r.text("registerTotal", 23, 65, 8), "      30");

    EXPECT_EQ(r.text("maxiprintNt", 1, 1, 31), "Maxiprint (NT) - konačno stanje");
    EXPECT_NE(r.row("maxiprintNt", 1).find("8.0004"), std::string::npos);
    EXPECT_EQ(r.text("maxiprintNt", 23, 24, 8), "      40");
}

TEST(MeterReportInputLine, MaxiprintNumberAndConstantShowOnlyOnceBothAreIn) {
    std::vector<std::string> steps = Session{}.steps();
    snapBeforeEntry(steps, kMaxiprintConstantEntry, "Upiši konstantu maxiprinta", "constantPrompt");
    ProgramRun r = run(steps);
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.text("constantPrompt", 12, 24, 5), "     ");
    EXPECT_EQ(r.text("screen3", 12, 24, 5), "MX-42");
}

TEST(MeterReportInputLine, BadNumberIsAskedAgainWithoutDisturbingTheForm) {
    Session good;
    Session bad = good;
    bad.screen1[kTrafoOneConstantEntry] = "abc";
    std::vector<std::string> steps = bad.steps();
    // "4,0" is two fields where one number is asked for; then the right answer.
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(entryStep(steps, kTrafoOneConstantEntry) + 1),
                 {"line 4,0", "line 40"});  // typed ahead: each refused answer is asked again
    ProgramRun expected = run(good);
    ProgramRun r = run(steps);
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.tones().size(), expected.tones().size()) << "no beep for a refused answer";
    for (const std::string snap : {"screen1", "screen2", "screen3", "summary"}) {
        EXPECT_EQ(r.snap(snap).rows, expected.snap(snap).rows) << snap;
        EXPECT_TRUE(r.snap(snap).pixels == expected.snap(snap).pixels) << snap << ": pixels differ";
    }
}

TEST(MeterReportInputLine, LongAndEmptyTextsStayOnTheirOwnRow) {
    const std::string digits = "1234567890";
    std::string eighty;
    for (int i = 0; i < 8; ++i) eighty += digits;
    Session good;
    Session longTexts = good;
    longTexts.screen1[kTrafoThreeNumberEntry] = eighty;
    longTexts.screen1[kTrafoOneNumberEntry] = "";
    longTexts.screen3[0] = eighty;
    longTexts.screen2[0] = "S-99, 88";
    std::vector<std::string> steps = longTexts.steps();
    snapBeforeEntry(steps, kTrafoThreeConstantEntry, "Trafo III - konstanta", "afterLong");
    ProgramRun expected = run(good);
    ProgramRun r = run(steps);
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();

    // Row 1 takes what fits after the prompt, the echo what fits on the rest of its row.
    EXPECT_EQ(r.text("afterLong", 12, 64, 17), eighty.substr(0, 17));
    EXPECT_EQ(r.text("afterLong", 1, 41, 40), std::string(40, ' ')) << "the long answer is blanked to the last column";
    EXPECT_EQ(r.text("screen3", 12, 24, 57), eighty.substr(0, 57));
    EXPECT_EQ(r.text("screen1", 12, 2, 41), "Temeljno brojilo:" + std::string(24, ' ')) << "an empty text shows nothing";
    EXPECT_EQ(r.text("screen2", 12, 24, 8), "S-99, 88") << "a text entry keeps its comma";
    EXPECT_EQ(r.text("screen2", 12, 65, 8), "S-99, 88");
    for (const std::string snap : {"screen1", "screen3"})
        for (int row = 2; row <= 30; ++row)
            if (row != 12) {  // the rows of the two meter numbers
                EXPECT_EQ(r.row(snap, row), expected.row(snap, row)) << snap << " row " << row;
            }
    EXPECT_EQ(r.row("summary", 21), expected.row("summary", 21));
}

TEST(MeterReportSpaceWait, OnlyTheSpaceBarGoesOn) {
    std::vector<std::string> steps = Session{}.steps();
    const auto wait = std::find(steps.begin(), steps.end(), "snap screen1");
    steps.insert(wait + 1, {"type x7", "key enter", "key f1", "key esc", "sleep 2", "snap stillWaiting"});
    ProgramRun r = run(steps);
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.snap("stillWaiting").rows, r.snap("screen1").rows);
    // The dropped keys do not reach the next entry.
    EXPECT_EQ(r.text("screen2", 12, 24, 9), "S-998877 ");
    EXPECT_EQ(r.text("summary", 15, 40, 6), " 2503 ");
}

// ---------------------------------------------------------------- The drawn form and the wipes

struct Probe {
    int x, y;
    const char* what;
};

// The boxes around the two dates and the two hours, and the circle of the credit line.
constexpr Probe kHeaderProbes[] = {
    {430, 95, "date box, top left"},  {475, 95, "date box, top"},      {520, 112, "date box, right"},
    {475, 129, "date box, bottom"},   {430, 112, "date box, left"},    {540, 95, "hour box, top left"},
    {570, 129, "hour box, bottom"},   {600, 112, "hour box, right"},   {540, 112, "hour box, left"},
};
constexpr Probe kCircleProbes[] = {{379, 440, "right"}, {363, 440, "left"}, {371, 432, "top"}, {371, 448, "bottom"}};

TEST(MeterReportForm, GridAndBoxesAreDrawnInTheFormColour) {
    ProgramRun r = run(Session{});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    const Probe grid[] = {
        {0, 170, "left grid, top left"}, {300, 370, "left grid, bottom right"}, {150, 220, "line at 220"},
        {150, 270, "line at 270"},       {150, 295, "line at 295"},            {150, 350, "line at 350"},
        {20, 300, "K P R column"},       {170, 240, "reading column"},         {330, 170, "right grid, top left"},
        {630, 370, "right grid"},        {500, 170, "right grid, top"},        {350, 300, "right grid, label column"},
        {430, 395, "total box"},         {630, 420, "total box, bottom right"}, {530, 395, "total box, top"},
    };
    for (const Probe& p : grid) EXPECT_EQ(r.pixel("screen1", p.x, p.y), 2) << p.what;
    for (const Probe& p : kHeaderProbes) EXPECT_EQ(r.pixel("screen1", p.x, p.y), 2) << p.what;
    for (const Probe& p : kCircleProbes) EXPECT_EQ(r.pixel("screen1", p.x, p.y), 7) << "circle " << p.what;
    EXPECT_EQ(r.pixel("screen1", 475, 112), 0) << "inside the date box, between the rows";

    const Probe summation[] = {{100, 375, "left total box"}, {300, 400, "left total box"},
                               {430, 375, "right total box"}, {630, 400, "right total box"}};
    for (const Probe& p : summation) EXPECT_EQ(r.pixel("screen2", p.x, p.y), 2) << p.what;
    const Probe maxiprint[] = {{0, 170, "grid"}, {300, 370, "grid"}, {380, 313, "total box"}, {580, 338, "total box"}};
    for (const Probe& p : maxiprint) EXPECT_EQ(r.pixel("screen3", p.x, p.y), 2) << p.what;
    const Probe summary[] = {{257, 219, "first box"}, {457, 244, "first box"}, {257, 267, "second box"},
                             {457, 341, "third box"}};
    for (const Probe& p : summary) EXPECT_EQ(r.pixel("summary", p.x, p.y), 2) << p.what;
}

TEST(MeterReportForm, WipesClearTheBandAndKeepHeaderAndCreditLine) {
    ProgramRun r = run(Session{});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    for (const std::string snap : {"screen2", "screen3", "summary"}) {
        EXPECT_EQ(r.text(snap, 7, 56, 9), "01.01.27.") << snap;
        EXPECT_EQ(r.text(snap, 7, 70, 5), "08.15") << snap;
        EXPECT_EQ(r.text(snap, 8, 56, 9), "01.12.26.") << snap;
        EXPECT_EQ(r.text(snap, 8, 70, 5), "07.30") << snap;
        EXPECT_EQ(r.row(snap, 28), r.row("screen1", 28)) << snap;
        for (const Probe& p : kHeaderProbes) EXPECT_EQ(r.pixel(snap, p.x, p.y), 2) << snap << ": " << p.what;
        for (const Probe& p : kCircleProbes) EXPECT_EQ(r.pixel(snap, p.x, p.y), 7) << snap << ": circle " << p.what;
    }
    // What screen 1 had in the band is gone on screen 2: its total box and its label row.
    EXPECT_EQ(r.pixel("screen2", 630, 410), 0) << "right edge of the total box";
    EXPECT_EQ(r.row("screen2", 26), "");
    // Screen 3 draws no right half: none of screen 2's right grid is left.
    for (int y = kBandTop; y <= kBandBottom; ++y) EXPECT_EQ(r.pixel("screen3", 630, y), 0) << "y " << y;
    // The interlaced wipe reaches every pixel row of the band, even and odd.
    for (int y = kBandTop; y <= kBandBottom; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(r.pixel("summary", x, y), 0) << x << "," << y;
}

}  // namespace
