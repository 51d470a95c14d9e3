// The screen: modes, pages, text cells and their painting, the cursor, the text window and its
// scrolling, and what the screen shows (the frame and the text read back from it).
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/machine.h"

namespace {

// Width is always columns times cell width and height is rows times cell height (mode 9: 80 * 8 =
// 640, 25 * 14 = 350). The painting and reading code index pixels on that footing without
// checking, so a new mode must keep it.
ModeInfo modeInfo(int mode) {
    ModeInfo m;
    m.mode = mode;
    switch (mode) {
    case 0: m = {0, 720, 400, 80, 25, 9, 16, true, 1, 16}; break;
    case 1: m = {1, 320, 200, 40, 25, 8, 8, false, 1, 4}; break;
    case 8: m = {8, 640, 200, 80, 25, 8, 8, false, 1, 16}; break;
    case 9: m = {9, 640, 350, 80, 25, 8, 14, false, 2, 16}; break;
    case 12: m = {12, 640, 480, 80, 30, 8, 16, false, 1, 16}; break;
    default: throw RuntimeError("Illegal function call: screen mode " + std::to_string(mode));
    }
    return m;
}

// The standard 16 colours of the VGA's text and 16-colour graphics modes.
constexpr std::array<Rgb, 16> kVgaColors = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// The two four-colour palettes of the 320x200 mode (colour 0 is the background colour).
constexpr std::array<std::array<uint8_t, 3>, 2> kCgaPalettes = {{{2, 4, 6}, {3, 5, 7}}};

// Glyph bitmaps back to codes, for reading text from pixels. Where several codes share a bitmap
// the printable one wins: blanks read as code 32.
const std::unordered_map<std::string, uint8_t>& glyphIndex(const Font& font) {
    // Built on the first request for a font and kept for the whole run. The key is the font's
    // address, so each font must be one lasting object.
    static std::unordered_map<const Font*, std::unordered_map<std::string, uint8_t>> cache;
    auto& index = cache[&font];
    if (index.empty()) {
        // The lower rank wins and a tie keeps the smaller code, because the test below is strict.
        auto rank = [](int code) {
            if (code >= 32 && code < 127) return 0;
            if (code >= 128 && code < 255) return 1;
            return 2;
        };
        for (int code = 0; code < 256; ++code) {
            // The length is given because blank glyph rows are zero bytes, which would end a plain
            // C string early.
            std::string key(reinterpret_cast<const char*>(font.glyph(static_cast<unsigned char>(code))), font.height);
            auto it = index.find(key);
            if (it == index.end() || rank(code) < rank(it->second)) index[key] = static_cast<uint8_t>(code);
        }
    }
    return index;
}

}  // namespace

Screen::Screen() { setMode(0); }

// An unknown mode throws inside modeInfo, before anything here has changed. After that info_ must
// be set first, as the pages, cells, colours and window are all sized from it.
void Screen::setMode(int mode) {
    info_ = modeInfo(mode);
    pages_.assign(info_.pages, Surface(info_.width, info_.height));
    cells_.assign(static_cast<std::size_t>(info_.columns) * info_.rows, Cell{' ', 7, 0});
    drawnPage_ = shownPage_ = 0;
    foreground = info_.text ? 7 : info_.colors - 1;
    background = 0;
    cgaPalette = 1;
    top_ = 1;
    bottom_ = info_.rows;
    row_ = column_ = 1;
    lastPoint = {info_.width / 2.0, info_.height / 2.0};
    touched();
}

const Font& Screen::font() const {
    switch (info_.cellHeight) {
    case 8: return font8x8();
    case 14: return font8x14();
    default: return font8x16();
    }
}

// Both numbers are checked before either is stored, so a refused call leaves the pages as they
// were. Changing only the drawn page alters nothing visible and needs no touched().
void Screen::setPages(int drawn, int shown) {
    if (drawn < 0 || shown < 0 || drawn >= pageCount() || shown >= pageCount())
        throw RuntimeError("Illegal function call: screen page");
    drawnPage_ = drawn;
    if (shownPage_ != shown) touched();
    shownPage_ = shown;
}

// In mode 1 the background is a palette entry, not a pixel value: changing it recolours every
// pixel of colour 0 at once. This is why text and clearing use 0 as background there.
std::array<Rgb, 16> Screen::palette() const {
    if (info_.mode != 1) return kVgaColors;
    std::array<Rgb, 16> p{};
    p[0] = kVgaColors[background & 15];
    for (int i = 0; i < 3; ++i) p[i + 1] = kVgaColors[kCgaPalettes[cgaPalette & 1][i]];
    return p;
}

// ---------------------------------------------------------------- Text cells

void Screen::paintCell(int row, int column, uint8_t code, uint8_t fg, uint8_t bg) {
    // Cells off the screen are dropped, since the index arithmetic below would otherwise reach
    // outside the buffers.
    if (row < 1 || row > info_.rows || column < 1 || column > info_.columns) return;
    if (info_.text) {
        // Text mode stores only the cell; renderText makes the pixels when a frame is asked for.
        cells_[static_cast<std::size_t>(row - 1) * info_.columns + (column - 1)] = {code, fg, bg};
    } else {
        Surface& page = drawn();
        const uint8_t* glyph = font().glyph(code);
        // Rows and columns count from 1, pixels from 0: row 2, column 3 in mode 9 starts at x 16,
        // y 14.
        int x0 = (column - 1) * info_.cellWidth;
        int y0 = (row - 1) * info_.cellHeight;
        for (int y = 0; y < info_.cellHeight; ++y) {
            uint8_t bits = glyph[y];
            uint8_t* p = &page.pixels[static_cast<std::size_t>(y0 + y) * page.width + x0];
            for (int x = 0; x < 8; ++x) p[x] = (bits & (0x80 >> x)) ? fg : bg;
        }
    }
    touched();
}

void Screen::putCell(int row, int column, uint8_t code) {
    int mask = colorMask();
    // Text cells keep four bits of background and five of foreground; renderText draws only the
    // low four of the latter. Graphics modes cut both to the mode's colours.
    uint8_t bg = info_.mode == 1 ? 0 : static_cast<uint8_t>(background & (info_.text ? 15 : mask));
    paintCell(row, column, code, static_cast<uint8_t>(foreground & (info_.text ? 31 : mask)), bg);
}

void Screen::scrollWindow() {
    int top = std::clamp(top_, 1, info_.rows), bottom = std::clamp(bottom_, top, info_.rows);
    uint8_t bg = info_.mode == 1 ? 0 : static_cast<uint8_t>(background & (info_.text ? 15 : colorMask()));
    if (info_.text) {
        // The range is half open: a window of rows 5 to 10 covers cell rows 4 to 9. A window of
        // one row has nothing to move and is only blanked.
        auto first = cells_.begin() + static_cast<std::ptrdiff_t>(top - 1) * info_.columns;
        auto last = cells_.begin() + static_cast<std::ptrdiff_t>(bottom) * info_.columns;
        std::move(first + info_.columns, last, first);
        std::fill(last - info_.columns, last, Cell{' ', static_cast<uint8_t>(foreground & 31), bg});
    } else {
        Surface& page = drawn();
        std::size_t rowBytes = static_cast<std::size_t>(page.width) * info_.cellHeight;
        uint8_t* first = &page.pixels[(top - 1) * rowBytes];
        uint8_t* last = &page.pixels[bottom * rowBytes];
        // Source and target overlap in any window of three or more rows, so memcpy would not do.
        std::memmove(first, first + rowBytes, (last - first) - rowBytes);
        std::memset(last - rowBytes, bg, rowBytes);
    }
    touched();
}

// The cursor may stand outside the window, as setCursor allows. Below it, a line end pulls the
// cursor to the bottom row and scrolls; above it, the cursor just steps down.
void Screen::lineEnd() {
    column_ = 1;
    if (row_ < bottom_) {
        ++row_;
    } else {
        row_ = bottom_;
        scrollWindow();
    }
}

void Screen::nextZone() {
    constexpr int kZone = 14;
    // Zones start at columns 1, 15, 29 and so on: from column 5 or 14 the next is 15, from 15 it
    // is 29. From column 80 it would be 85, past the edge, so the line ends instead.
    int next = ((std::min(column_, info_.columns + 1) - 1) / kZone + 1) * kZone + 1;
    if (next > info_.columns)
        lineEnd();
    else
        column_ = next;
}

// A full row leaves column_ one past the edge, and the wrap waits for the next character. Text
// that exactly fills the bottom row therefore does not scroll it away, and a line end after a full
// row leaves no blank line.
void Screen::putText(std::string_view text) {
    for (char ch : text) {
        auto code = static_cast<uint8_t>(ch);
        switch (code) {
        case 11:  // home
            row_ = top_;
            column_ = 1;
            continue;
        case 12:  // form feed clears the screen
            clear();
            continue;
        // Each of the two codes ends a line by itself, so a CR LF pair moves down two rows.
        case 10:
        case 13:
            lineEnd();
            continue;
        case 9: {
            // Stops are at columns 9, 17, 25 and so on, and the cells passed over are painted
            // blank. In 80 columns a tab from column 80 paints that cell and leaves the wrap
            // pending; a further tab then does nothing.
            int next = ((std::min(column_, info_.columns) - 1) / 8 + 1) * 8 + 1;
            while (column_ < next && column_ <= info_.columns) putCell(row_, column_++, ' ');
            continue;
        }
        default:
            break;
        }
        if (column_ > info_.columns) lineEnd();
        putCell(row_, column_, code);
        ++column_;
    }
}

// The whole screen is cleared, not just the text window, though the cursor goes to the window's
// top row. In graphics modes only the drawn page is affected.
void Screen::clear() {
    uint8_t bg = info_.mode == 1 ? 0 : static_cast<uint8_t>(background & (info_.text ? 15 : colorMask()));
    if (info_.text)
        std::fill(cells_.begin(), cells_.end(), Cell{' ', static_cast<uint8_t>(foreground & 31), bg});
    else
        drawn().fill(bg);
    row_ = top_;
    column_ = 1;
    touched();
}

void Screen::setCursor(int row, int column) {
    row_ = std::clamp(row, 1, info_.rows);
    column_ = std::clamp(column, 1, info_.columns);
}

// Unlike setCursor this accepts the column just past the edge, so a cursor with its wrap still
// pending can be put back exactly.
void Screen::placeCursor(int row, int column) {
    row_ = std::clamp(row, 1, info_.rows);
    column_ = std::clamp(column, 1, info_.columns + 1);
}

// A bottom above the top is raised to it: 10 and 5 give the single row 10. The cursor moves too,
// so a caller wanting another position must set it afterwards.
void Screen::setWindow(int top, int bottom) {
    top = std::clamp(top, 1, info_.rows);
    bottom = std::clamp(bottom, top, info_.rows);
    top_ = top;
    bottom_ = bottom;
    row_ = top;
    column_ = 1;
}

// ---------------------------------------------------------------- What the screen shows

void Screen::renderText() {
    // Nothing is redrawn while the generation stands still, so any change to cells_ has to be
    // followed by touched().
    if (renderedGeneration_ == generation) return;
    renderedGeneration_ = generation;
    Surface& page = pages_[0];
    const Font& f = font8x16();
    for (int r = 0; r < info_.rows; ++r) {
        for (int c = 0; c < info_.columns; ++c) {
            const Cell& cell = cells_[static_cast<std::size_t>(r) * info_.columns + c];
            const uint8_t* glyph = f.glyph(cell.code);
            // Line-drawing characters fill the ninth column of the cell, as on the VGA.
            bool extend = cell.code >= 0xC0 && cell.code <= 0xDF;
            uint8_t fg = cell.fg & 15;
            for (int y = 0; y < 16; ++y) {
                uint8_t bits = glyph[y];
                uint8_t* p = &page.pixels[static_cast<std::size_t>(r * 16 + y) * page.width + c * 9];
                for (int x = 0; x < 8; ++x) p[x] = (bits & (0x80 >> x)) ? fg : cell.bg;
                // The ninth pixel repeats the eighth for those codes, so horizontal lines join
                // across cells; for others it is background.
                p[8] = extend && (bits & 1) ? fg : cell.bg;
            }
        }
    }
}

Frame Screen::frame() {
    if (info_.text) renderText();
    const Surface& page = info_.text ? pages_[0] : shown();
    Frame f;
    f.width = page.width;
    f.height = page.height;
    // The frame borrows the page's pixels rather than copying them: later painting shows through,
    // and setMode replaces the pages, which ends the pointer's validity.
    f.pixels = page.pixels.data();
    f.palette = palette();
    f.mode = info_.mode;
    return f;
}

std::vector<std::string> Screen::textRows() {
    if (textGeneration_ == generation) return textCache_;
    textGeneration_ = generation;
    // Cells that match no glyph keep this blank. The rows hold one code page byte per column, not
    // UTF-8.
    textCache_.assign(info_.rows, std::string(info_.columns, ' '));
    if (info_.text) {
        for (int r = 0; r < info_.rows; ++r)
            for (int c = 0; c < info_.columns; ++c) {
                uint8_t code = cells_[static_cast<std::size_t>(r) * info_.columns + c].code;
                textCache_[r][c] = static_cast<char>(code == 0 || code == 255 ? ' ' : code);
            }
        return textCache_;
    }
    const Surface& page = shown();
    const auto& index = glyphIndex(font());
    const int h = info_.cellHeight;
    std::string bitmap(h, '\0');
    for (int r = 0; r < info_.rows; ++r) {
        for (int c = 0; c < info_.columns; ++c) {
            const uint8_t* cell = &page.pixels[static_cast<std::size_t>(r * h) * page.width + c * 8];
            // A cell shows a character when its pixels are exactly one glyph in one colour on another.
            uint8_t first = cell[0];
            int second = -1;
            bool more = false;
            for (int y = 0; y < h && !more; ++y) {
                const uint8_t* p = cell + static_cast<std::size_t>(y) * page.width;
                for (int x = 0; x < 8; ++x) {
                    if (p[x] == first) continue;
                    if (second < 0) second = p[x];
                    else if (p[x] != second) { more = true; break; }
                }
            }
            // A cell of one colour reads as blank, even one painted as a solid block.
            if (more || second < 0) continue;
            // Try the colour that is not the background as the ink first.
            uint8_t inks[2] = {first, static_cast<uint8_t>(second)};
            // The order matters because one glyph can be the exact inverse of another, as upper
            // and lower half blocks can be. With background 0, a cell of colours 0 and 15 is tried
            // with 15 as ink first, and the first match wins.
            if (first == (background & colorMask()) || (info_.mode == 1 && first == 0)) std::swap(inks[0], inks[1]);
            for (uint8_t ink : inks) {
                for (int y = 0; y < h; ++y) {
                    const uint8_t* p = cell + static_cast<std::size_t>(y) * page.width;
                    uint8_t bits = 0;
                    for (int x = 0; x < 8; ++x)
                        if (p[x] == ink) bits |= 0x80 >> x;
                    // The rows are packed as in the font, leftmost pixel in the high bit, so that
                    // the bitmap equals a glyphIndex key byte for byte.
                    bitmap[y] = static_cast<char>(bits);
                }
                auto it = index.find(bitmap);
                if (it != index.end()) {
                    uint8_t code = it->second;
                    textCache_[r][c] = static_cast<char>(code == 0 || code == 255 ? ' ' : code);
                    break;
                }
            }
        }
    }
    return textCache_;
}
