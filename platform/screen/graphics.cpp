// The graphics primitives on one page: lines, boxes, circles and ellipses, and the flood fill.
// Every primitive does work in proportion to the page, never to the size of its coordinates.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/screen/surface.h"

namespace {

using Wide = __int128;

// The steps i in [0, length] for which start + i lies in [0, size).
bool stepsInside(Wide start, Wide length, int size, Wide& first, Wide& last) {
    first = std::max<Wide>(0, -start);
    last = std::min<Wide>(length, Wide(size) - 1 - start);
    return first <= last;
}

// Beyond this the exact step arithmetic would overflow.
constexpr long long kExactLimit = 1LL << 60;
// Where ends beyond kExactLimit are moved to, far off any page.
constexpr long double kNear = 1LL << 40;

// Moves the ends of a line with a coordinate beyond kExactLimit along the line to within kNear of
// the origin (Liang-Barsky); false when the line misses that square altogether. Lines that long
// cannot be placed to the pixel anyway.
bool nearEnough(long long& x1, long long& y1, long long& x2, long long& y2) {
    auto far = [](long long v) { return v > kExactLimit || v < -kExactLimit; };
    if (!far(x1) && !far(y1) && !far(x2) && !far(y2)) return true;
    const long double px = x1, py = y1, dx = static_cast<long double>(x2) - px, dy = static_cast<long double>(y2) - py;
    long double t0 = 0, t1 = 1;
    auto edge = [&](long double p, long double q) {  // keeps the part where p * t <= q
        if (p == 0) return q >= 0;
        const long double t = q / p;
        if (p < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        return t0 <= t1;
    };
    if (!edge(-dx, px + kNear) || !edge(dx, kNear - px) || !edge(-dy, py + kNear) || !edge(dy, kNear - py)) return false;
    x1 = std::lround(px + t0 * dx);
    y1 = std::lround(py + t0 * dy);
    x2 = std::lround(px + t1 * dx);
    y2 = std::lround(py + t1 * dy);
    return true;
}

// Clamps the span [a, b] (a <= b) to [0, size); false when nothing of it is on the page.
bool clampSpan(long long& a, long long& b, int size) {
    if (b < 0 || a >= size) return false;
    a = std::max(a, 0LL);
    b = std::min(b, static_cast<long long>(size) - 1);
    return true;
}

// The general line, in integers of type Int wide enough for its step arithmetic. Along the major
// axis step i puts the minor coordinate at floor((2 i minor + major) / (2 major)); the quotient and
// its remainder are carried from step to step, so only the first step divides.
template <typename Int>
void steppedLine(Surface& s, long long x1, long long y1, long long x2, long long y2, uint8_t color) {
    Int ax = x1, ay = y1, bx = x2, by = y2;
    const Int adx = ax < bx ? bx - ax : ax - bx;
    const Int ady = ay < by ? by - ay : ay - by;
    const bool flat = adx >= ady;
    // One direction only, so that a line and its reverse cover the same pixels.
    if (flat ? ax > bx : ay > by) std::swap(ax, bx), std::swap(ay, by);
    const Int major = flat ? adx : ady, minor = flat ? ady : adx;
    const Int start = flat ? ax : ay, across = flat ? ay : ax;
    const int step = (flat ? by >= ay : bx >= ax) ? 1 : -1;
    Wide first, last;
    if (!stepsInside(start, major, flat ? s.width : s.height, first, last)) return;
    const Int i0 = static_cast<Int>(first), i1 = static_cast<Int>(last);
    const Int denominator = 2 * major;
    Int numerator = 2 * i0 * minor + major;
    Int quotient = numerator / denominator, remainder = numerator % denominator;
    for (Int i = i0; i <= i1; ++i) {
        const Int along = start + i, off = across + step * quotient;
        if (flat) {
            if (off >= 0 && off < s.height) s.set(static_cast<int>(along), static_cast<int>(off), color);
        } else {
            if (off >= 0 && off < s.width) s.set(static_cast<int>(off), static_cast<int>(along), color);
        }
        remainder += 2 * minor;
        while (remainder >= denominator) remainder -= denominator, ++quotient;
    }
}

}  // namespace

// Bresenham's line in closed form: along the major axis step i puts the minor coordinate at
// round(i * minor / major), halves towards the far end. Only the steps whose major coordinate
// lies on the page are visited, so a line of any length costs at most one page width or height.
void drawLine(Surface& s, long long x1, long long y1, long long x2, long long y2, uint8_t color) {
    if (!nearEnough(x1, y1, x2, y2)) return;
    // Level and upright lines, as the forms and wipes draw them, in one span.
    if (y1 == y2) {
        if (x1 > x2) std::swap(x1, x2);
        if (y1 >= 0 && y1 < s.height && clampSpan(x1, x2, s.width))
            s.setSpan(static_cast<int>(y1), static_cast<int>(x1), static_cast<int>(x2), color);
        return;
    }
    if (x1 == x2) {
        if (y1 > y2) std::swap(y1, y2);
        if (x1 >= 0 && x1 < s.width && clampSpan(y1, y2, s.height))
            for (long long y = y1; y <= y2; ++y) s.set(static_cast<int>(x1), static_cast<int>(y), color);
        return;
    }
    // The step arithmetic needs twice the product of the two spans; lines on any page fit in 64 bits.
    constexpr long long kSmall = 1LL << 30;
    auto small = [](long long v) { return v > -kSmall && v < kSmall; };
    if (small(x1) && small(y1) && small(x2) && small(y2))
        steppedLine<long long>(s, x1, y1, x2, y2, color);
    else
        steppedLine<Wide>(s, x1, y1, x2, y2, color);
}

namespace {

void rowSpan(Surface& s, long long y, long long x1, long long x2, uint8_t color) {
    if (y < 0 || y >= s.height || !clampSpan(x1, x2, s.width)) return;
    s.setSpan(static_cast<int>(y), static_cast<int>(x1), static_cast<int>(x2), color);
}

void columnSpan(Surface& s, long long x, long long y1, long long y2, uint8_t color) {
    if (x < 0 || x >= s.width || !clampSpan(y1, y2, s.height)) return;
    for (long long y = y1; y <= y2; ++y) s.set(static_cast<int>(x), static_cast<int>(y), color);
}

}  // namespace

void drawBox(Surface& s, long long x1, long long y1, long long x2, long long y2, uint8_t color) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    rowSpan(s, y1, x1, x2, color);
    rowSpan(s, y2, x1, x2, color);
    columnSpan(s, x1, y1, y2, color);
    columnSpan(s, x2, y1, y2, color);
}

void fillBox(Surface& s, long long x1, long long y1, long long x2, long long y2, uint8_t color) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (!clampSpan(y1, y2, s.height)) return;
    for (long long y = y1; y <= y2; ++y) rowSpan(s, y, x1, x2, color);
}

namespace {

// Coordinates beyond this are far off any page; clamping them keeps the arithmetic exact.
constexpr double kFarAway = 1e15;

// The offsets i in [0, limit] for which centre + i or centre - i lies in [0, size), visited in
// two runs of at most `size` steps each.
template <typename Visit>
void offsetsOnPage(long long centre, long long limit, int size, Visit visit) {
    // centre + i on the page.
    long long from = std::max(0LL, -centre), to = std::min(limit, size - 1 - centre);
    for (long long i = from; i <= to; ++i) visit(i);
    // centre - i on the page, without visiting an offset twice.
    long long from2 = std::max(0LL, centre - (size - 1)), to2 = std::min(limit, centre);
    for (long long i = from2; i <= to2; ++i)
        if (i < from || i > to) visit(i);
}

}  // namespace

// The outline of the ellipse (x/rx)^2 + (y/ry)^2 = 1 around the centre's pixel, as the midpoint
// algorithm draws it: where the curve is flatter than 45 degrees one pixel per column, where it is
// steeper one pixel per row, each the pixel nearest to the curve. Only columns and rows on the
// page are visited.
void drawCircle(Surface& s, double cx, double cy, double radius, double aspect, uint8_t color) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius) || radius < 0) return;
    if (!std::isfinite(aspect)) aspect = 1;
    aspect = std::fabs(aspect);
    double rxReal = radius, ryReal = radius * aspect;
    if (aspect > 1) rxReal = radius / aspect, ryReal = radius;
    // A circle that far away or that large cannot be placed to the pixel: it is not drawn.
    if (std::fabs(cx) > kFarAway || std::fabs(cy) > kFarAway || rxReal > kFarAway || ryReal > kFarAway) return;
    const long long x0 = std::llround(cx);
    const long long y0 = std::llround(cy);
    const double rx = std::round(rxReal);
    const double ry = std::round(ryReal);

    auto plot = [&](long long x, long long y) {
        if (x >= 0 && y >= 0 && x < s.width && y < s.height) s.set(static_cast<int>(x), static_cast<int>(y), color);
    };
    auto plotFour = [&](long long dx, long long dy) {
        plot(x0 + dx, y0 + dy);
        plot(x0 - dx, y0 + dy);
        plot(x0 + dx, y0 - dy);
        plot(x0 - dx, y0 - dy);
    };
    if (rx == 0 && ry == 0) {
        plot(x0, y0);
        return;
    }
    // The 45-degree point of the curve divides the two regions; each runs one step past it so
    // that the two meet without a gap.
    const double diagonal = std::sqrt(rx * rx + ry * ry);
    const long long columnLimit = std::min(static_cast<long long>(rx), static_cast<long long>(rx * rx / diagonal) + 1);
    const long long rowLimit = std::min(static_cast<long long>(ry), static_cast<long long>(ry * ry / diagonal) + 1);

    offsetsOnPage(x0, columnLimit, s.width, [&](long long i) {
        const double t = rx == 0 ? 0 : static_cast<double>(i) / rx;
        const long long dy = std::llround(ry * std::sqrt(std::max(0.0, 1 - t * t)));
        plotFour(i, dy);
    });
    offsetsOnPage(y0, rowLimit, s.height, [&](long long j) {
        const double t = ry == 0 ? 0 : static_cast<double>(j) / ry;
        const long long dx = std::llround(rx * std::sqrt(std::max(0.0, 1 - t * t)));
        plotFour(dx, j);
    });
}

// A scanline fill over every pixel that is not of the border colour and is joined to the start
// through such pixels, across edges. A mark per pixel keeps the fill from visiting a pixel twice,
// so pixels that already have the fill colour do not make it run forever.
void floodFill(Surface& s, long long x, long long y, uint8_t fill, uint8_t border) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
    if (s.at(static_cast<int>(x), static_cast<int>(y)) == border) return;

    const int w = s.width, h = s.height;
    std::vector<uint8_t> done(static_cast<std::size_t>(w) * h, 0);
    auto open = [&](int px, int py) {
        const std::size_t k = static_cast<std::size_t>(py) * w + px;
        return !done[k] && s.pixels[k] != border;
    };
    std::vector<std::pair<int, int>> seeds{{static_cast<int>(x), static_cast<int>(y)}};
    while (!seeds.empty()) {
        auto [sx, sy] = seeds.back();
        seeds.pop_back();
        if (!open(sx, sy)) continue;
        int left = sx, right = sx;
        while (left > 0 && open(left - 1, sy)) --left;
        while (right < w - 1 && open(right + 1, sy)) ++right;
        std::fill_n(done.begin() + static_cast<std::ptrdiff_t>(sy) * w + left, right - left + 1, uint8_t{1});
        s.setSpan(sy, left, right, fill);
        // One seed for each run of open pixels in the rows above and below.
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= h) continue;
            for (int px = left; px <= right; ++px) {
                if (open(px, ny) && (px == left || !open(px - 1, ny))) seeds.emplace_back(px, ny);
            }
        }
    }
}
