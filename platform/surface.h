// One page of indexed pixels and the graphics primitives that draw on it. Every primitive clips to
// the page; coordinates far outside it are harmless.
#pragma once

#include <cstdint>
#include <vector>

struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Surface() = default;
    Surface(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    void set(int x, int y, uint8_t c) {
        if (inside(x, y)) pixels[static_cast<std::size_t>(y) * width + x] = c;
    }
    void fill(uint8_t c) { std::fill(pixels.begin(), pixels.end(), c); }
};

// A straight line, both ends included.
void drawLine(Surface& s, long x1, long y1, long x2, long y2, uint8_t color);
// The outline of the box with corners (x1, y1) and (x2, y2), both included.
void drawBox(Surface& s, long x1, long y1, long x2, long y2, uint8_t color);
void fillBox(Surface& s, long x1, long y1, long x2, long y2, uint8_t color);
// A circle (an ellipse when aspect differs from 1): aspect is the ratio of the vertical radius to
// the horizontal one in pixels; for aspect > 1 the given radius is the vertical one.
void drawCircle(Surface& s, double cx, double cy, double radius, double aspect, uint8_t color);
// Fills from (x, y) with `fill` up to pixels of colour `border`; a start outside the page or on the
// border does nothing.
void floodFill(Surface& s, long x, long y, uint8_t fill, uint8_t border);
