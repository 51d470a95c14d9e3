// One page of indexed pixels and the graphics primitives that draw on it. Every primitive clips to
// the page; coordinates far outside it are harmless.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// The text cells of a page that its pixels changed in since the page's text was last read back,
// so that the screen's text is kept current by reading only those cells again. A page without a
// grid (columns 0) keeps no marks.
class CellMarks {
public:
    void setGrid(int cellWidth, int cellHeight, int columns, int rows) {
        cellWidth_ = cellWidth;
        cellHeight_ = cellHeight;
        columns_ = columns;
        rows_ = rows;
        flags_.assign(static_cast<std::size_t>(columns) * rows, 1);
        rowFlags_.assign(static_cast<std::size_t>(rows), 1);
        any_ = columns > 0;
        // The cell of a pixel is looked up, not divided out: a line marks a cell at each pixel.
        columnOf_.resize(static_cast<std::size_t>(columns) * cellWidth);
        for (std::size_t x = 0; x < columnOf_.size(); ++x) columnOf_[x] = static_cast<uint16_t>(x / cellWidth);
        rowOf_.resize(static_cast<std::size_t>(rows) * cellHeight);
        for (std::size_t y = 0; y < rowOf_.size(); ++y) rowOf_[y] = static_cast<uint16_t>(y / cellHeight);
    }
    int columns() const { return columns_; }
    int cellWidth() const { return columns_ ? cellWidth_ : 0; }
    int rows() const { return rows_; }
    // The pixel (x, y), which lies on the page.
    void mark(int x, int y) {
        if (!columns_) return;
        const auto ux = static_cast<std::size_t>(x), uy = static_cast<std::size_t>(y);
        const int row = uy < rowOf_.size() ? rowOf_[uy] : y / cellHeight_;
        const int column = ux < columnOf_.size() ? columnOf_[ux] : x / cellWidth_;
        flags_[static_cast<std::size_t>(row) * columns_ + column] = 1;
        rowFlags_[row] = 1;
        any_ = true;
    }
    // The pixels x1..x2 of row y, which lie on the page.
    void markSpan(int y, int x1, int x2) { markBox(x1, y, x2, y); }
    void markBox(int x1, int y1, int x2, int y2) {
        if (!columns_) return;
        for (int r = y1 / cellHeight_; r <= y2 / cellHeight_; ++r) {
            std::fill_n(flags_.begin() + static_cast<std::ptrdiff_t>(r) * columns_ + x1 / cellWidth_,
                        x2 / cellWidth_ - x1 / cellWidth_ + 1, uint8_t{1});
            rowFlags_[r] = 1;
        }
        any_ = true;
    }
    void markAll() {
        std::fill(flags_.begin(), flags_.end(), uint8_t{1});
        std::fill(rowFlags_.begin(), rowFlags_.end(), uint8_t{1});
        any_ = columns_ > 0;
    }
    bool any() const { return any_; }
    bool rowMarked(int row) const { return rowFlags_[row] != 0; }
    bool marked(int row, int column) const { return flags_[static_cast<std::size_t>(row) * columns_ + column] != 0; }
    void clear() {
        if (!any_) return;
        for (int r = 0; r < rows_; ++r)
            if (rowFlags_[r]) std::fill_n(flags_.begin() + static_cast<std::ptrdiff_t>(r) * columns_, columns_, uint8_t{0});
        std::fill(rowFlags_.begin(), rowFlags_.end(), uint8_t{0});
        any_ = false;
    }

private:
    int cellWidth_ = 1, cellHeight_ = 1, columns_ = 0, rows_ = 0;
    std::vector<uint8_t> flags_;     // one a cell
    std::vector<uint8_t> rowFlags_;  // one a row: some cell of it is marked
    std::vector<uint16_t> columnOf_, rowOf_;  // the cell column of a pixel column, the cell row of a pixel row
    bool any_ = false;
};

struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    CellMarks marks;

    Surface() = default;
    Surface(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Only a pixel that changes marks its cell: drawing over what is already there (a wipe over
    // empty paper) leaves the text as it was read.
    void set(int x, int y, uint8_t c) {
        if (!inside(x, y)) return;
        uint8_t& p = pixels[static_cast<std::size_t>(y) * width + x];
        if (p == c) return;
        p = c;
        marks.mark(x, y);
    }
    // The pixels x1..x2 of row y, which lie on the page.
    void setSpan(int y, int x1, int x2, uint8_t c) {
        uint8_t* row = pixels.data() + static_cast<std::ptrdiff_t>(y) * width;
        const int piece = marks.cellWidth();
        if (!piece) {
            std::fill(row + x1, row + x2 + 1, c);
            return;
        }
        // Piece by piece of at most one cell's width, marking the pieces that change.
        for (int from = x1; from <= x2;) {
            int to = std::min(x2, (from / piece + 1) * piece - 1);
            uint8_t* first = row + from;
            uint8_t* last = row + to + 1;
            if (std::find_if(first, last, [c](uint8_t p) { return p != c; }) != last) {
                std::fill(first, last, c);
                marks.markSpan(y, from, to);
            }
            from = to + 1;
        }
    }
    void fill(uint8_t c) {
        std::fill(pixels.begin(), pixels.end(), c);
        marks.markAll();
    }
};

// A straight line, both ends included.
void drawLine(Surface& s, long long x1, long long y1, long long x2, long long y2, uint8_t color);
// The outline of the box with corners (x1, y1) and (x2, y2), both included.
void drawBox(Surface& s, long long x1, long long y1, long long x2, long long y2, uint8_t color);
void fillBox(Surface& s, long long x1, long long y1, long long x2, long long y2, uint8_t color);
// A circle (an ellipse when aspect differs from 1): aspect is the ratio of the vertical radius to
// the horizontal one in pixels; for aspect > 1 the given radius is the vertical one.
void drawCircle(Surface& s, double cx, double cy, double radius, double aspect, uint8_t color);
// Fills from (x, y) with `fill` up to pixels of colour `border`; a start outside the page or on the
// border does nothing.
void floodFill(Surface& s, long long x, long long y, uint8_t fill, uint8_t border);
