// Code page 852, the Central European DOS code page, and the compile-time conversion of UTF-8
// literals into it. Every text inside the suite is code page 852 bytes; UTF-8 exists only at the
// host's edges.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cp852 {

// The Unicode character that each code shows, as IBM defines the code page; the low codes are the
// PC's graphic characters (14 the pair of eighth notes, 25 the down arrow), 127 the house.
inline constexpr std::array<char32_t, 256> kUnicode = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,
};

// The code page 852 byte for a Unicode character, or -1 when the code page has none.
constexpr int fromUnicode(char32_t u) {
    if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
    for (int i = 0; i < 256; ++i)
        if (kUnicode[i] == u) return i;
    return -1;
}

// Decodes one UTF-8 character at s[i], advancing i; returns U+FFFD for a malformed sequence.
constexpr char32_t decodeUtf8(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    char32_t u = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        u = (u << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return u;
}

// Appends the UTF-8 form of a character of the Basic Multilingual Plane (below U+10000).
void appendUtf8(std::string& out, char32_t u);

// UTF-8 to code page 852; a character the code page lacks becomes `missing`.
std::string fromUtf8(std::string_view utf8, char missing = '?');
// Code page 852 to UTF-8; code 0 becomes a blank.
std::string toUtf8(std::string_view bytes);
// One code page 852 byte as UTF-8.
std::string toUtf8(unsigned char code);

// A string literal converted at compile time: "Početno"_cp is the code page 852 text. A literal with
// a character the code page lacks does not compile.
template <std::size_t N>
struct Utf8Literal {
    char utf8[N]{};
    consteval Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) utf8[i] = s[i];
    }
};

template <std::size_t N>
struct Literal {
    char bytes[N]{};
    std::size_t size = 0;
    constexpr operator std::string_view() const { return {bytes, size}; }
    std::string str() const { return std::string(bytes, size); }
    constexpr std::string_view view() const { return {bytes, size}; }
};

template <Utf8Literal S>
consteval auto convert() {
    Literal<sizeof(S.utf8)> out;
    std::string_view in(S.utf8, sizeof(S.utf8) - 1);
    std::size_t i = 0;
    while (i < in.size()) {
        int code = fromUnicode(decodeUtf8(in, i));
        if (code < 0) throw "character without a code page 852 form";
        out.bytes[out.size++] = static_cast<char>(code);
    }
    return out;
}

// Each converted literal lives in static storage, so views of it stay valid in constant tables.
template <Utf8Literal S>
inline constexpr auto kConverted = convert<S>();

namespace literals {
template <Utf8Literal S>
consteval const auto& operator""_cp() { return kConverted<S>; }
}  // namespace literals

}  // namespace cp852

using cp852::literals::operator""_cp;
