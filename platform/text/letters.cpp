// The letter conversion: the ten letters of the 7-bit Croatian letter code become their code
// page 852 forms, and the apostrophe becomes a comma. Every other byte is copied unchanged.
#include "platform/text/letters.h"

#include <array>
#include <utility>

namespace {
// Tested in this order; no replacement is also a source, so each byte changes at most once.
constexpr std::array<std::pair<unsigned char, unsigned char>, 11> kLetterTable = {{
    {0x5E, 0xAC},  // ^  Č
    {0x5D, 0x8F},  // ]  Ć
    {0x5C, 0xD1},  // \  Đ
    {0x5B, 0xE6},  // [  Š
    {0x40, 0xA6},  // @  Ž
    {0x7B, 0xE7},  // {  š
    {0x7C, 0xD0},  // |  đ
    {0x60, 0xA7},  // `  ž
    {0x7E, 0x9F},  // ~  č
    {0x7D, 0x86},  // }  ć
    {0x27, 0x2C},  // '  ,
}};
}  // namespace

std::string convertLetters(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        for (auto [source, replacement] : kLetterTable) {
            if (byte == source) {
                byte = replacement;
                break;
            }
        }
        result.push_back(static_cast<char>(byte));
    }
    return result;
}
