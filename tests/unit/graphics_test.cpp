// The graphics primitives on a bare page: lines, boxes, circles, the flood fill, and clipping.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/screen/surface.h"

namespace {

// Counts over the whole page, so a test that pairs it with a few known pixels also catches stray
// ones elsewhere.
int countColor(const Surface& s, uint8_t color) {
    int n = 0;
    for (uint8_t p : s.pixels) n += p == color;
    return n;
}

// Whether every lit pixel of an outline has at least two lit neighbours (a closed curve).
bool closedOutline(const Surface& s, uint8_t color) {
    // Neighbours count in all eight directions, so the loose end of an open curve, which has only
    // one, fails here. A page with no pixel of the colour passes, so callers first check pixels
    // that must be lit.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            if (s.at(x, y) != color) continue;
            int neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && s.inside(x + dx, y + dy) && s.at(x + dx, y + dy) == color) ++neighbours;
            if (neighbours < 2) return false;
        }
    return true;
}

TEST(Line, IncludesBothEndsAndOnePixelPerMajorStep) {
    Surface s(100, 100);
    drawLine(s, 10, 20, 40, 31, 5);
    EXPECT_EQ(s.at(10, 20), 5);
    EXPECT_EQ(s.at(40, 31), 5);
    // The line spans 30 columns but only 11 rows, so x is the major axis: 40 - 10 + 1 = 31 pixels,
    // both ends included.
    EXPECT_EQ(countColor(s, 5), 31) << "a shallow line has one pixel per column";

    Surface steep(100, 100);
    drawLine(steep, 50, 90, 45, 10, 7);
    EXPECT_EQ(steep.at(50, 90), 7);
    EXPECT_EQ(steep.at(45, 10), 7);
    // Here y is the major axis and the line runs upwards: 90 - 10 + 1 = 81 rows.
    EXPECT_EQ(countColor(steep, 7), 81) << "a steep line has one pixel per row";

    Surface point(10, 10);
    drawLine(point, 3, 4, 3, 4, 2);
    EXPECT_EQ(countColor(point, 2), 1);
    EXPECT_EQ(point.at(3, 4), 2);
}

// The slope is 51 rows in 54 columns, so at x = 12 the exact row is 51.5. Rounding that depended
// on the drawing direction would pick row 51 one way and 52 the other.
TEST(Line, ReverseCoversTheSamePixels) {
    Surface a(64, 64), b(64, 64);
    drawLine(a, 3, 60, 57, 9, 1);
    drawLine(b, 57, 9, 3, 60, 1);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(Line, ClippedLineKeepsTheUnclippedPixels) {
    // The same lines on a page and on a larger page around it: the page must show exactly the
    // part of each line that falls on it.
    const long lines[][4] = {{-50, -30, 200, 90}, {150, -70, -20, 75}, {-5, 30, 130, 31}, {40, -500, 41, 500}};
    // The offset of 200 puts the small page inside the large one. The first three lines fit wholly
    // on the large page; the last is clipped on both, but at different rows. Clipping must
    // therefore keep the original slope and rounding, not start a new line from the point where it
    // enters the page.
    for (const auto& l : lines) {
        Surface small(100, 60), large(500, 460);
        const long off = 200;
        drawLine(small, l[0], l[1], l[2], l[3], 9);
        drawLine(large, l[0] + off, l[1] + off, l[2] + off, l[3] + off, 9);
        for (int y = 0; y < small.height; ++y)
            for (int x = 0; x < small.width; ++x)
                ASSERT_EQ(small.at(x, y), large.at(x + off, y + off))
                    << "line (" << l[0] << "," << l[1] << ")-(" << l[2] << "," << l[3] << ") at " << x << "," << y;
    }
}

TEST(Line, FarOutsideCoordinatesAreClippedQuickly) {
    Surface s(640, 480);
    // Only 640 of about two thousand million columns are on the page, so walking the line pixel by
    // pixel from its end would be far too slow.
    drawLine(s, -1000000000L, 100, 1000000000L, 100, 4);
    EXPECT_EQ(countColor(s, 4), 640) << "the whole row 100";
    for (int x = 0; x < 640; ++x) ASSERT_EQ(s.at(x, 100), 4);

    Surface d(480, 480);
    drawLine(d, -1000000000L, -1000000000L, 1000000000L, 1000000000L, 3);
    EXPECT_EQ(countColor(d, 3), 480) << "the page's diagonal";
    for (int i = 0; i < 480; ++i) ASSERT_EQ(d.at(i, i), 3);

    Surface e(640, 480);
    // The difference between these ends does not fit in a long, so computing it in that type would
    // overflow.
    drawLine(e, LONG_MIN, LONG_MIN, LONG_MAX, LONG_MAX, 1);
    drawLine(e, LONG_MAX, LONG_MIN, LONG_MIN, 5, 1);
    // Its rows cover the page's but its columns start at 2000, so nothing of it is on the page.
    drawLine(e, 2000, 2000, 3000, -3000, 1);
    EXPECT_EQ(e.at(0, 0), 1) << "the extreme diagonal passes through the origin";
}

TEST(Box, OutlineAndFillIncludeTheCornersAndClip) {
    Surface s(50, 40);
    drawBox(s, 30, 25, 10, 5, 2);  // corners given in either order
    // Columns 10 to 30 and rows 5 to 25 are 21 each; the sides add only 19, as their corners
    // already belong to the top and bottom edges.
    EXPECT_EQ(countColor(s, 2), 2 * 21 + 2 * 19);
    EXPECT_EQ(s.at(10, 5), 2);
    EXPECT_EQ(s.at(30, 25), 2);
    EXPECT_EQ(s.at(20, 15), 0) << "the outline leaves the inside alone";

    Surface f(50, 40);
    fillBox(f, 10, 5, 30, 25, 6);
    EXPECT_EQ(countColor(f, 6), 21 * 21);

    Surface c(50, 40);
    fillBox(c, -1000000000L, 35, 1000000000L, 1000000000L, 1);
    // Only rows 35 to 39 are on the page, each 50 pixels wide.
    EXPECT_EQ(countColor(c, 1), 50 * 5);
    drawBox(c, -10, -10, 60, 50, 3);
    EXPECT_EQ(countColor(c, 3), 0) << "a box around the whole page draws nothing on it";
    drawBox(c, -10, 10, 20, 1000000000L, 3);
    // The left edge and the bottom edge are off the page. The right edge adds rows 11 to 39, which
    // is 29, since its corner is counted in the top edge.
    EXPECT_EQ(countColor(c, 3), 21 + 29) << "top edge from x 0 to 20 and the right edge below it";
}

TEST(Circle, RadiusZeroPlotsTheCentre) {
    Surface s(20, 20);
    drawCircle(s, 7, 9, 0, 1, 5);
    EXPECT_EQ(countColor(s, 5), 1);
    EXPECT_EQ(s.at(7, 9), 5);
    drawCircle(s, 12.4, 3.6, 0.3, 1, 6);
    EXPECT_EQ(s.at(12, 4), 6) << "real coordinates round to the nearest pixel";
}

TEST(Circle, OutlineIsRoundClosedAndSymmetric) {
    Surface s(101, 101);
    drawCircle(s, 50, 50, 30, 1, 4);
    EXPECT_EQ(s.at(80, 50), 4);
    EXPECT_EQ(s.at(20, 50), 4);
    EXPECT_EQ(s.at(50, 20), 4);
    EXPECT_EQ(s.at(50, 80), 4);
    EXPECT_TRUE(closedOutline(s, 4));
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 101; ++x) {
            if (s.at(x, y) != 4) continue;
            EXPECT_NEAR(std::hypot(x - 50, y - 50), 30, 0.75) << "pixel " << x << "," << y;
            // The centre is 50 on a page of 101, so x mirrors to 100 - x. Together with the
            // transpose below, this ties all eight octants to each other.
            EXPECT_EQ(s.at(100 - x, y), 4) << "mirror of " << x << "," << y;
            EXPECT_EQ(s.at(y, x), 4) << "transpose of " << x << "," << y;
        }
    EXPECT_LT(countColor(s, 4), 2 * 3.1416 * 30 * 1.15) << "no doubled pixels beyond a few at the diagonals";
}

TEST(Circle, AspectStretchesTheVerticalOrTheHorizontalRadius) {
    Surface tall(101, 101);
    drawCircle(tall, 50, 50, 40, 2, 1);  // aspect > 1: the radius is the vertical one
    EXPECT_EQ(tall.at(50, 10), 1);
    EXPECT_EQ(tall.at(50, 90), 1);
    // The vertical radius is 40 and the horizontal one 40 / 2 = 20, giving columns 30 and 70.
    EXPECT_EQ(tall.at(70, 50), 1);
    EXPECT_EQ(tall.at(30, 50), 1);
    EXPECT_TRUE(closedOutline(tall, 1));

    Surface flat(101, 101);
    drawCircle(flat, 50, 50, 40, 0.5, 1);  // aspect < 1: the radius is the horizontal one
    EXPECT_EQ(flat.at(90, 50), 1);
    EXPECT_EQ(flat.at(10, 50), 1);
    // The horizontal radius is 40 and the vertical one 40 * 0.5 = 20, giving rows 30 and 70.
    EXPECT_EQ(flat.at(50, 30), 1);
    EXPECT_EQ(flat.at(50, 70), 1);
    EXPECT_TRUE(closedOutline(flat, 1));
}

TEST(Circle, HugeRadiusDrawsOnlyWhatFallsOnThePage) {
    Surface s(640, 480);
    drawCircle(s, 320, 240, 100000, 1, 2);
    EXPECT_EQ(countColor(s, 2), 0) << "a circle around the whole page misses it";

    // Centre far to the right: the left edge of the circle crosses the page as a near-vertical arc.
    drawCircle(s, 100050, 240, 100000, 1, 2);
    EXPECT_EQ(s.at(50, 240), 2);
    // At row 0, 240 rows from the centre, the arc has moved right by only 240 * 240 / 200000,
    // about 0.29 pixels. Each row must still get its pixel, with no gaps.
    for (int y = 0; y < 480; ++y) {
        int lit = 0;
        for (int x = 0; x < 640; ++x) lit += s.at(x, y) == 2;
        ASSERT_GE(lit, 1) << "row " << y;
        ASSERT_LE(lit, 2) << "row " << y;
    }

    Surface t(640, 480);
    drawCircle(t, 0, 0, 1e12, 1, 3);
    drawCircle(t, -1e300, 5, 1e300, 0.7, 3);
    // Comparisons with NAN are false, so a plain range test may not catch it.
    drawCircle(t, NAN, 5, 10, 1, 3);
    drawCircle(t, 5, 5, -10, 1, 3);
    EXPECT_EQ(countColor(t, 3), 0);
}

TEST(FloodFill, FillsUpToTheBorderAndNoFurther) {
    Surface s(60, 40);
    drawBox(s, 10, 10, 30, 25, 4);
    floodFill(s, 20, 15, 2, 4);
    EXPECT_EQ(countColor(s, 2), 19 * 14) << "the inside of the box";
    EXPECT_EQ(countColor(s, 4), 2 * 21 + 2 * 14) << "the border stays";
    EXPECT_EQ(s.at(5, 5), 0) << "the outside stays";

    // Filling the outside goes round the box.
    floodFill(s, 0, 0, 7, 4);
    // The box covers 21 by 16 pixels, border included; the rest of the page is one connected area
    // around it.
    EXPECT_EQ(countColor(s, 7), 60 * 40 - 21 * 16);
}

TEST(FloodFill, RunsOverPixelsAlreadyOfTheFillColour) {
    Surface s(40, 40);
    drawBox(s, 0, 0, 39, 39, 4);
    // Each stripe runs from border to border, so a fill that stopped at its own colour would stay
    // in columns 9 and 10, between the stripes at 8 and 11.
    for (int x = 2; x < 38; x += 3) drawLine(s, x, 1, x, 38, 2);  // stripes of the fill colour
    // A third colour, neither fill nor border, must be painted over; the count of 38 * 38 includes
    // this pixel.
    s.set(20, 20, 9);
    floodFill(s, 10, 10, 2, 4);
    EXPECT_EQ(countColor(s, 2), 38 * 38) << "the stripes do not stop the fill";
    floodFill(s, 10, 10, 2, 4);
    EXPECT_EQ(countColor(s, 2), 38 * 38) << "filling a filled area changes nothing and ends";
}

TEST(FloodFill, StaysInsideACircle) {
    Surface s(200, 200);
    drawCircle(s, 100, 100, 60, 1, 3);
    // The outline may join only at corners, so a fill that stepped diagonally would leak out
    // through it.
    floodFill(s, 100, 100, 5, 3);
    EXPECT_EQ(s.at(0, 0), 0);
    EXPECT_EQ(s.at(100, 39), 0) << "just outside the top";
    EXPECT_EQ(s.at(100, 41), 5) << "just inside the top";
    EXPECT_NEAR(countColor(s, 5), 3.1416 * 59.5 * 59.5, 250);
}

TEST(FloodFill, StartOutsideThePageOrOnTheBorderDoesNothing) {
    Surface s(30, 30);
    drawBox(s, 5, 5, 20, 20, 4);
    const auto before = s.pixels;
    floodFill(s, -1, 10, 2, 4);
    // Row 30 is the first one below a page 30 high.
    floodFill(s, 10, 30, 2, 4);
    floodFill(s, LONG_MAX, LONG_MIN, 2, 4);
    floodFill(s, 5, 10, 2, 4);  // on the border
    EXPECT_EQ(s.pixels, before);
}

}  // namespace
