// The suite's icon: a VGA monitor showing the launcher's list with its marked row, drawn for this
// project in the standard 16 colours. One character a pixel: a hex digit is a colour of the
// palette, '.' is transparent. data/suite-icon.png is the same picture, written by tools/icongen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/screen/screen.h"

inline constexpr int kIconSize = 32;

inline constexpr std::array<std::string_view, kIconSize> kIcon = {
    "................................",
    "................................",
    "...ffffffffffffffffffffffffff...",
    "..f777777777777777777777777778..",
    "..f788888888888888888888888878..",
    "..f781111111111111111111111878..",
    "..f781111eeeeeeeeeeeeee1111878..",
    "..f781111111111111111111111878..",
    "..f781bbbbbbbbbbbbbbbbbbbb1878..",
    "..f781b111111111111111111b1878..",
    "..f781b1111fffff177777771b1878..",
    "..f781b303333333333333333b1878..",
    "..f781b300300000300000003b1878..",
    "..f781b303333333333333333b1878..",
    "..f781b1111fffff177777771b1878..",
    "..f781b111111111111111111b1878..",
    "..f781b1111fffff177777771b1878..",
    "..f781b111111111111111111b1878..",
    "..f781b111111111111111111b1878..",
    "..f781bbbbbbbbbbbbbbbbbbbb1878..",
    "..f781111111111111111111111878..",
    "..f788888888888888888888888878..",
    "..f7777777777777777777777aa778..",
    "...88888888888888888888888888...",
    ".............888888.............",
    ".............888888.............",
    ".........77777777777777.........",
    "........8888888888888888........",
    "................................",
    "................................",
    "................................",
    "................................",
};

constexpr bool iconIsSquare() {
    for (std::string_view row : kIcon)
        if (row.size() != kIconSize) return false;
    return true;
}
static_assert(iconIsSquare(), "every row of the icon is 32 pixels wide");

// The icon as RGBA bytes, row by row from the top.
inline std::vector<uint8_t> iconRgba() {
    const std::array<Rgb, 16> palette = Screen().palette();
    std::vector<uint8_t> rgba;
    rgba.reserve(kIconSize * kIconSize * 4);
    for (std::string_view row : kIcon)
        for (char c : row) {
            if (c == '.') {
                rgba.insert(rgba.end(), {0, 0, 0, 0});
                continue;
            }
            const Rgb& p = palette[c <= '9' ? c - '0' : c - 'a' + 10];
            rgba.insert(rgba.end(), {p.r, p.g, p.b, 255});
        }
    return rgba;
}
