// bigclock: the time in large segment digits (hours and minutes thick at the top right, seconds
// thin at the bottom), the time and the date as text at the top left, and a blinking colon. Any
// key ends it.
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace {

constexpr int kMode = 12;
constexpr int kGrey = 8, kBlack = 0, kBandColor = 9;

// ---------------------------------------------------------------- The screen

constexpr int kFrameLeft = 1, kFrameTop = 1, kFrameRight = 317, kFrameBottom = 100;

// The credit line follows the title directly, three blanks after "SAT".
constexpr std::string_view kTitle = "    DIGITALNI  SAT";
constexpr auto kCredit = "   Zbirka Suite za računala (c) 2026"_cp;
constexpr int kTitleRow = 12, kTitleColumn = 15;
constexpr int kBandLeft = 0, kBandTop = 153, kBandRight = 638, kBandBottom = 210;

constexpr auto kTimeLabel = "TOČNO VRIJEME:"_cp;
constexpr int kTimeLabelRow = 2, kTimeLabelColumn = 5;
constexpr std::string_view kDateLabel = "DATUM:";
constexpr int kDateLabelRow = 2, kDateLabelColumn = 27;
constexpr int kTimeRow = 4, kTimeColumn = 8;
constexpr int kDateRow = 4, kDateColumn = 25;

// The grey field of the hours and minutes, and the part of it that a wipe clears (all four large
// digits and the colon).
constexpr int kDigitFieldLeft = 321, kDigitFieldTop = 0, kDigitFieldRight = 639, kDigitFieldBottom = 100;
constexpr int kWipeLeft = 322, kWipeTop = 1, kWipeRight = 635, kWipeBottom = 95;
constexpr int kSecondsLeft = 220, kSecondsTop = 370, kSecondsRight = 400, kSecondsBottom = 479;

// ---------------------------------------------------------------- The digits

// Each digit is drawn from the top left of its 40 x 80 cell in colour 3; the 1 first moves right
// in the grey of the fields, so that the move does not show.
constexpr std::string_view kDigitPrefix = "ta0";
constexpr std::array<std::string_view, 10> kDigitBodies = {
    " c3 r40 d80 l40 u80",
    " c8 r20 c3 d80",
    " c3 r40 d40 l40 d40 r40",
    " c3 r40 d40 l40 r40 d40 l40",
    " c3 d40 r40 d40",
    " c3 r40 l40 d40 r40 d40 l40",
    " c3 r40 l40 d80 r40 u40 l40",
    " c3 r40 d80",
    " c3 d80 r40 u40 l40 r40 u40 l40",
    " c3 r40 d80 l40 r40 u40 l40 u40",
};

struct Place {
    int x, y;
};
// Hours tens and units, minutes tens and units; each is drawn a second time one pixel right and
// down, which makes its strokes two pixels thick.
constexpr std::array<Place, 4> kLargePlaces = {{{370, 10}, {420, 10}, {520, 10}, {570, 10}}};
constexpr Place kSecondsTensPlace = {270, 380}, kSecondsUnitsPlace = {320, 380};

constexpr Place kColonLower = {492, 60}, kColonUpper = {492, 40};
constexpr double kColonRadius = 1;

// ---------------------------------------------------------------- The pace

// The colon shows for half a second and stays hidden until just after the clock's next second,
// so the seconds change in step with the clock and the colon blinks once a second. The hidden
// half is never shorter than a quarter of a second (a pass that started late catches up by
// skipping a blink, not by flashing).
constexpr double kColonShownSeconds = 0.5;
constexpr double kColonHiddenLeast = 0.25;
constexpr double kPastTheSecond = 0.02;

}  // namespace

void bigclock(Console& con) {
    con.setMode(kMode);
    con.clear();
    con.drawBox(kFrameLeft, kFrameTop, kFrameRight, kFrameBottom);
    con.setCursor(kTitleRow, kTitleColumn);
    con.print(std::string(kTitle) + std::string(kCredit));
    con.drawBox(kBandLeft, kBandTop, kBandRight, kBandBottom, kBandColor);
    con.setCursor(kTimeLabelRow, kTimeLabelColumn);
    con.print(kTimeLabel);
    con.setCursor(kDateLabelRow, kDateLabelColumn);
    con.print(kDateLabel);

    std::array<std::string, 10> digitStrings;
    for (int d = 0; d < 10; ++d) digitStrings[d] = std::string(kDigitPrefix) + std::string(kDigitBodies[d]);
    con.fillBox(kDigitFieldLeft, kDigitFieldTop, kDigitFieldRight, kDigitFieldBottom, kGrey);

    auto drawDigit = [&](int digit, Place at) {
        con.setPoint(at.x, at.y);
        con.drawString(digitStrings[digit]);
    };

    // The large digits drawn last; none before the first pass.
    std::array<int, 4> drawnDigits = {-1, -1, -1, -1};

    for (;;) {
        // Each piece is read from the clock afresh, in this order.
        std::array<int, 4> large;
        large[0] = con.timeText()[0] - '0';
        large[1] = con.timeText()[1] - '0';
        large[2] = con.timeText()[3] - '0';
        large[3] = con.timeText()[4] - '0';
        std::string day = con.dateText().substr(3, 3);
        std::string month = con.dateText().substr(0, 3);
        std::string year = con.dateText().substr(6, 4);
        int secondsUnits = con.timeText()[7] - '0';
        int secondsTens = con.timeText()[6] - '0';

        // The wipe and the digits on it are shown together, never half drawn.
        con.holdScreen();
        // Any large digit that changed is wiped with all the others, so that no old stroke stays
        // under a new digit (a clock set from 10:15 to 11:15 changes the hour alone).
        if (large != drawnDigits) {
            con.fillBox(kWipeLeft, kWipeTop, kWipeRight, kWipeBottom, kGrey);
            drawnDigits = large;
        }
        con.fillBox(kSecondsLeft, kSecondsTop, kSecondsRight, kSecondsBottom, kGrey);
        for (int k = 0; k < 4; ++k) {
            drawDigit(large[k], kLargePlaces[k]);
            drawDigit(large[k], {kLargePlaces[k].x + 1, kLargePlaces[k].y + 1});
        }
        drawDigit(secondsTens, kSecondsTensPlace);
        drawDigit(secondsUnits, kSecondsUnitsPlace);
        con.showScreen();

        if (!con.checkKey().empty()) con.end();

        // The colon and the time and date texts come with the digits, so that the text never
        // shows another second than the digits beside it; the colon's pause follows.
        con.holdScreen();
        con.drawCircle(kColonLower.x, kColonLower.y, kColonRadius);
        con.drawCircle(kColonUpper.x, kColonUpper.y, kColonRadius);
        con.setCursor(kTimeRow, kTimeColumn);
        con.print(con.timeText());
        con.setCursor(kDateRow, kDateColumn);
        con.print(day + month + year);
        con.showScreen();
        con.pause(kColonShownSeconds);

        con.holdScreen();
        con.drawCircle(kColonLower.x, kColonLower.y, kColonRadius, kBlack);
        con.drawCircle(kColonUpper.x, kColonUpper.y, kColonRadius, kBlack);
        con.showScreen();

        double now = con.secondsSinceMidnight();
        double nextSecond = std::floor(now + kColonHiddenLeast) + 1;
        con.pause(nextSecond + kPastTheSecond - now);
    }
}
