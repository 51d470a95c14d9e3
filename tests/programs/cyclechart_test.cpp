// cyclechart: the day arithmetic across two centuries against an independent calendar, and end to
// end the questions, the converted name, the curves, circles, levels and date labels of the chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "programs/cyclechart/day_number.h"
#include "tests/harness/harness.h"

// Checks the day counting directly through dayNumber, then drives whole runs of the chart program
// with scripted keystrokes under a fixed clock and reads the result back as text cells and pixels.
// The end-to-end tests share two launchers: one takes a full script, the other answers the three
// questions and then runs the closing steps. Pixel helpers turn a curve into one y per column and
// then into levels 0 to 16, so tests can compare whole curves with expected numbers. Each run must
// have ended normally before its screen is examined, except where a test expects a run without a
// key to stop. The same pair of dates, 10000 days apart, recurs through both halves and ties the
// arithmetic to the drawing.
void cyclechart(Console& con);

namespace {

namespace chrono = std::chrono;

// ---------------------------------------------------------------- The day arithmetic

float daysBetween(float d1, float m1, float y1, float d2, float m2, float y2, float clockYear) {
    // The first date is subtracted from the second, so a birth after today gives a negative count
    // instead of being clamped to 0. Both dates must use the same clock year, or two-digit years
    // could land in different centuries.
    return dayNumber(d2, m2, y2, clockYear) - dayNumber(d1, m1, y1, clockYear);
}

TEST(DayArithmetic, DaysLivedOfTheEverydayCases) {
    struct Case {
        float d1, m1, y1, d2, m2, y2;
        float expected;
        const char* what;
    };
    const Case cases[] = {
        {21, 12, 26, 21, 12, 26, 0, "birth date equal to today's date"},
        {31, 12, 96, 1, 1, 97, 1, "across the new year"},
        {28, 2, 96, 1, 3, 96, 2, "the 29th of February lies between"},
        {28, 2, 95, 1, 3, 95, 1, "a common February"},
        {28, 2, 1996, 1, 3, 96, 2, "1996 and 96 are the same year"},
        {31, 12, 1996, 1, 1, 1997, 1, "four-digit years"},
        {28, 2, 0, 1, 3, 0, 2, "2000 is a leap year"},
        {28, 2, 1900, 1, 3, 1900, 1, "1900 is not"},
        {31, 12, 99, 1, 1, 0, 1, "from 1999 into 2000"},
        {5, 8, 99, 21, 12, 26, 10000, "born in the last century, today in this one"},
        {22, 12, 26, 21, 12, 26, -1, "born after today's date"},
    };
    // The comparison is exact although the values are floats: whole numbers of this size are
    // represented without rounding, so a leftover fraction of a day would fail. The 10000 days are
    // 27 years from 5 August 1999 with 7 leap days, 9862, plus 138 days to 21 December.
    for (const Case& c : cases)
        EXPECT_EQ(daysBetween(c.d1, c.m1, c.y1, c.d2, c.m2, c.y2, 2026), c.expected) << c.what;
}

TEST(DayArithmetic, DaysBeyondTheMonthAndMonthsBeyondTheYearRunOn) {
    // Excess days are counted on from the month's start, so the length of February decides the
    // result: 31 minus 29 gives 2 March in 1996, 31 minus 28 gives 3 March in 1997.
    EXPECT_EQ(dayNumber(31, 2, 96, 2026), dayNumber(2, 3, 96, 2026)) << "31 February of a leap year is 2 March";
    EXPECT_EQ(dayNumber(31, 2, 97, 2026), dayNumber(3, 3, 97, 2026));
    EXPECT_EQ(dayNumber(1, 13, 2025, 2026), dayNumber(1, 1, 2026, 2026)) << "month 13 is the January after";
    EXPECT_EQ(dayNumber(1, 0, 2026, 2026), dayNumber(1, 12, 2025, 2026)) << "month 0 is the December before";
    // Months carry over by whole years: 24 months after January 2024 is January 2026, so the carry
    // must work for more than one year.
    EXPECT_EQ(dayNumber(1, 25, 2024, 2026), dayNumber(1, 1, 2026, 2026));
    EXPECT_EQ(dayNumber(0, 3, 2024, 2026), dayNumber(29, 2, 2024, 2026)) << "day 0 is the day before the 1st";
}

TEST(DayArithmetic, TwoDigitYearsTurnAtTheClocksYear) {
    // The pivot year itself belongs to this century. With the clock at 2026, 26 reads as 2026 and
    // 27 as 1927; moving the clock to 2030 moves the turn to between 30 and 31.
    EXPECT_EQ(dayNumber(1, 1, 26, 2026), dayNumber(1, 1, 2026, 2026)) << "not after the clock's year: 20yy";
    EXPECT_EQ(dayNumber(1, 1, 27, 2026), dayNumber(1, 1, 1927, 2026)) << "after it: 19yy";
    EXPECT_EQ(dayNumber(1, 1, 30, 2030), dayNumber(1, 1, 2030, 2030));
    EXPECT_EQ(dayNumber(1, 1, 31, 2030), dayNumber(1, 1, 1931, 2030));
    EXPECT_EQ(dayNumber(1, 1, 0, 2026), dayNumber(1, 1, 2000, 2026));
    // Only years below 100 are given a century. Year 100 therefore lies 2000 years before 2100,
    // which is five 400-year cycles of 146097 days, 730485 in all; the float product rounds to
    // exactly that number.
    EXPECT_EQ(dayNumber(1, 1, 100, 2026), dayNumber(1, 1, 2100, 2026) - 2000 * 365.2425f)
        << "a three-digit year is that year";
}

// Days from one date to another by the standard library's calendar.
float chronoDays(chrono::year_month_day from, chrono::year_month_day to) {
    // Going through sys_days makes the library count real calendar days, so the expected value
    // owes nothing to dayNumber.
    return static_cast<float>((chrono::sys_days(to) - chrono::sys_days(from)).count());
}

// The calendar types convert only explicitly, day and month to unsigned and year to int, so
// getting a float takes two casts.
float typed(chrono::day d) { return static_cast<float>(static_cast<unsigned>(d)); }
float typed(chrono::month m) { return static_cast<float>(static_cast<unsigned>(m)); }
float typed(chrono::year y) { return static_cast<float>(static_cast<int>(y)); }

TEST(DayArithmetic, BirthDatesFrom1920To2025AgreeWithTheCalendar) {
    using namespace std::chrono_literals;
    // The dates lie on both sides of the February-March boundary and at the ends of the year, and
    // two clock years are used so that the two-digit pivot moves as well.
    const chrono::year_month_day todays[] = {
        2026y / 1 / 1, 2026y / 2 / 28, 2026y / 12 / 21, 2030y / 3 / 1, 2030y / 12 / 31,
    };
    // These three stand outside the regular loop below or mark its special case: 1900 has no 29
    // February although it divides by 4, while 2000 has one.
    std::vector<chrono::year_month_day> births = {2000y / 2 / 29, 1900y / 3 / 1, 1900y / 2 / 28};
    for (int year = 1920; year <= 2025; ++year) {
        const chrono::year y{year};
        for (const chrono::month_day md : {1 / 1d, chrono::February / 28, chrono::March / 1, chrono::July / 15,
                                           chrono::December / 31})
            births.push_back(y / md);
        if (y.is_leap()) births.push_back(y / 2 / 29);
    }
    int checked = 0;
    for (const chrono::year_month_day today : todays) {
        const float clockYear = typed(today.year());
        // The clock year is today's own year here, so the pivot follows the date under test. The
        // number is computed once and reused for each birth date.
        const float todayNumber = dayNumber(typed(today.day()), typed(today.month()), clockYear, clockYear);
        for (const chrono::year_month_day birth : births) {
            const float expected = chronoDays(birth, today);
            const float fourDigits = todayNumber - dayNumber(typed(birth.day()), typed(birth.month()), typed(birth.year()), clockYear);
            ASSERT_EQ(fourDigits, expected) << static_cast<int>(birth.year()) << "-" << typed(birth.month()) << "-"
                                            << typed(birth.day()) << " to " << clockYear;
            // Typed with two digits where that reads as the same year: after the pivot for 19yy,
            // up to the clock's year for 20yy.
            const int year = static_cast<int>(birth.year());
            // A two-digit year can only be compared if it reads back as the same year. With the
            // clock at 2026, 1927 typed as 27 qualifies, but 1926 typed as 26 would mean 2026 and
            // is skipped; 1900 typed as 0 would mean 2000.
            const bool twoDigitsRead = year >= 2000 ? year <= clockYear : year >= 1900 && year % 100 > static_cast<int>(clockYear) % 100;
            if (!twoDigitsRead) continue;
            const float twoDigits = todayNumber - dayNumber(typed(birth.day()), typed(birth.month()),
                                                            static_cast<float>(year % 100), clockYear);
            ASSERT_EQ(twoDigits, expected) << year << " typed as " << year % 100 << ", today in " << clockYear;
            ++checked;
        }
    }
    // Guards the skip above: if the condition were ever wrong and passed over nearly everything,
    // the two-digit comparison would otherwise succeed without having tested much.
    EXPECT_GT(checked, 500) << "most birth dates are also checked typed with two digits";
}

// ---------------------------------------------------------------- The chart, end to end

constexpr const char* kClock = "12-21-2026 10:00:00";

ProgramRun run(std::initializer_list<std::string_view> steps) {
    // The fixed clock makes a typed 26 mean 2026 and 99 mean 1999 whatever the day the tests run.
    // It is written month first, unlike the dates typed into the program, which go day, month,
    // year.
    HeadlessOptions options;
    options.clock = kClock;
    return ProgramRun(cyclechart, script(steps), options);
}

// Answers the three questions, then runs the steps after them: by default a wait for the chart and
// a key that ends it.
ProgramRun chart(std::string_view name, std::string_view birth, std::string_view today,
                 std::initializer_list<std::string_view> after = {"wait Usporedba", "key space"}) {
    // The answers wait until the first question is on screen, and each goes in as a line of its
    // own. An empty list of later steps leaves the run without a key, which the last test relies
    // on.
    std::string steps = script({"wait Ime"});
    steps += "line " + std::string(name) + "\nline " + std::string(birth) + "\nline " + std::string(today) + "\n";
    for (std::string_view step : after) steps += std::string(step) + "\n";
    HeadlessOptions options;
    options.clock = kClock;
    return ProgramRun(cyclechart, steps, options);
}

// Whether any pixel of the text cell (row, column) of the chart's 8x16 cells has `color`.
bool cellHasColor(const ProgramRun& r, int row, int column, int color) {
    // Rows and columns count from 1 and pixels from 0. Row 1, column 25 thus covers y 0 to 15 and
    // x 192 to 199.
    for (int y = (row - 1) * 16; y < row * 16; ++y)
        for (int x = (column - 1) * 8; x < column * 8; ++x)
            if (r.pixel(x, y) == color) return true;
    return false;
}

// The y of a curve in each of the 41 columns: the one pixel of its colour in its band. Lines cross
// a column in one pixel, since no curve climbs more than 12 pixels from one column to the next.
std::vector<int> curveYs(const ProgramRun& r, int color, int top, int bottom) {
    std::vector<int> ys;
    for (int x = 100; x <= 580; x += 12) {
        // A missing curve leaves -1 in the list and several pixels leave the lowest one on screen.
        // The count is only an EXPECT, so the list still gets its 41 entries and callers may index
        // up to 40.
        int found = -1, count = 0;
        for (int y = top; y <= bottom; ++y)
            if (r.pixel(x, y) == color) found = y, ++count;
        EXPECT_EQ(count, 1) << "column x = " << x << " of colour " << color;
        ys.push_back(found);
    }
    return ys;
}

// The levels of a curve, from its pixels: y = base − 2 × level.
std::vector<int> levelsOf(const ProgramRun& r, int color, int base) {
    std::vector<int> levels;
    // The band is wider than the curve's range, so a stray level is still found. For base 341 it
    // spans y 301 to 349, while level 16 is y 309, level 8 is the zero line at 325 and level 0 is
    // 341.
    for (int y : curveYs(r, color, base - 40, base + 8)) levels.push_back((base - y) / 2);
    return levels;
}

// A circle of radius 2 in `color` around (x, y): its four outer points.
void expectCircle(const ProgramRun& r, int x, int y, int color, const char* what) {
    // Columns are 12 pixels apart, so circles of neighbouring columns cannot touch. Circles within
    // one column can cover each other, so a caller must expect the colour of the one drawn last
    // where they coincide.
    EXPECT_EQ(r.pixel(x - 2, y), color) << what;
    EXPECT_EQ(r.pixel(x + 2, y), color) << what;
    EXPECT_EQ(r.pixel(x, y - 2), color) << what;
    EXPECT_EQ(r.pixel(x, y + 2), color) << what;
}

TEST(CyclechartQuestions, FirstScreenAsksNameAndBothDatesInItsColours) {
    // The second date is typed without Enter, which holds the program at the last question while
    // the snapshot is taken. Enter then lets the run go on to the chart.
    ProgramRun r = run({"wait Ime", "line Ana", "line 5,8,99", "type 21,12,26", "sleep 0.5", "snap asked",
                        "key enter", "wait Usporedba", "key space"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    const ScreenShot& asked = r.snap("asked");
    EXPECT_EQ(asked.mode, 0) << "the questions stay on the text screen DOS leaves";
    EXPECT_EQ(r.row("asked", 1), "  VIZIVURI Zbirka Suite za računala (c) 2026");
    EXPECT_EQ(r.row("asked", 2), "");
    EXPECT_EQ(r.text("asked", 3, 1, 5), " Ime ");
    EXPECT_EQ(r.text("asked", 4, 1, 28), " Kada ste rođeni - dd,mm,gg ");
    EXPECT_EQ(r.text("asked", 5, 1, 27), " Današnji datum - dd,mm,gg ");
    EXPECT_NE(r.row("asked", 5).find("21,12,26"), std::string::npos) << r.row("asked", 5);
    // Cell sizes come from the snapshot, for a text screen of 80 by 25, because the 8x16 cells of
    // the chart do not have to apply here.
    const int cellWidth = asked.width / 80, cellHeight = asked.height / 25;
    EXPECT_EQ(asked.pixel(0, 0), 2) << "the title on green";
    EXPECT_EQ(asked.pixel(0, 2 * cellHeight), 15) << "the questions on white";
    bool red = false;
    // The title starts after two blanks, so its V fills column 3. Any red pixel will do, since the
    // shape of the letter is not what is tested.
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 2 * cellWidth; x < 3 * cellWidth; ++x) red = red || asked.pixel(x, y) == 4;
    EXPECT_TRUE(red) << "the V of the title in red";
}

TEST(CyclechartQuestions, BadDatesAreAskedAgainWithoutDisturbingTheScreen) {
    // Four kinds of bad answer are tried: letters, too few values, too many values and an empty
    // line. The snapshot waits for the next question, so it shows the state after all four
    // repeats.
    ProgramRun r = run({"wait Ime", "line Ana", "line a,b,c", "line 1,2", "line 1,2,3,4", "line", "line 5,8,99",
                        "wait Današnji", "snap birth", "line 21,12,26", "wait Usporedba", "key space"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row("birth", 1), "  VIZIVURI Zbirka Suite za računala (c) 2026");
    EXPECT_EQ(r.row("birth", 2), "");
    EXPECT_EQ(r.text("birth", 3, 1, 5), " Ime ");
    EXPECT_EQ(r.text("birth", 4, 1, 28), " Kada ste rođeni - dd,mm,gg ");
    EXPECT_NE(r.row("birth", 4).find("5,8,99"), std::string::npos) << r.row("birth", 4);
    EXPECT_EQ(r.row("birth", 4).find("a,b,c"), std::string::npos) << "the bad answers gave way in place";
    EXPECT_EQ(r.text("birth", 5, 1, 27), " Današnji datum - dd,mm,gg ");
    EXPECT_EQ(r.row("birth", 6), "") << "nothing was pushed down by the repeated question";
    EXPECT_EQ(levelsOf(r, 7, 341)[0], 0) << "the good answer counts: 10000 days lived";
}

TEST(CyclechartChart, NameShowsConvertedInTheTitle) {
    // Each special character stands for one letter: } gives ć, ^ gives Č and { gives š, while the
    // apostrophe comes out as a comma. The run at the end covers the remaining ones, the last
    // being a single backslash escaped for C++.
    ProgramRun r = chart("Ivi} ^ubi{' @|`~[]\\", "5,8,99", "21,12,26");
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row(1), std::string(24, ' ') + "VIZIVURI: Ivić Čubiš, ŽđžčŠĆĐ");
    EXPECT_TRUE(cellHasColor(r, 1, 25, 14)) << "the title is in yellow";
}

TEST(CyclechartChart, LongestNameIsShownWholeAndLeavesTheDatesAlone) {
    // The name is 4 + 247 + 4 = 255 characters, and the prefix "VIZIVURI: " brings the title to
    // 265. From column 25 it takes 56 cells of row 1, 160 of rows 2 and 3, and the last 49 go to
    // row 5, because row 4 is kept for the dates.
    const std::string name = "Ana " + std::string(247, 'x') + "KRAJ";
    ProgramRun r = chart(name, "5,8,99", "21,12,26");
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.text(4, 1, 80), std::string(11, ' ') + " 21 . 12 ." + std::string(46, ' ') + " 30. 1." + std::string(6, ' '))
        << "row 4 holds the dates alone";
    const std::string shown = r.row(1).substr(24) + r.row(2) + r.row(3) + r.row(5);
    EXPECT_EQ(shown, "VIZIVURI: " + name) << "every typed character is shown";
    EXPECT_EQ(r.text(9, 1, 11), "UMNO      0");
}

TEST(CyclechartChart, FixedPartsStandInTheirPlaces) {
    ProgramRun r = chart("Ana", "5,8,99", "21,12,26");
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.result().screen.mode, 12);
    EXPECT_EQ(r.text(9, 1, 11), "UMNO      0");
    EXPECT_EQ(r.text(15, 1, 11), "EMOTIVNO  0");
    EXPECT_EQ(r.text(21, 1, 11), "FIZIČKI   0");
    EXPECT_EQ(r.text(27, 1, 10), "Usporedba:");
    for (int row : {7, 13, 19}) EXPECT_EQ(r.text(row, 11, 1), "+") << "row " << row;
    for (int row : {11, 17, 23}) EXPECT_EQ(r.text(row, 11, 1), "-") << "row " << row;
    EXPECT_EQ(r.text(4, 12, 10), " 21 . 12 .") << "today as number items, each with its trailing blank";
    // Column 0 is today and column 40 is forty days later: ten days reach 31 December and thirty
    // more reach 30 January.
    EXPECT_EQ(r.text(4, 68, 7), " 30. 1.") << "the last column's date, numbers without the trailing blank";
    EXPECT_TRUE(cellHasColor(r, 4, 13, 12)) << "later text in colour 12";
    EXPECT_TRUE(cellHasColor(r, 9, 1, 12));

    for (int top : {100, 200, 300, 400}) {
        EXPECT_EQ(r.pixel(112, top), 3) << "grid from y = " << top;
        EXPECT_EQ(r.pixel(112, top + 50), 3) << "grid to y = " << top + 50;
        EXPECT_EQ(r.pixel(112, top - 1), 0);
        EXPECT_EQ(r.pixel(112, top + 51), 0);
        EXPECT_EQ(r.pixel(580, top + 10), 3) << "the last grid line at x = 580";
        EXPECT_EQ(r.pixel(592, top + 10), 0) << "41 grid lines, no more";
        // The zero line runs from x = 100 to 580 under the curve that crosses it here and there.
        int zeroPixels = 0;
        // The line is 481 pixels long, and the threshold lets at most 40 of them be hidden by what
        // is drawn over it.
        for (int x = 100; x <= 580; ++x) zeroPixels += r.pixel(x, top + 25) == 2;
        EXPECT_GT(zeroPixels, 440) << "zero line at y = " << top + 25;
        EXPECT_NE(r.pixel(99, top + 25), 2);
        EXPECT_NE(r.pixel(581, top + 25), 2);
    }
}

TEST(CyclechartChart, BirthDateOfTodayStartsEveryCurveOnItsZeroLine) {
    // The same year is typed once with four digits and once with two, so zero days lived also
    // shows that both forms agree in the program itself.
    ProgramRun r = chart("Ana", "21,12,2026", "21,12,26");
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(curveYs(r, 5, 100, 150)[0], 125);
    EXPECT_EQ(curveYs(r, 6, 200, 250)[0], 225);
    EXPECT_EQ(curveYs(r, 7, 300, 350)[0], 325);
    expectCircle(r, 100, 425, 7, "the three circles of column 0 on one another, the physical on top");

    // The 28-day cycle over one period from phase 0, and back to the zero line.
    const std::vector<int> expected = {8, 10, 11, 13, 14, 15, 16, 16, 16, 15, 14, 13, 11, 10, 8,
                                       6, 5,  3,  2,  1,  0,  0,  0,  1,  2,  3,  5,  6,  8};
    const std::vector<int> emotional = levelsOf(r, 6, 241);
    // The list holds 29 levels, phases 0 to 28, so its last entry repeats the first. The zero line
    // is level 8, halfway between 0 and 16.
    EXPECT_EQ(std::vector<int>(emotional.begin(), emotional.begin() + 29), expected);

    // No curve leaves its grid: level 16 at its top, level 0 at its bottom.
    struct Extent {
        int color, top, bottom;
    };
    for (const Extent& e : {Extent{5, 109, 141}, Extent{6, 209, 241}, Extent{7, 309, 341}}) {
        // The search covers the full grid, 9 pixels beyond the curve on either side, so a curve
        // that went too far would be measured and not overlooked. The 41 columns are longer than
        // the longest period of 33, so each curve reaches both extremes.
        const std::vector<int> ys = curveYs(r, e.color, e.top - 9, e.bottom + 9);
        EXPECT_EQ(*std::min_element(ys.begin(), ys.end()), e.top) << "level 16 of colour " << e.color;
        EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), e.bottom) << "level 0 of colour " << e.color;
    }
    // The physical circles, drawn last in each column, reach from centre 409 to centre 441.
    int highest = 480, lowest = 0;
    // The range starts and ends 2 pixels outside the columns to take in the full width of the
    // first and last circles; the extremes likewise include the radius.
    for (int x = 98; x <= 582; ++x)
        for (int y = 395; y <= 455; ++y)
            if (r.pixel(x, y) == 7) highest = std::min(highest, y), lowest = std::max(lowest, y);
    EXPECT_EQ(highest, 409 - 2);
    EXPECT_EQ(lowest, 441 + 2);
    EXPECT_EQ(r.pixel(580, curveYs(r, 5, 100, 150)[40]), 5) << "the last column at x = 580";
    EXPECT_EQ(r.pixel(582, 125), 0) << "nothing beyond the last column but its circle";
}

TEST(CyclechartChart, TenThousandDaysAcrossTwoCenturies) {
    ProgramRun r = chart("Ana", "5,8,99", "21,12,26");
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // Day 10000 leaves remainders 1, 4 and 18 in the periods 33, 28 and 23. The emotional phase 4
    // has level 14 in the 28-day list above, so its y is 241 - 2 × 14 = 213.
    EXPECT_EQ(curveYs(r, 5, 100, 150)[0], 121) << "intellectual level 10";
    EXPECT_EQ(curveYs(r, 6, 200, 250)[0], 213) << "emotional level 14";
    EXPECT_EQ(curveYs(r, 7, 300, 350)[0], 341) << "physical level 0";
    // In the circle band the same levels count from 441: 441 - 2 × 10 = 421, and likewise 413 and
    // 441. They are at least 8 pixels apart, so no circle hides another.
    expectCircle(r, 100, 421, 5, "intellectual circle");
    expectCircle(r, 100, 413, 6, "emotional circle");
    expectCircle(r, 100, 441, 7, "physical circle");
    EXPECT_EQ(r.pixel(101, 341), 7) << "column 0's pixel lies under the line to column 1";
}

TEST(CyclechartChart, BirthAfterTodayStillDrawsTheChart) {
    ProgramRun r = chart("Ana", "22,12,26", "21,12,26");
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // One day before birth: the phases are 22, 27 and 32, the end of each period.
    const std::vector<int> emotional = levelsOf(r, 6, 241);
    EXPECT_EQ(emotional[0], 6);
    // One day on is the day of birth, phase 0, so all three curves must be on level 8 in column 1.
    // A remainder left negative would not give this wrap from the end of the period to its start.
    EXPECT_EQ(emotional[1], 8);
    EXPECT_EQ(levelsOf(r, 7, 341)[1], 8);
    EXPECT_EQ(levelsOf(r, 5, 141)[1], 8);
}

TEST(CyclechartChart, ChartDatesFollowTheCalendarOfTodaysYear) {
    struct Case {
        const char* birth;
        const char* today;
        const char* first;
        const char* last;
    };
    // The last date is forty days after the first. From 28 February 1996 the 29th is day 1 and 31
    // March day 32, which gives 8 April; a common year gives 9 April. Some of these todays lie
    // before the birth date, which does not affect the labels.
    const Case cases[] = {
        {"5,8,99", "28,2,96", " 28 . 2 .", " 8. 4."},     // through 29 February 1996
        {"5,8,99", "28,2,97", " 28 . 2 .", " 9. 4."},     // 1997 is common
        {"5,8,99", "28,2,2000", " 28 . 2 .", " 8. 4."},   // 2000 is a leap year
        {"5,8,99", "28,2,1900", " 28 . 2 .", " 9. 4."},   // 1900 is not
        {"5,8,99", "25,12,26", " 25 . 12 .", " 3. 2."},   // across the new year
        {"31,2,96", "31,2,96", " 31 . 2 .", " 9. 4."},    // a day beyond its month moves on to 1 March
        {"1,13,99", "1,13,26", " 1 . 13 .", " 10. 2."},   // month 13 shows as typed; the calendar runs on in January
        {"5,8,99", "15,0,26", " 15 . 0 .", " 24. 1."},    // month 0 shows as typed; the calendar is December's
        {"5,8,99", "1,25,26", " 1 . 25 .", " 10. 2."},    // two years on, still as typed
    };
    for (const Case& c : cases) {
        ProgramRun r = chart("Ana", c.birth, c.today);
        ASSERT_EQ(r.how(), RunOutcome::ended) << c.today << ": " << r.message();
        EXPECT_EQ(r.text(4, 12, 11).substr(0, std::string(c.first).size()), c.first) << c.today;
        // The labels differ in length, so only as many characters as expected are compared,
        // starting at the fixed column.
        EXPECT_EQ(r.text(4, 68, 7).substr(0, std::string(c.last).size()), c.last) << c.today;
        EXPECT_EQ(r.text(27, 1, 10), "Usporedba:") << c.today;
    }
}

TEST(CyclechartEnd, KeyPressedWhileDrawingEndsOnceTheChartIsComplete) {
    // The key is sent straight after the answers, without waiting for the chart, so it can arrive
    // while drawing is still going on.
    ProgramRun early = chart("Ana", "5,8,99", "21,12,26", {"type x"});
    ASSERT_EQ(early.how(), RunOutcome::ended) << early.message();
    EXPECT_EQ(early.text(4, 68, 7), " 30. 1.") << "the chart was finished before the key ended it";
    // The zero line reaches the last column, and the intellectual curve is at its top there, phase
    // 41 - 33 = 8, so it does not cover this pixel.
    EXPECT_EQ(early.pixel(580, 125), 2);

    ProgramRun waiting = chart("Ana", "5,8,99", "21,12,26", {});
    EXPECT_EQ(waiting.how(), RunOutcome::stopped) << "without a key the chart stays up";
    EXPECT_EQ(waiting.text(4, 68, 7), " 30. 1.");
}

}  // namespace
