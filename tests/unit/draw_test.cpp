// Drawing strings on a bare page: moves, colour, scale and rotation carried between strings, and
// malformed strings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/screen/draw.h"
#include "platform/screen/surface.h"

namespace {

// Lets colours 0 to 15 through unchanged. A fresh DrawState draws in 15, so tests without a colour
// command count pixels of 15.
constexpr int kMask = 15;

int countColor(const Surface& s, uint8_t color) {
    int n = 0;
    for (uint8_t p : s.pixels) n += p == color;
    return n;
}

struct Box {
    // Starts inside out, so the first matching pixel sets all four sides. If the colour is nowhere
    // on the page, right stays below left.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

Box boundsOf(const Surface& s, uint8_t color) {
    Box b;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (s.at(x, y) == color) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
    return b;
}

TEST(DrawString, RotatedMoveLandsOnNearestPixel) {
    Surface page(640, 480);
    DrawState state;
    PenPoint pen{475, 180};
    // Lengths are in quarters of the scale, so s5 turns 40 into 40 * 5 / 4 = 50. Angle 350 is 10
    // degrees clockwise, and down leans left: x = 475 - 50 * sin 10 = 466.32 and y = 180 + 50 *
    // cos 10 = 229.24.
    drawTurtle(page, "c3 s5 ta350 d40", state, pen, kMask);
    EXPECT_NEAR(pen.x, 466.32, 0.005);
    EXPECT_NEAR(pen.y, 229.24, 0.005);
    // The second string names neither scale nor angle and takes both from the state: 20 becomes
    // 25, turned by the same 10 degrees.
    drawTurtle(page, "r20", state, pen, kMask);
    EXPECT_NEAR(pen.x, 490.94, 0.005);
    EXPECT_NEAR(pen.y, 233.58, 0.005);

    // The strokes are exactly the lines between the rounded pen positions.
    Surface expected(640, 480);
    drawLine(expected, 475, 180, 466, 229, 3);
    drawLine(expected, 466, 229, 491, 234, 3);
    EXPECT_EQ(page.pixels, expected.pixels);
    EXPECT_EQ(state.color, 3);
    EXPECT_EQ(state.scale, 5);
    EXPECT_EQ(state.angle, 350);
}

struct MoveCase {
    const char* commands;
    PenPoint from, to;
    // Distinct pixels, not steps. A stroke of length n covers n + 1, going back over it adds none
    // (d90 u90 gives 91), and a closed 10 by 5 box has 2 * (10 + 5) = 30 because its corners are
    // shared.
    int pixels;
};

class DrawMove : public testing::TestWithParam<MoveCase> {};

TEST_P(DrawMove, StrokeIncludesBothEndsAndMovesThePen) {
    const MoveCase& c = GetParam();
    Surface page(640, 480);
    DrawState state;
    PenPoint pen = c.from;
    drawTurtle(page, c.commands, state, pen, kMask);
    EXPECT_EQ(pen.x, c.to.x) << c.commands;
    EXPECT_EQ(pen.y, c.to.y) << c.commands;
    EXPECT_EQ(countColor(page, 15), c.pixels) << c.commands;
    EXPECT_EQ(page.at(static_cast<int>(c.from.x), static_cast<int>(c.from.y)), 15) << "start of " << c.commands;
    EXPECT_EQ(page.at(static_cast<int>(c.to.x), static_cast<int>(c.to.y)), 15) << "end of " << c.commands;
}

// A fresh state has scale 4, at which one unit is one pixel, so s8 doubles and s2 halves a length.
// Diagonals move by the full length on both axes: h30 goes 30 left and 30 up. Even r0 draws the
// pixel under the pen.
INSTANTIATE_TEST_SUITE_P(Table, DrawMove, testing::Values(
    MoveCase{"r300", {0, 170}, {300, 170}, 301},
    MoveCase{"h30", {175, 95}, {145, 65}, 31},
    MoveCase{"f25", {150, 65}, {175, 90}, 26},
    MoveCase{"u10", {20, 30}, {20, 20}, 11},
    MoveCase{"l7", {20, 30}, {13, 30}, 8},
    MoveCase{"d90 u90", {50, 50}, {50, 50}, 91},
    MoveCase{"r0", {5, 6}, {5, 6}, 1},
    MoveCase{"s8 r10", {100, 100}, {120, 100}, 21},
    MoveCase{"s2 d10", {100, 100}, {100, 105}, 6},
    MoveCase{"ta90 r10", {100, 100}, {100, 90}, 11},   // counter-clockwise on the screen
    MoveCase{"ta180 d10", {100, 100}, {100, 90}, 11},
    MoveCase{"ta270 r10", {100, 100}, {100, 110}, 11},
    MoveCase{"R10 U5 L10 D5", {100, 100}, {100, 100}, 30})); // case does not matter

TEST(DrawString, TheRowOfR300IsExactlyXZeroTo300) {
    Surface page(640, 480);
    DrawState state;
    PenPoint pen{0, 170};
    drawTurtle(page, "r300", state, pen, kMask);
    for (int x = 0; x < 640; ++x) ASSERT_EQ(page.at(x, 170), x <= 300 ? 15 : 0) << "x " << x;
}

TEST(DrawString, HalfPixelPositionsRoundToTheEvenPixel) {
    Surface page(640, 480);
    DrawState state;
    PenPoint pen{100, 100};
    // At scale 2 a length of 5 is 2.5 pixels. The stroke covers x 100, 101 and 102.
    drawTurtle(page, "s2 r5", state, pen, kMask);
    EXPECT_EQ(pen.x, 102.5) << "the pen keeps the exact position";
    EXPECT_EQ(page.at(102, 100), 15) << "102.5 is drawn at 102";
    EXPECT_EQ(countColor(page, 15), 3);
    // The pen goes on from 102.5, not from the drawn 102, so one more pixel leads to 103.5 and the
    // rounding now goes up to 104. Rounding the pen itself would build up errors over a long
    // string.
    drawTurtle(page, "r2 d3", state, pen, kMask);
    EXPECT_EQ(pen.x, 103.5);
    EXPECT_EQ(pen.y, 101.5);
    EXPECT_EQ(page.at(104, 100), 15) << "103.5 is drawn at 104";
    EXPECT_EQ(page.at(104, 102), 15) << "101.5 is drawn at 102";
    // The old stroke has 3 pixels, the move right adds x 103 and 104, and the move down adds y 101
    // and 102. Shared ends are counted once.
    EXPECT_EQ(countColor(page, 15), 3 + 2 + 2);
}

TEST(DrawString, ColourChangeInTheMiddleAppliesFromTheNextStroke) {
    Surface page(640, 480);
    DrawState state;
    PenPoint pen{100, 100};
    drawTurtle(page, " c8 r20 c3 d80", state, pen, kMask);
    EXPECT_EQ(countColor(page, 8), 20) << "x 100 to 119; the corner belongs to the second stroke";
    EXPECT_EQ(countColor(page, 3), 81);
    EXPECT_EQ(page.at(100, 100), 8);
    EXPECT_EQ(page.at(120, 100), 3);
    EXPECT_EQ(page.at(120, 180), 3);
    EXPECT_EQ(pen.x, 120);
    EXPECT_EQ(pen.y, 180);
}

TEST(DrawString, ColourIsMaskedToTheModeRange) {
    Surface page(320, 200);
    DrawState state;
    PenPoint pen{10, 10};
    // 13 & 3 is 1, so the stroke of six pixels comes out in colour 1.
    drawTurtle(page, "c13 r5", state, pen, 3);
    EXPECT_EQ(countColor(page, 1), 6);
}

TEST(DrawString, LeadingBlankAndJoinedRotationDrawTheSame) {
    // The state is taken by value, so settings changed by one string cannot leak into the next
    // comparison.
    auto draw = [](const std::string& commands, DrawState state) {
        Surface page(640, 480);
        PenPoint pen{200, 100};
        drawTurtle(page, commands, state, pen, kMask);
        return page.pixels;
    };
    const DrawState fresh;
    DrawState tilted;
    tilted.scale = 4;
    tilted.angle = 350;
    const auto plain = draw("c3 r40 d80 l40 u80", fresh);
    EXPECT_EQ(draw(" c3 r40 d80 l40 u80", fresh), plain);
    EXPECT_EQ(draw("ta0 c3 r40 d80 l40 u80", tilted), plain) << "ta0 in front restores the plain directions";
    EXPECT_EQ(draw("ta0" + std::string(" c3 r40 d80 l40 u80"), tilted), plain);
    EXPECT_NE(draw(" c3 r40 d80 l40 u80", tilted), plain) << "without ta0 the figure is tilted";
}

TEST(DrawString, ScaleAndAngleCarryToTheLettersThatFollow) {
    Surface page(640, 480);
    DrawState state;
    PenPoint pen{475, 180};
    drawTurtle(page, "c3 s5 ta350 d40 r20", state, pen, kMask);

    // The O: a 25 x 50 rectangle turned 10 degrees clockwise, back where it started.
    pen = {520, 180};
    // The string sets only the colour. The size and tilt come from the s5 and ta350 of the string
    // before, so 20 by 40 is drawn as 25 by 50.
    drawTurtle(page, "c7 r20 d40 l20 u40", state, pen, kMask);
    EXPECT_NEAR(pen.x, 520, 1e-9);
    EXPECT_NEAR(pen.y, 180, 1e-9);
    const double c = std::cos(10 * M_PI / 180), s = std::sin(10 * M_PI / 180);
    const Box o = boundsOf(page, 7);
    // The box around a turned rectangle is 25 * cos + 50 * sin wide, and one more for counting
    // both end pixels. Each edge may be off by half a pixel from rounding, hence the tolerance of
    // 1.
    EXPECT_NEAR(o.right - o.left + 1, 25 * c + 50 * s + 1, 1.0) << "width of the turned O";
    EXPECT_NEAR(o.bottom - o.top + 1, 25 * s + 50 * c + 1, 1.0) << "height of the turned O";
    EXPECT_EQ(page.at(520, 180), 7);
    // The exact corner is 520 + 25 * cos 10 = 544.62 and 180 + 25 * sin 10 = 184.34, each rounded
    // to the nearest pixel.
    EXPECT_EQ(page.at(545, 184), 7) << "the top right corner, turned down";
    EXPECT_EQ(page.at(536, 234), 7) << "the bottom right corner";
    EXPECT_EQ(page.at(511, 229), 7) << "the bottom left corner, turned left";

    // The T: across 25, back 12.5, down 50, all turned.
    pen = {580, 180};
    drawTurtle(page, "c9 r20 l10 d40", state, pen, kMask);
    // The stem starts at the middle of the bar, 25 - 12.5 along it. Moving down 50 then takes 50 *
    // sin from x and adds 50 * cos to y.
    EXPECT_NEAR(pen.x, 580 + 12.5 * c - 50 * s, 1e-9);
    EXPECT_NEAR(pen.y, 180 + 12.5 * s + 50 * c, 1e-9);
    EXPECT_EQ(page.at(605, 184), 9) << "the right end of the bar";
    EXPECT_EQ(page.at(584, 231), 9) << "the foot of the stem";
}

struct BadCase {
    const char* commands;
    PenPoint to;
    // Zero means that nothing was drawn at all. A zero-length move would already leave one pixel.
    int pixels;
};

class DrawBadString : public testing::TestWithParam<BadCase> {};

TEST_P(DrawBadString, GivesADefinedResult) {
    const BadCase& c = GetParam();
    Surface page(640, 480);
    DrawState state;
    PenPoint pen{100, 100};
    drawTurtle(page, c.commands, state, pen, kMask);
    EXPECT_EQ(pen.x, c.to.x) << c.commands;
    EXPECT_EQ(pen.y, c.to.y) << c.commands;
    // Both colours are added up because the row with c3 draws in 3 and the others stay with the
    // fresh 15.
    EXPECT_EQ(countColor(page, 15) + countColor(page, 3), c.pixels) << c.commands;
}

// After a bad piece the reader goes on with the next command, so the r10 behind x5 still draws. An
// argument must follow its letter directly: in "r 5" the blank leaves r without one, and the 5 is
// then stray. A c without a number keeps the colour.
INSTANTIATE_TEST_SUITE_P(Table, DrawBadString, testing::Values(
    BadCase{"", {100, 100}, 0},
    BadCase{"   ", {100, 100}, 0},
    BadCase{"x5 r10", {110, 100}, 11},        // an unknown command is skipped with its digits
    BadCase{"bm10,10 r10", {110, 100}, 11},   // a command outside the subset, with its arguments
    BadCase{"t5 d10", {100, 110}, 11},        // "t" without "a"
    BadCase{"r d10", {100, 110}, 11},         // a missing argument skips the command
    BadCase{"c r10", {110, 100}, 11},
    BadCase{"r-10", {100, 100}, 0},           // no sign: "r" lacks its argument, then "10" is stray
    BadCase{"12 r3", {103, 100}, 4},
    BadCase{"\xff\x01;r5;", {105, 100}, 6},
    BadCase{"r 5", {100, 100}, 0},
    BadCase{"c3 ta999 r0", {100, 100}, 1}));

TEST(DrawBadString, NineDigitArgumentsAreCutAndClipped) {
    Surface page(640, 480);
    DrawState state;
    PenPoint pen{100, 100};
    drawTurtle(page, "r999999999", state, pen, kMask);
    // Only the part on the page is drawn, from the start at x 100 to the right edge at 639.
    for (int x = 0; x < 640; ++x) ASSERT_EQ(page.at(x, 100), x >= 100 ? 15 : 0) << "x " << x;
    // The pen is not held back at the edge, so a later move starts from off the page.
    EXPECT_GT(pen.x, 640);
    EXPECT_EQ(pen.y, 100);

    // Huge scale and length, many times over, in every direction: ends quickly and stays finite.
    std::string many;
    // Pen and state carry on from the long move above, so each round starts further out. Strokes
    // have to be clipped rather than walked pixel by pixel for this to end quickly.
    for (int i = 0; i < 200; ++i) many += "s999999999 ta123 r999999999 d999999999 h999999999 ";
    drawTurtle(page, many, state, pen, kMask);
    EXPECT_TRUE(std::isfinite(pen.x) && std::isfinite(pen.y));
    EXPECT_EQ(state.angle, 123);

    DrawState angled;
    PenPoint p{0, 0};
    drawTurtle(page, "ta999999999", angled, p, kMask);
    // Only the range is checked: whatever the long number is cut to, the stored angle must be at
    // least 0 and below 360.
    EXPECT_GE(angled.angle, 0);
    EXPECT_LT(angled.angle, 360);
}

}  // namespace
