// Conversions between code page 852 and UTF-8 at the host's edges.
#include "platform/text/cp852.h"

namespace cp852 {

namespace {
// Reverse map filled once: Unicode characters are sparse, so a small sorted scan would do, but a
// table of the common Latin range keeps typing and pasting cheap.
struct Reverse {
    std::array<int16_t, 0x2600> low{};
    Reverse() {
        low.fill(-1);
        for (int i = 0; i < 256; ++i)
            if (kUnicode[i] < low.size()) low[kUnicode[i]] = static_cast<int16_t>(i);
        for (int i = 0x20; i < 0x7F; ++i) low[i] = static_cast<int16_t>(i);
    }
};
const Reverse& reverse() {
    static const Reverse r;
    return r;
}
}  // namespace

std::string fromUtf8(std::string_view utf8, char missing) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t u = decodeUtf8(utf8, i);
        int code = u < reverse().low.size() ? reverse().low[u] : fromUnicode(u);
        out.push_back(code < 0 ? missing : static_cast<char>(code));
    }
    return out;
}

void appendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

std::string toUtf8(unsigned char code) {
    std::string out;
    appendUtf8(out, code == 0 ? U' ' : kUnicode[code]);
    return out;
}

std::string toUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) out += toUtf8(static_cast<unsigned char>(c));
    return out;
}

}  // namespace cp852
