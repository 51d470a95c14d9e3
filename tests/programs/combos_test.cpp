// combos39 and combos45 end to end: the printer question, eight valid sorted combinations beside
// the drawn ticket, the ring and the final tone, the final screen's keys and the restart.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/printer/printer.h"
#include "platform/settings.h"
#include "tests/harness/harness.h"

void combos39(Console& con);
void combos45(Console& con);

namespace {

constexpr double kTick = 1 / 18.2;
constexpr int kCombinations = 8;
constexpr int kTonesPerRun = 7 * 8 + 1;  // seven rings of eight tones, then the final tone
const std::string kCredit = "Zbirka Suite za računala  c  2026";
const std::string kQuestion = "       Želite li brojeve LOTA ispisati na printeru D/N";
const std::string kFinalText = "Za nove kombinacije pritisni <D>, a za kraj <N>";

struct Lotto {
    const char* name;
    Program program;
    int count;
    int largest;
    std::vector<int> columns;
    int firstCircleX;
    std::string rowLabel;
    std::string title;
    std::string gameText;
    int frameColor, letterLColor, letterOColor, letterTColor, ticketColor;
};

const Lotto kLotto39{"combos39", combos39, 7, 39, {14, 20, 26, 32, 38, 44, 50}, 120, "KOMB. br.", "LOTO 7/39",
                     "7  / 39", 1, 3, 7, 9, 7};
const Lotto kLotto45{"combos45", combos45, 6, 45, {20, 26, 32, 38, 44, 50}, 168, "KOMBINACIJA br.", "LOTO 6/45",
                     "6  / 45", 5, 10, 4, 3, 12};

void PrintTo(const Lotto& game, std::ostream* out) { *out << game.name; }

using Combination = std::vector<int>;

HeadlessOptions clockAt(const std::string& clock) {
    HeadlessOptions options;
    options.clock = clock;
    return options;
}

// One run from the start screen: the printer answer, then a snap of the final screen.
std::vector<std::string> oneRun(const std::string& answer, const std::string& snap) {
    return {"wait printeru", "line " + answer, "wait " + kFinalText, "snap " + snap};
}

std::string join(const std::vector<std::string>& steps) {
    std::string text;
    for (const auto& step : steps) text += step + "\n";
    return text;
}

// The numbers in the row of combination k (from 0), each read from its column, where it must
// stand as a printed number: a blank, the digits, a blank.
Combination shown(const ProgramRun& run, const std::string& snap, const Lotto& game, int k) {
    Combination numbers;
    for (int column : game.columns) {
        const std::string cell = run.text(snap, 3 * k + 3, column, 4);
        const std::size_t digitsEnd = cell.find(' ', 1);
        const std::string digits = cell.substr(1, digitsEnd - 1);
        const bool isNumber = cell[0] == ' ' && digitsEnd != std::string::npos && !digits.empty() &&
                              digits.find_first_not_of("0123456789") == std::string::npos;
        EXPECT_TRUE(isNumber) << game.name << " row " << 3 * k + 3 << " column " << column << ": \"" << cell << "\"";
        numbers.push_back(isNumber ? std::stoi(digits) : -1);
    }
    return numbers;
}

std::string printerLineOf(int k, const Combination& numbers) {
    std::string line = "Kombinacija broj: " + std::to_string(k + 1) + "  - ";
    for (int n : numbers) line += " " + std::to_string(n) + " ";
    return line;
}

// Every row of a final screen: the label and a valid combination. Returns the eight combinations.
std::vector<Combination> checkTable(const ProgramRun& run, const std::string& snap, const Lotto& game) {
    std::vector<Combination> table;
    for (int k = 0; k < kCombinations; ++k) {
        const int row = 3 * k + 3;
        const std::string label = game.rowLabel + " " + std::to_string(k + 1) + " ";
        EXPECT_EQ(run.text(snap, row, 1, static_cast<int>(label.size())), label) << snap << " row " << row;
        Combination numbers = shown(run, snap, game, k);
        EXPECT_EQ(static_cast<int>(numbers.size()), game.count);
        for (std::size_t j = 0; j < numbers.size(); ++j) {
            EXPECT_GE(numbers[j], 1) << snap << " row " << row;
            EXPECT_LE(numbers[j], game.largest) << snap << " row " << row;
            if (j > 0) {
                EXPECT_LT(numbers[j - 1], numbers[j]) << snap << " row " << row << ": different and ascending";
            }
        }
        table.push_back(numbers);
    }
    return table;
}

class Combos : public ::testing::TestWithParam<Lotto> {};

// ---------------------------------------------------------------- The printer question

TEST_P(Combos, OnlyTheAnswerDPrintsTheHeaderAndTheShownCombinations) {
    const Lotto& game = GetParam();
    struct Answer {
        std::string typed;
        bool prints;
    };
    for (const Answer& answer : {Answer{"d", true}, Answer{"D", false}, Answer{"da", false}, Answer{"n", false},
                                 Answer{"", false},
                                 Answer{std::string(255, 'd'), false}}) {
        std::vector<std::string> steps = oneRun(answer.typed, "final");
        steps.push_back("type n");
        ProgramRun run(game.program, join(steps));
        ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
        const std::vector<Combination> table = checkTable(run, "final", game);
        if (!answer.prints) {
            EXPECT_TRUE(run.printerLines().empty()) << game.name << " answer \"" << answer.typed << "\"";
            continue;
        }
        std::vector<std::string> expected = {"", game.title + " " + kCredit, std::string(27, '-'), ""};
        for (int k = 0; k < kCombinations; ++k) expected.push_back(printerLineOf(k, table[k]));
        EXPECT_EQ(run.printerLines(), expected) << game.name;
    }
}

// ---------------------------------------------------------------- The combinations

TEST_P(Combos, EveryCombinationIsValidDifferentAndReproducibleOverManyRuns) {
    const Lotto& game = GetParam();
    // The first run's clock comes with the run, each next one is set before the "d" that starts it.
    const std::vector<std::string> clocks = {"05-01-2026 10:00:00", "05-01-2026 10:00:07", "07-14-2026 23:59:30",
                                             "01-01-2027 00:00:00", "02-28-2027 12:34:56", "12-31-2029 18:45:59"};
    std::vector<std::string> steps;
    for (std::size_t r = 0; r < clocks.size(); ++r) {
        if (r > 0) steps.insert(steps.end(), {"clock " + clocks[r], "type d"});
        for (const std::string& step : oneRun("n", "run" + std::to_string(r))) steps.push_back(step);
    }
    steps.push_back("type n");
    const ProgramRun run(game.program, join(steps), clockAt(clocks[0]));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    ASSERT_EQ(run.tones().size(), clocks.size() * kTonesPerRun);

    std::set<std::vector<Combination>> tables;
    for (std::size_t r = 0; r < clocks.size(); ++r) {
        const std::string snap = "run" + std::to_string(r);
        const std::vector<Combination> table = checkTable(run, snap, game);
        tables.insert(table);
        // Each run starts on a whole second and a ring lasts 4 ticks, so the first five
        // combinations (drawn before rings 1 to 5) fall in one second of the clock.
        const auto& tones = run.tones();
        EXPECT_LT(tones[r * kTonesPerRun + 4 * 8].t - tones[r * kTonesPerRun].t, 0.9);
        for (int a = 0; a < 5; ++a)
            for (int b = a + 1; b < 5; ++b)
                EXPECT_NE(table[a], table[b]) << snap << ": combinations " << a + 1 << " and " << b + 1
                                              << " drawn in the same second are equal";
    }
    EXPECT_EQ(tables.size(), clocks.size()) << "every run draws its own combinations";

    const ProgramRun again(game.program, join(steps), clockAt(clocks[0]));
    for (std::size_t r = 0; r < clocks.size(); ++r) {
        const std::string snap = "run" + std::to_string(r);
        EXPECT_EQ(again.snap(snap).rows, run.snap(snap).rows) << "the same script and clock give the same " << snap;
    }
    const ProgramRun otherClock(game.program, join(steps), clockAt("05-01-2026 10:00:01"));
    EXPECT_NE(otherClock.snap("run0").rows, run.snap("run0").rows) << "another second, other combinations";
}

// ---------------------------------------------------------------- The screen

TEST_P(Combos, StartScreenAsksThePrinterQuestion) {
    const Lotto& game = GetParam();
    ProgramRun run(game.program, script({"wait printeru", "snap start", "line n", "wait Za nove", "type n"}));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_EQ(run.row("start", 1), std::string(13, ' ') + kCredit);
    EXPECT_EQ(run.row("start", 2), std::string(13, ' ') + std::string(34, '*'));
    EXPECT_EQ(run.row("start", 3), "");
    EXPECT_EQ(run.row("start", 4).substr(0, kQuestion.size()), kQuestion);
    EXPECT_EQ(run.snap("start").mode, 0) << "the start screen sets no mode";
}

TEST_P(Combos, TicketTextsCirclesAndSeparatorsStandInPlace) {
    const Lotto& game = GetParam();
    ProgramRun run(game.program, join(oneRun("n", "final")) + "type n\n");
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    const ScreenShot& shot = run.snap("final");
    ASSERT_EQ(shot.mode, 12);

    EXPECT_EQ(run.text("final", 5, 63, 7), "L O T O");
    EXPECT_EQ(run.text("final", 7, 63, 7), game.gameText);
    EXPECT_EQ(run.text("final", 18, 61, 12), "Zbirka Suite");
    EXPECT_EQ(run.text("final", 20, 61, 11), "za računala");
    EXPECT_EQ(run.text("final", 22, 64, 1), "c") << "the ringed character is the credit line's c";
    EXPECT_EQ(run.text("final", 22, 67, 4), "2026");
    EXPECT_EQ(run.row("final", 28), kFinalText);

    // The circles of radius 15 around the numbers, at their top, bottom, left and right.
    for (int k = 0; k < kCombinations; ++k) {
        const int y = 48 * k + 38;
        for (int j = 0; j < game.count; ++j) {
            const int x = game.firstCircleX + 48 * j;
            for (auto [dx, dy] : {std::pair{15, 0}, {-15, 0}, {0, 15}, {0, -15}})
                EXPECT_EQ(shot.pixel(x + dx, y + dy), 2) << "circle at (" << x << ", " << y << ")";
            EXPECT_NE(shot.pixel(x + 17, y), 2) << "radius 15 at (" << x << ", " << y << ")";
        }
        // The separator under the row, from x = 0 to 440.
        const int lineY = 48 * k + 58;
        for (int x : {0, 220, 440}) EXPECT_EQ(shot.pixel(x, lineY), 7) << "separator at y " << lineY;
        EXPECT_EQ(shot.pixel(441, lineY), 0) << "separator ends at 440, y " << lineY;
    }

    // The circle of radius 10 around the credit line's c, in the ticket's colour.
    for (auto [dx, dy] : {std::pair{10, 0}, {-10, 0}, {0, 10}, {0, -10}})
        EXPECT_EQ(shot.pixel(507 + dx, 343 + dy), game.ticketColor) << "credit circle";

    // The double frame: one outline from (450, 35), the other from (455, 30), 150 by 350.
    for (auto [x, y] : {std::pair{450, 200}, {600, 200}, {525, 35}, {525, 385}, {455, 200}, {605, 200}, {525, 30},
                        {525, 380}})
        EXPECT_EQ(shot.pixel(x, y), game.frameColor) << "frame at (" << x << ", " << y << ")";

    // The tilted letters in their colours, and the ring's circles all erased.
    auto countIn = [&](int x1, int x2, int color) {
        int n = 0;
        for (int y = 170; y <= 250; ++y)
            for (int x = x1; x <= x2; ++x) n += shot.pixel(x, y) == color;
        return n;
    };
    EXPECT_GT(countIn(465, 500, game.letterLColor), 60) << "letter L";
    EXPECT_GT(countIn(495, 600, game.letterOColor), 200) << "two letters O";
    EXPECT_GT(countIn(525, 560, game.letterTColor), 50) << "letter T";
    int ringPixels = 0;
    for (int y = 149 - 16; y <= 149 + 16; ++y)
        for (int x = 522 - 16; x <= 522 + 16; ++x) ringPixels += shot.pixel(x, y) != 0;
    EXPECT_EQ(ringPixels, 0) << "every ring circle is drawn again in colour 0";
}

// ---------------------------------------------------------------- Sound

TEST_P(Combos, SevenRingsThenTheFinalTone) {
    const Lotto& game = GetParam();
    ProgramRun run(game.program, script({"line n", "wait Za nove", "type n"}));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    std::vector<double> heard, expected;
    for (const ToneRecord& tone : run.tones()) heard.push_back(tone.hz);
    for (int ring = 0; ring < 7; ++ring)
        for (int hz = 110; hz <= 250; hz += 20) expected.push_back(hz);
    expected.push_back(800);
    EXPECT_EQ(heard, expected);
    ASSERT_EQ(run.tones().size(), static_cast<std::size_t>(kTonesPerRun));
    for (int i = 0; i + 1 < kTonesPerRun; ++i) EXPECT_NEAR(run.tones()[i].seconds, 0.5 * kTick, 1e-6) << i;
    EXPECT_NEAR(run.tones().back().seconds, 5 * kTick, 1e-6);
}

// ---------------------------------------------------------------- The final screen

TEST_P(Combos, OnlyLowerCaseDAndNActAtTheFinalScreen) {
    const Lotto& game = GetParam();
    std::vector<std::string> steps = oneRun("d", "final");
    steps.insert(steps.end(), {"type x", "type D", "type N", "sleep 1", "snap held", "type n"});
    ProgramRun run(game.program, join(steps));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_EQ(run.snap("held").rows, run.snap("final").rows) << "x, D and N change nothing";
    EXPECT_EQ(run.snap("held").pixels, run.snap("final").pixels);
    EXPECT_EQ(run.events("mode").size(), 2u) << "one run: mode 0 at the start, then 12";
    EXPECT_EQ(run.printerLines().size(), 4u + kCombinations);
    // The final screen shows as its tone starts; the n comes a second later and ends the run.
    EXPECT_NEAR(run.result().seconds, run.tones().back().t + 1, 0.05) << "ended at the n";
}

TEST_P(Combos, DStartsAFreshRunThatAsksThePrinterQuestionAgain) {
    const Lotto& game = GetParam();
    std::vector<std::string> steps = oneRun("d", "first");
    steps.insert(steps.end(), {"type d", "wait printeru", "snap asked"});
    for (const std::string& step : oneRun("n", "second")) steps.push_back(step);
    steps.push_back("type n");
    ProgramRun run(game.program, join(steps));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    // The second start screen stands on the ticket's screen: a restart sets no mode.
    const ScreenShot& asked = run.snap("asked");
    EXPECT_EQ(asked.mode, 12) << "the restart keeps the ticket's mode";
    EXPECT_EQ(asked.width, 640);
    EXPECT_EQ(asked.height, 480);
    const std::vector<std::string> modes = run.events("mode");
    ASSERT_EQ(modes.size(), 3u) << "mode 0 at the start, 12 for each ticket, and none at the restart";
    EXPECT_NE(modes[1].find("\"mode\":12"), std::string::npos) << modes[1];
    EXPECT_NE(modes[2].find("\"mode\":12"), std::string::npos) << modes[2];
    EXPECT_EQ(run.row("asked", 1), std::string(13, ' ') + kCredit);
    EXPECT_EQ(run.row("asked", 4).substr(0, kQuestion.size()), kQuestion);
    EXPECT_EQ(run.printerLines().size(), 4u + kCombinations) << "the second run, answered n, prints nothing";
    checkTable(run, "second", game);
    EXPECT_NE(checkTable(run, "second", game), checkTable(run, "first", game));
    // The frame is drawn before the L string sets scale 5 and angle 350: a restart that kept them
    // would draw the second run's frame larger and tilted.
    const ScreenShot& first = run.snap("first");
    const ScreenShot& second = run.snap("second");
    for (int y = 0; y < 480; ++y)
        for (int x = 445; x < 640; ++x)
            if (first.pixel(x, y) != second.pixel(x, y)) {
                ADD_FAILURE() << "the tickets differ at (" << x << ", " << y << ")";
                return;
            }
}

INSTANTIATE_TEST_SUITE_P(BothGames, Combos, ::testing::Values(kLotto39, kLotto45),
                         [](const ::testing::TestParamInfo<Lotto>& info) { return std::string(info.param.name); });

}  // namespace

// ---------------------------------------------------------------- A printer that fails

// The printer is a command that exits with an error at once.
template <Program program>
void withFailingPrinter(Console& con) {
    con.machine().printer = makePrinter(Settings::parse("printer = | false"), con.machine().disks.current, {});
    program(con);
}

TEST(CombosPrinter, AFailingPrinterCommandEndsTheRunWithTheRunTimesMessage) {
    for (Program program : {withFailingPrinter<combos39>, withFailingPrinter<combos45>}) {
        ProgramRun run(program, join(oneRun("d", "final")) + "type n\n");
        EXPECT_EQ(run.how(), RunOutcome::error) << "a printer that failed is never success";
        EXPECT_EQ(run.result().exitStatus, 4);
        EXPECT_NE(run.message().find("Device fault"), std::string::npos) << run.message();
        EXPECT_NE(run.message().find("false"), std::string::npos) << "the message names the command: " << run.message();
        // The command's end is seen at the next printer line or key wait, or at the end: the
        // message stands on the bottom row of whichever screen is showing then.
        const int bottomRow = static_cast<int>(run.result().screen.rows.size());
        EXPECT_EQ(run.row(bottomRow), run.message()) << "the message stands on the screen's bottom row";
    }
}
