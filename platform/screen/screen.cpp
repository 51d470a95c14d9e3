// The screen: modes, pages, text cells and their painting, the cursor, the text window and its
// scrolling, and what the screen shows (the frame and the text read back from it).
#include "platform/screen/screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstring>
#include <string>

#include "platform/machine.h"

namespace {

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

// The two four-colour palettes of the 320x200 mode (colour 0 is the background colour), in the
// bright set the display adapter chooses on entering the mode: palette 0 light green, light red
// and yellow; palette 1 light cyan, light magenta and white.
constexpr std::array<std::array<uint8_t, 3>, 2> kCgaPalettes = {{{10, 12, 14}, {11, 13, 15}}};

// A glyph's bitmap of up to 16 rows packed into two words, rows 0 to 7 in the first.
struct GlyphKey {
    uint64_t top = 0, bottom = 0;
    auto operator<=>(const GlyphKey&) const = default;
    void setRow(int y, uint8_t bits) { (y < 8 ? top : bottom) |= uint64_t{bits} << (8 * (y & 7)); }
};

// Glyph bitmaps back to codes, for reading text from pixels: a hash table with open addressing,
// so that a cell is looked up in one or two probes. Where several codes share a bitmap the
// printable one wins: blanks read as code 32.
class GlyphIndex {
public:
    explicit GlyphIndex(const Font& font) {
        auto rank = [](int code) {
            if (code >= 32 && code < 127) return 0;
            if (code >= 128 && code < 255) return 1;
            return 2;
        };
        for (int code = 0; code < 256; ++code) {
            GlyphKey key;
            const uint8_t* glyph = font.glyph(static_cast<unsigned char>(code));
            for (int y = 0; y < font.height; ++y) key.setRow(y, glyph[y]);
            Slot* slot = &slots_[home(key)];
            while (slot->code >= 0 && slot->key != key) slot = &slots_[(slot - slots_.data() + 1) % kSlots];
            if (slot->code < 0 || rank(code) < rank(slot->code)) *slot = {key, code};
        }
    }
    // The code of a bitmap, or -1 when no glyph has it.
    int find(const GlyphKey& key) const {
        for (std::size_t i = home(key);; i = (i + 1) % kSlots) {
            const Slot& slot = slots_[i];
            if (slot.code < 0 || slot.key == key) return slot.code;
        }
    }

private:
    static constexpr std::size_t kSlots = 1024;  // four times the glyphs: short probes
    struct Slot {
        GlyphKey key;
        int code = -1;
    };
    static std::size_t home(const GlyphKey& key) {
        uint64_t h = key.top * 0x9E3779B97F4A7C15ull ^ (key.bottom + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<std::size_t>(h >> 54) % kSlots;
    }
    std::array<Slot, kSlots> slots_{};
};

const GlyphIndex& glyphIndex(const Font& font) {
    static const GlyphIndex i8(font8x8()), i14(font8x14()), i16(font8x16());
    return font.height == 8 ? i8 : font.height == 14 ? i14 : i16;
}

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// For each glyph row (its high bit the leftmost pixel), 0xFF in the bytes of the pixels it sets,
// pixel x in byte x, as pixelRow reads them.
constexpr std::array<uint64_t, 256> kGlyphRowMasks = [] {
    std::array<uint64_t, 256> masks{};
    for (int bits = 0; bits < 256; ++bits)
        for (int x = 0; x < 8; ++x)
            if (bits & (0x80 >> x)) masks[bits] |= 0xFFull << (8 * x);
    return masks;
}();

// The eight pixels of a cell's row, pixel x in byte x.
uint64_t pixelRow(const uint8_t* p) {
    uint64_t row;
    std::memcpy(&row, p, sizeof row);
    if constexpr (std::endian::native == std::endian::big) row = __builtin_bswap64(row);
    return row;
}

}  // namespace

Screen::Screen() { setMode(0); }

void Screen::setMode(int mode) {
    info_ = modeInfo(mode);
    pages_.assign(info_.pages, Surface(info_.width, info_.height));
    if (!info_.text)
        for (Surface& page : pages_) page.marks.setGrid(info_.cellWidth, info_.cellHeight, info_.columns, info_.rows);
    pageText_.assign(info_.pages, PageText{});
    textGeneration_ = ~0ull;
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

void Screen::setPages(int drawn, int shown) {
    if (drawn < 0 || shown < 0 || drawn >= pageCount() || shown >= pageCount())
        throw RuntimeError("Illegal function call: screen page");
    drawnPage_ = drawn;
    if (shownPage_ != shown) shownTouched();
    shownPage_ = shown;
}

// The copy takes the text read from the source's pixels with it, so that a page flip does not
// make the whole screen be read again.
void Screen::copyPage(int from, int to) {
    if (from == to) return;
    pages_[to] = pages_[from];
    pageText_[to] = pageText_[from];
    if (to == shownPage_) shownTouched();
    else touched();
}

std::array<Rgb, 16> Screen::palette() const {
    if (info_.mode != 1) return kVgaColors;
    std::array<Rgb, 16> p{};
    p[0] = kVgaColors[background & 15];
    for (int i = 0; i < 3; ++i) p[i + 1] = kVgaColors[kCgaPalettes[cgaPalette & 1][i]];
    return p;
}

// ---------------------------------------------------------------- Text cells

void Screen::paintCell(int row, int column, uint8_t code, uint8_t fg, uint8_t bg) {
    if (row < 1 || row > info_.rows || column < 1 || column > info_.columns) return;
    if (info_.text) {
        cells_[static_cast<std::size_t>(row - 1) * info_.columns + (column - 1)] = {code, fg, bg};
    } else {
        Surface& page = drawn();
        const uint8_t* glyph = font().glyph(code);
        int x0 = (column - 1) * info_.cellWidth;
        int y0 = (row - 1) * info_.cellHeight;
        // A glyph row is eight pixels at once: the ink where its bit is set, the paper elsewhere.
        const uint64_t ink = kEveryByte * fg, paper = kEveryByte * bg;
        for (int y = 0; y < info_.cellHeight; ++y) {
            const uint64_t mask = kGlyphRowMasks[glyph[y]];
            uint64_t row8 = (ink & mask) | (paper & ~mask);
            if constexpr (std::endian::native == std::endian::big) row8 = __builtin_bswap64(row8);
            std::memcpy(&page.pixels[static_cast<std::size_t>(y0 + y) * page.width + x0], &row8, sizeof row8);
        }
        page.marks.markBox(x0, y0, x0 + 7, y0 + info_.cellHeight - 1);
    }
    touched();
}

void Screen::putCell(int row, int column, uint8_t code) {
    int mask = colorMask();
    uint8_t bg = info_.mode == 1 ? 0 : static_cast<uint8_t>(background & (info_.text ? 15 : mask));
    paintCell(row, column, code, static_cast<uint8_t>(foreground & (info_.text ? 31 : mask)), bg);
}

void Screen::scrollWindow() {
    int top = std::clamp(top_, 1, info_.rows), bottom = std::clamp(bottom_, top, info_.rows);
    uint8_t bg = info_.mode == 1 ? 0 : static_cast<uint8_t>(background & (info_.text ? 15 : colorMask()));
    if (info_.text) {
        auto first = cells_.begin() + static_cast<std::ptrdiff_t>(top - 1) * info_.columns;
        auto last = cells_.begin() + static_cast<std::ptrdiff_t>(bottom) * info_.columns;
        std::move(first + info_.columns, last, first);
        std::fill(last - info_.columns, last, Cell{' ', static_cast<uint8_t>(foreground & 31), bg});
    } else {
        Surface& page = drawn();
        std::size_t rowBytes = static_cast<std::size_t>(page.width) * info_.cellHeight;
        uint8_t* first = &page.pixels[(top - 1) * rowBytes];
        uint8_t* last = &page.pixels[bottom * rowBytes];
        std::memmove(first, first + rowBytes, (last - first) - rowBytes);
        std::memset(last - rowBytes, bg, rowBytes);
        page.marks.markBox(0, (top - 1) * info_.cellHeight, page.width - 1, bottom * info_.cellHeight - 1);
    }
    touched();
}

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
    int next = ((std::min(column_, info_.columns + 1) - 1) / kZone + 1) * kZone + 1;
    if (next > info_.columns)
        lineEnd();
    else
        column_ = next;
}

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
        case 10:
        case 13:
            lineEnd();
            continue;
        case 9: {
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

void Screen::placeCursor(int row, int column) {
    row_ = std::clamp(row, 1, info_.rows);
    column_ = std::clamp(column, 1, info_.columns + 1);
}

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
    f.pixels = page.pixels.data();
    f.palette = palette();
    f.mode = info_.mode;
    return f;
}

void Screen::forgetText() {
    for (Surface& page : pages_) page.marks.markAll();
    for (PageText& text : pageText_) text.background = -1;
    textGeneration_ = ~0ull;
}

// The code a cell's pixels show, or a blank: a cell shows a character when its pixels are exactly
// one glyph in one colour on another.
uint8_t Screen::readCell(const Surface& page, int row, int column) const {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    const int h = info_.cellHeight;
    const uint8_t* cell = &page.pixels[static_cast<std::size_t>(row * h) * page.width + column * 8];
    const uint8_t first = cell[0];
    const uint64_t firstWord = kEveryByte * first;
    uint64_t secondWord = 0;
    int second = -1;
    // The glyph in the first colour, its rows as the pixels of that colour.
    GlyphKey firstInk;
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = cell + static_cast<std::size_t>(y) * page.width;
        uint64_t x = pixelRow(p) ^ firstWord;
        // The high bit of every byte that has the first colour.
        uint64_t same = ~(((x & kLow7) + kLow7) | x) & kHigh;
        if (same != kHigh) {
            if (second < 0) {
                second = p[std::countr_zero(~same & kHigh) / 8];
                secondWord = (kEveryByte * static_cast<uint8_t>(second)) ^ firstWord;
            }
            // Every other pixel must have the second colour.
            uint64_t others = ~((same >> 7) * 0xFF);
            if ((x ^ secondWord) & others) return ' ';
        }
        // The high bits gathered into one byte, pixel 0 in its high bit.
        firstInk.setRow(y, static_cast<uint8_t>(((same >> 7) * 0x8040201008040201ull) >> 56));
    }
    if (second < 0) return ' ';
    // The glyph in the second colour is the rest of the cell.
    GlyphKey secondInk{~firstInk.top, h > 8 ? ~firstInk.bottom & (~0ull >> (8 * (16 - h))) : 0};
    if (h < 8) secondInk.top &= ~0ull >> (8 * (8 - h));
    // Try the colour that is not the background as the ink first.
    const GlyphKey* inks[2] = {&firstInk, &secondInk};
    if (first == (background & colorMask()) || (info_.mode == 1 && first == 0)) std::swap(inks[0], inks[1]);
    const GlyphIndex& index = glyphIndex(font());
    for (const GlyphKey* ink : inks) {
        int code = index.find(*ink);
        if (code >= 0) return code == 0 || code == 255 ? ' ' : static_cast<uint8_t>(code);
    }
    return ' ';
}

// Brings a page's text up to date: the cells marked on it, or all of them when the background
// (which tells ink from paper) is not the one the text was read with.
void Screen::readPageText(int n) {
    Surface& page = pages_[n];
    PageText& text = pageText_[n];
    int background = this->background & colorMask();
    bool all = text.background != background;
    if (!all && !page.marks.any()) return;
    if (all) text.rows.assign(info_.rows, std::string(info_.columns, ' '));
    for (int r = 0; r < info_.rows; ++r) {
        if (!all && !page.marks.rowMarked(r)) continue;
        for (int c = 0; c < info_.columns; ++c)
            if (all || page.marks.marked(r, c)) text.rows[r][c] = static_cast<char>(readCell(page, r, c));
    }
    page.marks.clear();
    text.background = background;
}

const std::vector<std::string>& Screen::textRows() {
    if (textGeneration_ == generation) return text_;
    textGeneration_ = generation;
    if (!info_.text) readPageText(shownPage_);
    text_.resize(info_.rows);
    rowVersions_.resize(info_.rows, 0);
    std::string row(info_.columns, ' ');
    for (int r = 0; r < info_.rows; ++r) {
        if (info_.text) {
            for (int c = 0; c < info_.columns; ++c) {
                uint8_t code = cells_[static_cast<std::size_t>(r) * info_.columns + c].code;
                row[c] = static_cast<char>(code == 0 || code == 255 ? ' ' : code);
            }
        }
        const std::string& now = info_.text ? row : pageText_[shownPage_].rows[r];
        // A row that reads as before keeps its version.
        if (now != text_[r]) {
            text_[r] = now;
            rowVersions_[r] = ++lastRowVersion_;
        }
    }
    return text_;
}
