// The screen: its modes, pages of pixels, text cells, the cursor and the text window, and what it
// shows (the frame for a backend and the text read back from its pixels).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/screen/draw.h"
#include "platform/screen/font.h"
#include "platform/screen/surface.h"

struct ModeInfo {
    int mode = 0;
    int width = 720, height = 400;  // pixels of the picture
    int columns = 80, rows = 25;
    int cellWidth = 9, cellHeight = 16;
    bool text = true;
    int pages = 1;
    int colors = 16;
};

// The text cursor while a read waits for keys: at the screen's cursor, an underline when typing
// inserts and a half-cell block when it overwrites. Only a window shows it, over the picture; it is
// never part of the screen's pixels or text.
struct InputCursor {
    bool shown = false;
    bool overwrite = false;
    bool operator==(const InputCursor&) const = default;
};

struct Cell {
    uint8_t code = ' ';
    uint8_t fg = 7;
    uint8_t bg = 0;
};

class Screen {
public:
    Screen();
    void setMode(int mode);
    const ModeInfo& info() const { return info_; }
    const Font& font() const;

    // Text: rows and columns from 1.
    void putText(std::string_view text);   // at the cursor, wrapping, scrolling, control characters
    void lineEnd();                        // to the next line, scrolling the window at its bottom
    void nextZone();
    void clear();
    void setCursor(int row, int column);
    void placeCursor(int row, int column);  // like setCursor, but column may be one past the last
    void setWindow(int top, int bottom);
    int row() const { return row_; }
    int column() const { return column_ > info_.columns ? info_.columns : column_; }
    int rawColumn() const { return column_; }  // info_.columns + 1 while a wrap is pending
    int windowTop() const { return top_; }
    int windowBottom() const { return bottom_; }
    void putCell(int row, int column, uint8_t code);  // one cell in the current colours, no cursor move

    // Colours.
    int foreground = 7;
    int background = 0;
    int cgaPalette = 1;
    int colorMask() const { return info_.colors - 1; }
    int foregroundIndex() const { return foreground & colorMask(); }

    // Graphics.
    Surface& drawn() { return pages_[drawnPage_]; }
    const Surface& shown() const { return pages_[shownPage_]; }
    Surface& page(int n) { return pages_[n]; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    void setPages(int drawn, int shown);
    int drawnPage() const { return drawnPage_; }
    int shownPage() const { return shownPage_; }
    PenPoint lastPoint;
    InputCursor inputCursor;

    void copyPage(int from, int to);        // pixels and the text read from them

    // What the screen shows.
    Frame frame();                          // renders text mode into pixels first
    // Code page 852 bytes, one string per row, read back from the pixels in graphics modes. Kept
    // current cell by cell: only the cells whose pixels changed are read again.
    const std::vector<std::string>& textRows();
    // For each row of textRows(), a number that changes whenever the row's text changes.
    const std::vector<uint64_t>& rowVersions() { textRows(); return rowVersions_; }
    // Reads every cell again at the next textRows(), as after a change of mode.
    void forgetText();
    std::array<Rgb, 16> palette() const;

    // Bumped on every change, so that read-backs and presents happen only when something changed.
    uint64_t generation = 0;
    void touched() {
        ++generation;
        if (info_.text || drawnPage_ == shownPage_) ++shownGeneration;
    }
    // Bumped only when what the screen shows may have changed: drawing on a hidden page leaves it.
    uint64_t shownGeneration = 0;
    void shownTouched() {
        ++generation;
        ++shownGeneration;
    }

private:
    // The text last read back from a page's pixels, good for the cells that are not marked on
    // the page; the ink is told from the background colour it was read with.
    struct PageText {
        std::vector<std::string> rows;
        int background = -1;  // -1: never read
    };

    void scrollWindow();
    void paintCell(int row, int column, uint8_t code, uint8_t fg, uint8_t bg);
    void renderText();
    void readPageText(int page);
    uint8_t readCell(const Surface& page, int row, int column) const;

    ModeInfo info_;
    std::vector<Surface> pages_;
    std::vector<PageText> pageText_;
    std::vector<Cell> cells_;  // text mode
    int drawnPage_ = 0, shownPage_ = 0;
    int row_ = 1, column_ = 1;
    int top_ = 1, bottom_ = 25;
    uint64_t renderedGeneration_ = ~0ull;
    uint64_t textGeneration_ = ~0ull;
    std::vector<std::string> text_;
    std::vector<uint64_t> rowVersions_;
    uint64_t lastRowVersion_ = 0;
};
