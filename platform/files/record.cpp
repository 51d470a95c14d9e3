// Packing and unpacking the fields of fixed-width records.
#include "platform/files/record.h"

#include <bit>
#include <cstdint>

namespace {
// Only ever lengthens the record, with zero bytes, so fields can be packed in any order.
void ensureSize(std::string& record, std::size_t size) {
    if (record.size() < size) record.resize(size, '\0');
}

// Bytes past the end read as 0, which lets the unpack functions accept a record shorter than its
// layout.
unsigned char byteAt(std::string_view record, std::size_t index) {
    return index < record.size() ? static_cast<unsigned char>(record[index]) : 0;
}
}  // namespace

std::string fitText(std::string_view text, std::size_t width) {
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    return field;
}

void packText(std::string& record, std::size_t offset, std::size_t width, std::string_view text) {
    ensureSize(record, offset + width);
    // fitText returns exactly width bytes, so the replacement never shifts the fields that follow.
    record.replace(offset, width, fitText(text, width));
}

void packFloat(std::string& record, std::size_t offset, float value) {
    ensureSize(record, offset + 4);
    auto bits = std::bit_cast<uint32_t>(value);
    // The low byte goes first whatever the host's byte order: 1.0 has the bits 0x3F800000 and is
    // stored as 00 00 80 3F.
    for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Padding blanks are kept, so the result is always width bytes long.
std::string unpackText(std::string_view record, std::size_t offset, std::size_t width) {
    std::string field(width, '\0');
    for (std::size_t i = 0; i < width; ++i) field[i] = static_cast<char>(byteAt(record, offset + i));
    return field;
}

float unpackFloat(std::string_view record, std::size_t offset) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(byteAt(record, offset + i)) << (8 * i);
    return std::bit_cast<float>(bits);
}
