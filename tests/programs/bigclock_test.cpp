// bigclock end to end: the set-up screen, the large and the small digits at chosen clocks, the wipe
// when any large digit changes (also when the clock is set), the date as day-month-year, the
// blinking colon and its pace, and the key that ends the program.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

void bigclock(Console& con);

namespace {

constexpr int kSegment = 3, kGrey = 8, kWhite = 15, kBlack = 0;

struct Cell {
    int x, y;
};
constexpr Cell kHoursTens = {370, 10}, kHoursUnits = {420, 10}, kMinutesTens = {520, 10},
               kMinutesUnits = {570, 10}, kSecondsTens = {270, 380}, kSecondsUnits = {320, 380};
constexpr std::array<Cell, 4> kLargeCells = {kHoursTens, kHoursUnits, kMinutesTens, kMinutesUnits};

// Where each stroke of a 40 x 80 digit passes, away from the corners where strokes meet: top,
// upper left, upper right, middle, lower left, lower right, bottom, and the 1's upright.
constexpr std::array<Cell, 8> kProbes = {{{30, 0}, {0, 20}, {40, 20}, {30, 40}, {0, 60}, {40, 60}, {30, 80}, {20, 30}}};
// Which strokes each digit lights, in the order of kProbes.
constexpr std::array<const char*, 10> kStrokes = {
    "11101110", "00000001", "10111010", "10110110", "01010100",
    "11010110", "11011110", "10100100", "11111110", "11110110",
};

HeadlessOptions at(const std::string& clock, double maxSeconds = 3600) {
    HeadlessOptions options;
    options.clock = clock;
    options.maxSeconds = maxSeconds;
    return options;
}

// Every stroke of `digit` and nothing else: strokes in colour 3 where the digit has them, grey
// where it has not, and no pixel of the cell in any other colour. A large digit is checked at
// both of its copies.
void expectDigit(const ScreenShot& shot, Cell cell, int digit, bool thick, const std::string& what) {
    for (int copy = 0; copy <= (thick ? 1 : 0); ++copy)
        for (std::size_t p = 0; p < kProbes.size(); ++p) {
            int x = cell.x + copy + kProbes[p].x, y = cell.y + copy + kProbes[p].y;
            int expected = kStrokes[digit][p] == '1' ? kSegment : kGrey;
            EXPECT_EQ(shot.pixel(x, y), expected) << what << ": digit " << digit << ", probe " << p << " at (" << x
                                                  << ", " << y << ")";
        }
    for (int y = cell.y; y <= cell.y + 81; ++y)
        for (int x = cell.x; x <= cell.x + 41; ++x) {
            int c = shot.pixel(x, y);
            if (c != kSegment && c != kGrey) {
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") in colour " << c;
                return;
            }
        }
}

// The digit whose strokes a cell shows, or -1 when it shows none of them exactly.
int shownDigit(const ScreenShot& shot, Cell cell) {
    for (int digit = 0; digit <= 9; ++digit) {
        bool all = true;
        for (std::size_t p = 0; p < kProbes.size() && all; ++p)
            all = shot.pixel(cell.x + kProbes[p].x, cell.y + kProbes[p].y) == (kStrokes[digit][p] == '1' ? kSegment : kGrey);
        if (all) return digit;
    }
    return -1;
}

// The pixels of the four large digits' cells, to compare two screens.
std::vector<int> largeDigits(const ScreenShot& shot) {
    std::vector<int> pixels;
    for (Cell cell : kLargeCells)
        for (int y = cell.y; y <= cell.y + 81; ++y)
            for (int x = cell.x; x <= cell.x + 41; ++x) pixels.push_back(shot.pixel(x, y));
    return pixels;
}

// The colon: the ring of each dot in the foreground colour when shown, in black when hidden.
enum class Colon { shown, hidden, other };
Colon colon(const ScreenShot& shot) {
    int shown = 0, hidden = 0;
    for (int cy : {40, 60})
        for (Cell d : std::array<Cell, 4>{{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}}) {
            int c = shot.pixel(492 + d.x, cy + d.y);
            shown += c == kWhite;
            hidden += c == kBlack;
        }
    return shown == 8 ? Colon::shown : hidden == 8 ? Colon::hidden : Colon::other;
}

TEST(Bigclock, SetUpShowsFrameBandLabelsTitleTimeAndDate) {
    ProgramRun run(bigclock, script({"sleep 1.7", "snap s"}), at("03-21-1997 09:05:07", 3));
    EXPECT_EQ(run.text("s", 2, 5, 14), "TOČNO VRIJEME:");
    EXPECT_EQ(run.text("s", 2, 27, 6), "DATUM:");
    EXPECT_EQ(run.text("s", 12, 15, 54), "    DIGITALNI  SAT   Zbirka Suite za računala (c) 2026");
    EXPECT_EQ(run.text("s", 4, 8, 8), "09:05:08") << "the time of the pass";
    EXPECT_EQ(run.text("s", 4, 25, 10), "21-03-1997") << "the clock's 03-21-1997 reads day, month, year";

    const ScreenShot& s = run.snap("s");
    // The text frame in the foreground colour, the title band in colour 9.
    for (Cell p : std::array<Cell, 4>{{{1, 50}, {317, 50}, {150, 1}, {150, 100}}})
        EXPECT_EQ(s.pixel(p.x, p.y), kWhite) << "frame at (" << p.x << ", " << p.y << ")";
    for (Cell p : std::array<Cell, 4>{{{0, 180}, {638, 180}, {300, 153}, {300, 210}}})
        EXPECT_EQ(s.pixel(p.x, p.y), 9) << "band at (" << p.x << ", " << p.y << ")";
    // The grey fields and their edges.
    EXPECT_EQ(s.pixel(321, 0), kGrey);
    EXPECT_EQ(s.pixel(639, 100), kGrey);
    EXPECT_EQ(s.pixel(320, 50), kBlack);
    EXPECT_EQ(s.pixel(220, 370), kGrey);
    EXPECT_EQ(s.pixel(400, 479), kGrey);
    EXPECT_EQ(s.pixel(219, 400), kBlack);
    EXPECT_EQ(s.pixel(401, 400), kBlack);
}

TEST(Bigclock, LeadingZerosAndEveryDigitAreDrawnInTheirCells) {
    ProgramRun first(bigclock, script({"sleep 0.2", "snap s"}), at("03-21-1997 09:05:07", 1));
    const ScreenShot& s = first.snap("s");
    expectDigit(s, kHoursTens, 0, true, "hours tens at 09:05:07");
    expectDigit(s, kHoursUnits, 9, true, "hours units");
    expectDigit(s, kMinutesTens, 0, true, "minutes tens");
    expectDigit(s, kMinutesUnits, 5, true, "minutes units");
    expectDigit(s, kSecondsTens, 0, false, "seconds tens");
    expectDigit(s, kSecondsUnits, 7, false, "seconds units");

    for (int d = 0; d <= 9; ++d) {
        std::string clock = "01-15-2027 0" + std::to_string(d) + ":0" + std::to_string(d) + ":4" + std::to_string(d);
        ProgramRun run(bigclock, script({"sleep 0.2", "snap s"}), at(clock, 1));
        expectDigit(run.snap("s"), kMinutesUnits, d, true, clock);
        expectDigit(run.snap("s"), kSecondsUnits, d, false, clock);
    }
}

TEST(Bigclock, MinuteChangeDrawsAllFourNewDigitsOnCleanGrey) {
    ProgramRun run(bigclock, script({"sleep 1.2", "snap before", "sleep 1", "snap after"}), at("01-15-2027 12:59:58", 3));
    expectDigit(run.snap("before"), kHoursUnits, 2, true, "12:59:59");
    expectDigit(run.snap("before"), kMinutesUnits, 9, true, "12:59:59");
    const ScreenShot& after = run.snap("after");
    expectDigit(after, kHoursTens, 1, true, "13:00:00");
    expectDigit(after, kHoursUnits, 3, true, "13:00:00");
    expectDigit(after, kMinutesTens, 0, true, "13:00:00");
    expectDigit(after, kMinutesUnits, 0, true, "13:00:00");
    expectDigit(after, kSecondsTens, 0, false, "13:00:00");
    expectDigit(after, kSecondsUnits, 0, false, "13:00:00");

    ProgramRun fresh(bigclock, script({"sleep 0.2", "snap s"}), at("01-15-2027 13:00:00", 1));
    EXPECT_EQ(largeDigits(after), largeDigits(fresh.snap("s"))) << "not one pixel of 12:59 may stay";
}

// A clock set from 10:15 to 11:15 changes the hour alone; the old hour's strokes must go.
TEST(Bigclock, ClockSetSoOnlyTheHourChangesLeavesNoOldStrokes) {
    ProgramRun run(bigclock, script({"sleep 1.2", "snap before", "clock 01-15-2027 11:15:30", "sleep 1.5", "snap after"}),
                   at("01-15-2027 10:15:30", 4));
    expectDigit(run.snap("before"), kHoursUnits, 0, true, "10:15:31");
    const ScreenShot& after = run.snap("after");
    expectDigit(after, kHoursTens, 1, true, "11:15 after the clock was set");
    expectDigit(after, kHoursUnits, 1, true, "11:15 after the clock was set");
    expectDigit(after, kMinutesTens, 1, true, "11:15 after the clock was set");
    expectDigit(after, kMinutesUnits, 5, true, "11:15 after the clock was set");
    expectDigit(after, kSecondsUnits, 1, false, "11:15:31 after the clock was set");
    EXPECT_EQ(run.text("after", 4, 8, 8), "11:15:31") << "the time text of the same pass";

    ProgramRun fresh(bigclock, script({"sleep 0.2", "snap s"}), at("01-15-2027 11:15:30", 1));
    EXPECT_EQ(largeDigits(after), largeDigits(fresh.snap("s")));
}

// The colon blinks once a second, shown about half of it and hidden about half; the seconds
// follow the clock, one pass a second.
TEST(Bigclock, ColonBlinksAndSecondsFollowTheClock) {
    std::vector<std::string> steps;
    constexpr int kSnaps = 50;
    for (int k = 0; k < kSnaps; ++k) {
        steps.push_back("sleep 0.1");
        steps.push_back("snap c" + std::to_string(k));
    }
    std::string text;
    for (const std::string& s : steps) text += s + "\n";
    ProgramRun run(bigclock, text, at("01-15-2027 10:30:07", 6));

    int shownSnaps = 0, hiddenSnaps = 0, turnsOn = 0, turnsOff = 0;
    Colon last = Colon::other;
    for (int k = 0; k < kSnaps; ++k) {
        Colon c = colon(run.snap("c" + std::to_string(k)));
        ASSERT_NE(c, Colon::other) << "snap " << k;
        shownSnaps += c == Colon::shown;
        hiddenSnaps += c == Colon::hidden;
        turnsOn += last == Colon::hidden && c == Colon::shown;
        turnsOff += last == Colon::shown && c == Colon::hidden;
        last = c;
    }
    EXPECT_GE(turnsOn, 4);
    EXPECT_GE(turnsOff, 4);
    EXPECT_NEAR(shownSnaps, kSnaps / 2, 3) << "shown about half of each second";
    EXPECT_NEAR(hiddenSnaps, kSnaps / 2, 3) << "hidden about half of each second";

    // At 0.6, 1.6, ... 4.6 s the seconds read 07 to 11.
    for (int k = 0; k < 5; ++k) {
        const ScreenShot& s = run.snap("c" + std::to_string(10 * k + 5));
        int second = 7 + k;
        expectDigit(s, kSecondsTens, second / 10, false, "second " + std::to_string(second));
        expectDigit(s, kSecondsUnits, second % 10, false, "second " + std::to_string(second));
    }
}

// The time text on row 4 comes with the digits of its pass: from the first tenth of a second on,
// and through the whole of every second, it reads the second that the seconds digits show.
TEST(Bigclock, TimeTextShowsTheSecondOfTheDigitsBesideIt) {
    std::string text;
    constexpr int kSnaps = 30;
    for (int k = 0; k < kSnaps; ++k) text += "sleep 0.1\nsnap t" + std::to_string(k) + "\n";
    ProgramRun run(bigclock, text, at("01-15-2027 10:30:07", 4));
    for (int k = 0; k < kSnaps; ++k) {
        const std::string name = "t" + std::to_string(k);
        const ScreenShot& s = run.snap(name);
        const int tens = shownDigit(s, kSecondsTens), units = shownDigit(s, kSecondsUnits);
        ASSERT_GE(tens, 0) << name;
        ASSERT_GE(units, 0) << name;
        const std::string shown = "10:30:" + std::to_string(tens) + std::to_string(units);
        EXPECT_EQ(run.text(name, 4, 8, 8), shown) << "at " << 0.1 * (k + 1) << " s";
        EXPECT_EQ(run.text(name, 4, 25, 10), "15-01-2027") << "at " << 0.1 * (k + 1) << " s";
    }
    EXPECT_EQ(run.text("t0", 4, 8, 8), "10:30:07") << "the first pass shows its time at once";
}

TEST(Bigclock, AKeyEndsTheProgramAtTheNextCheck) {
    // Keys pressed while the colon shows and while it is hidden: the next pass's check ends the run.
    for (const char* when : {"0.3", "0.7", "2.4"}) {
        ProgramRun run(bigclock, script({std::string("sleep ") + when, "type x"}), at("01-15-2027 10:30:07", 60));
        EXPECT_EQ(run.how(), RunOutcome::ended) << when;
        double pressed = std::stod(when);
        EXPECT_GT(run.result().seconds, pressed) << when;
        EXPECT_LT(run.result().seconds, pressed + 1.1) << "the check of the next pass, key at " << when;
    }
    ProgramRun extended(bigclock, script({"sleep 0.3", "key f1"}), at("01-15-2027 10:30:07", 60));
    EXPECT_EQ(extended.how(), RunOutcome::ended) << "an extended key ends it too";
}

TEST(Bigclock, WithoutAKeyItRunsUntilTheRunIsStopped) {
    ProgramRun run(bigclock, script({"sleep 20"}), at("01-15-2027 23:59:50", 30));
    EXPECT_EQ(run.how(), RunOutcome::stopped);
    EXPECT_EQ(run.result().exitStatus, 0);
    EXPECT_DOUBLE_EQ(run.result().seconds, 30);
    EXPECT_EQ(run.text(4, 8, 8), "00:00:19");
    EXPECT_EQ(run.text(4, 25, 10), "16-01-2027") << "the date goes on at midnight";
    expectDigit(run.result().screen, kHoursTens, 0, true, "00:00 at the end");
    expectDigit(run.result().screen, kMinutesUnits, 0, true, "00:00 at the end");
}

}  // namespace
