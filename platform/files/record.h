// Fixed-width fields inside the records of random-access files: texts padded with blanks or cut to
// their width, and numbers as little-endian IEEE 754 single-precision values (4 bytes).
//
//   std::string record;                        // grows with zero bytes as fields are packed
//   packText(record, 0, 20, name);             // bytes 0..19: the name, blank-padded or cut
//   packFloat(record, 20, untaxed);            // bytes 20..23
//   file.put(n, record);                       // a 40-byte record keeps bytes 40..127 as they were
//
//   std::string r = file.get(n);               // always 128 bytes
//   std::string name = unpackText(r, 0, 20);   // exactly 20 bytes, as stored
//   float income = unpackFloat(r, 24);
//
// A field that reaches beyond the end of `record` is read as zero bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writes `text` into bytes [offset, offset + width) of `record`: padded with blanks, or cut to its
// first `width` bytes. `record` is extended with zero bytes when it is shorter.
void packText(std::string& record, std::size_t offset, std::size_t width, std::string_view text);
// Writes `value` into bytes [offset, offset + 4) of `record`, least significant byte first.
void packFloat(std::string& record, std::size_t offset, float value);

// The `width` bytes of the field, exactly as stored (trailing blanks and zero bytes included).
std::string unpackText(std::string_view record, std::size_t offset, std::size_t width);
// The number stored at bytes [offset, offset + 4); bit for bit, so -0 and NaN payloads survive.
float unpackFloat(std::string_view record, std::size_t offset);

// `text` padded with blanks or cut to exactly `width` bytes.
std::string fitText(std::string_view text, std::size_t width);
