// cyclechart: the biorhythm of one person. A name, the birth date and today's date give the days
// lived, and the intellectual, emotional and physical cycles are drawn over today and 40 days on.
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/text/letters.h"
#include "platform/text/numbers.h"
#include "programs/cyclechart/day_number.h"

namespace {

constexpr auto kCredit = "Zbirka Suite za računala (c) 2026"_cp;
constexpr std::string_view kTitle = "  VIZIVURI";
constexpr int kTitleForeground = 4, kTitleBackground = 2;
constexpr int kQuestionForeground = 4, kQuestionBackground = 15;
constexpr auto kNamePrompt = " Ime ";
constexpr auto kBirthPrompt = " Kada ste rođeni - dd,mm,gg "_cp;
constexpr auto kTodayPrompt = " Današnji datum - dd,mm,gg "_cp;

// A two-digit year is read against the clock's year: 20yy when that has come, otherwise 19yy.
constexpr float kTwoDigitYears = 100, kThisCentury = 2000, kLastCentury = 1900;

// The month lengths of a common year; February gets 29 days in a leap year of today's date.
constexpr std::array<float, 12> kMonthLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kFebruary = 2;

// The level of a cycle: the sine of its turn scaled to 0..16, 8 being the zero line. The turn is
// the program's own 6.28318, not 2 pi to full precision.
constexpr float kFullTurn = 6.28318f;
constexpr float kHalfHeight = 8, kZeroLevel = 8;

// The chart: 41 day columns, 12 pixels apart from x = 100 (today) to x = 580.
constexpr int kColumns = 41, kFirstX = 100, kColumnWidth = 12, kLastX = kFirstX + (kColumns - 1) * kColumnWidth;
constexpr int kChartMode = 12, kScreenColumns = 80;
constexpr int kNameRow = 1, kNameColumn = 25, kNameColor = 14;
constexpr int kTextColor = 12;  // later text and the plotted curve pixels
constexpr int kGridColor = 3, kZeroLineColor = 2;
constexpr int kPixelsPerLevel = 2;
constexpr int kCircleRadius = 2;
constexpr int kTodayRow = 4, kTodayColumn = 12;
constexpr int kLastDateRow = 4, kLastDateColumn = 68;
constexpr int kMarkColumn = 11;

// The four bands, top to bottom: a point stands at base − 2 × level, so level 8 lies on the zero
// line. The first three carry one cycle each; the fourth overlays all three as small circles.
struct Band {
    int base, zeroY, gridTop, gridBottom;
    int labelRow;
    std::string_view label;
};
constexpr Band kBands[] = {
    {141, 125, 100, 150, 9, "UMNO      0"},
    {241, 225, 200, 250, 15, "EMOTIVNO  0"},
    {341, 325, 300, 350, 21, "FIZIČKI   0"_cp},
    {441, 425, 400, 450, 27, "Usporedba:"},
};
constexpr int kComparisonBand = 3;

// The cycles in the order of their bands, each with the colour of its curve and circles, and the
// rows of the "+" and "-" marks beside its band.
struct Cycle {
    float period;
    int color;
    int plusRow, minusRow;
};
constexpr Cycle kCycles[] = {
    {33, 5, 7, 11},  // intellectual
    {28, 6, 13, 17}, // emotional
    {23, 7, 19, 23}, // physical
};
constexpr int kCycleCount = 3;

struct CalendarMonth {
    float month, year;
};

// The month and full year of a date as typed; a month outside 1 to 12 runs on into the years
// around it, so every month that leaves here is 1 to 12.
CalendarMonth calendarMonth(float month, float year, float clockYear) {
    float fullYear = static_cast<float>(roundHalfEven(year));
    if (fullYear >= 0 && fullYear < kTwoDigitYears) {
        const bool thisCentury = kThisCentury + fullYear <= clockYear;
        fullYear += thisCentury ? kThisCentury : kLastCentury;
    }
    // The remainder is exact for any whole month, however far off it is typed.
    const double monthsFromJanuary = roundHalfEven(month) - 1;
    double monthOfYear = std::fmod(monthsFromJanuary, 12);
    if (monthOfYear < 0) monthOfYear += 12;
    const double yearsOn = std::floor(monthsFromJanuary / 12);
    return {static_cast<float>(monthOfYear + 1), static_cast<float>(fullYear + yearsOn)};
}

bool isLeapYear(float year) {
    return std::fmod(year, 4.0f) == 0 && (std::fmod(year, 100.0f) != 0 || std::fmod(year, 400.0f) == 0);
}

// The level 0..16 of one cycle in one chart column, computed step by step in single precision.
float cycleLevel(float column, float phase, float period) {
    float angle = column + phase;
    angle = angle * kFullTurn;
    angle = angle / period;
    float level = std::sin(angle);
    level = level * kHalfHeight;
    level = level + 0.5f;
    return std::floor(level) + kZeroLevel;
}

struct ChartDate {
    float day, month;  // the month is always 1 to 12
};

// Labels the chart date in numbers without their trailing blank (the 30th of January is " 30. 1.")
// and moves it one day on.
void advanceChartDate(ChartDate& chartDate, const std::array<float, 12>& monthLengths, std::string& dateLabel) {
    dateLabel = numberToText(chartDate.day) + "." + numberToText(chartDate.month) + ".";
    chartDate.day = chartDate.day + 1;
    if (chartDate.day > monthLengths[static_cast<int>(chartDate.month) - 1]) {
        chartDate.month = chartDate.month + 1;
        chartDate.day = 1;
    }
    if (chartDate.month > 12) chartDate.month = 1;
}

float clockYearOf(Console& con) {
    float year = 0;
    parseNumber(con.dateText().substr(6, 4), year);  // "mm-dd-yyyy"
    return year;
}

struct Point {
    float x = 0, y = 0;  // x = 0: no point yet
};

}  // namespace

float dayNumber(float day, float month, float year, float clockYear) {
    const CalendarMonth date = calendarMonth(month, year, clockYear);
    // Days from the 1st of March of year 0 by 400-year eras, the leap day at the end of each year.
    const double y = date.month <= kFebruary ? date.year - 1.0 : date.year;
    const double era = std::floor(y / 400);
    const double yearOfEra = y - era * 400;
    const double monthFromMarch = date.month > kFebruary ? date.month - 3.0 : date.month + 9.0;
    const double dayOfYear = std::floor((153 * monthFromMarch + 2) / 5);
    const double dayOfEra = yearOfEra * 365 + std::floor(yearOfEra / 4) - std::floor(yearOfEra / 100) + dayOfYear;
    constexpr double kDaysBefore1970 = 719468;
    const double firstOfMonth = era * 146097 + dayOfEra - kDaysBefore1970;
    return static_cast<float>(firstOfMonth + (static_cast<double>(day) - 1));
}

void cyclechart(Console& con) {
    // ---------------------------------------------------------------- The questions
    con.clear();
    con.setColor(kTitleForeground, kTitleBackground);
    con.print(std::string(kTitle) + " " + std::string(kCredit));
    con.newLine();
    con.setColor(kQuestionForeground, kQuestionBackground);
    const std::string displayName = convertLetters(con.inputText(kNamePrompt));

    std::vector<float> date = con.inputNumbers(kBirthPrompt, 3);
    const float birthDayNumber = dayNumber(date[0], date[1], date[2], clockYearOf(con));
    date = con.inputNumbers(kTodayPrompt, 3);
    const float clockYear = clockYearOf(con);
    const float daysLived = dayNumber(date[0], date[1], date[2], clockYear) - birthDayNumber;
    con.newLine();

    // Today's month, brought into 1 to 12, starts the chart's calendar; its year decides February.
    const CalendarMonth today = calendarMonth(date[1], date[2], clockYear);
    std::array<float, 12> monthLengths = kMonthLengths;
    if (isLeapYear(today.year)) monthLengths[kFebruary - 1] = 29;

    float phases[kCycleCount];
    for (int i = 0; i < kCycleCount; ++i) {
        const float period = kCycles[i].period;
        phases[i] = daysLived - std::floor(daysLived / period) * period;
    }

    // ---------------------------------------------------------------- The fixed parts of the chart
    con.setMode(kChartMode);
    con.setCursor(kNameRow, kNameColumn);
    con.setColor(kNameColor);
    // A long name runs on over the rows below the title but never into the row of the dates: the
    // part that would stand there goes on in the row below it.
    const std::string title = "VIZIVURI: " + displayName;
    constexpr std::size_t kTitleRoom = (kScreenColumns - kNameColumn + 1) + (kTodayRow - kNameRow - 1) * kScreenColumns;
    con.print(std::string_view(title).substr(0, kTitleRoom));
    if (title.size() > kTitleRoom) {
        con.setCursor(kTodayRow + 1, 1);
        con.print(std::string_view(title).substr(kTitleRoom));
    }
    con.setColor(kTextColor);

    for (int x = kFirstX; x <= kLastX; x += kColumnWidth)
        for (const Band& band : kBands) con.drawLine(x, band.gridTop, x, band.gridBottom, kGridColor);
    for (const Band& band : kBands) con.drawLine(kFirstX, band.zeroY, kLastX, band.zeroY, kZeroLineColor);
    for (const Band& band : kBands) {
        con.setCursor(band.labelRow, 1);
        con.print(band.label);
    }

    // Today's date stands as typed; only the chart's calendar steps through months 1 to 12.
    ChartDate chartDate{date[0], today.month};
    con.setCursor(kTodayRow, kTodayColumn);
    con.print(date[0], End::stay);
    con.print(".", End::stay);
    con.print(date[1], End::stay);
    con.print(".");

    for (const Cycle& cycle : kCycles) {
        con.setCursor(cycle.plusRow, kMarkColumn);
        con.print("+");
    }
    for (const Cycle& cycle : kCycles) {
        con.setCursor(cycle.minusRow, kMarkColumn);
        con.print("-");
    }

    // ---------------------------------------------------------------- The day columns
    Point current[kCycleCount], previous[kCycleCount];
    std::string dateLabel;
    for (int column = 0; column < kColumns; ++column) {
        float levels[kCycleCount];
        for (int i = 0; i < kCycleCount; ++i) {
            previous[i] = current[i];
            levels[i] = cycleLevel(static_cast<float>(column), phases[i], kCycles[i].period);
        }
        const float x = static_cast<float>(kColumnWidth * column + kFirstX);
        for (int i = 0; i < kCycleCount; ++i) {
            current[i] = {x, kBands[i].base - kPixelsPerLevel * levels[i]};
            con.setPoint(current[i].x, current[i].y);
        }
        for (int i = 0; i < kCycleCount; ++i)
            con.drawCircle(x, kBands[kComparisonBand].base - kPixelsPerLevel * levels[i], kCircleRadius, kCycles[i].color);
        if (previous[0].x != 0)
            for (int i = 0; i < kCycleCount; ++i)
                con.drawLine(previous[i].x, previous[i].y, current[i].x, current[i].y, kCycles[i].color);
        advanceChartDate(chartDate, monthLengths, dateLabel);
    }

    // ---------------------------------------------------------------- The end
    con.setCursor(kLastDateRow, kLastDateColumn);
    con.print(dateLabel);
    while (con.pollKey().empty()) {
    }
    con.end();
}
