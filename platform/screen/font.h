// The screen fonts: a glyph for every one of the 256 code page 852 codes in 8x8, 8x14 and 8x16
// cells, taken from Debian's console-setup fonts at build time.
#pragma once

#include <cstdint>

// One byte per glyph row, the leftmost pixel in the high bit.
struct Font {
    int height;
    const uint8_t* rows;  // 256 * height bytes
    const uint8_t* glyph(unsigned char code) const { return rows + static_cast<int>(code) * height; }
};

const Font& font8x8();
const Font& font8x14();
const Font& font8x16();
