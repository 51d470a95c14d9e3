// Writes the suite's icon (platform/backends/window/icon.h) as a compressed RGBA PNG:
// icongen FILE.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/backends/window/icon.h"

namespace {

// Appends v with its most significant byte first, the order PNG uses for its integers: 258 becomes
// 00 00 01 02.
void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the data alone, but the CRC covers the type and the data, so those two are
// joined before the checksum is taken. The type must have at least four characters.
void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icongen FILE.png\n");
        return 2;
    }
    const std::vector<uint8_t> rgba = iconRgba();
    std::string raw;
    for (int y = 0; y < kIconSize; ++y) {
        raw.push_back('\0');  // no filter
        raw.append(reinterpret_cast<const char*>(rgba.data()) + y * kIconSize * 4, kIconSize * 4);
    }
    // On input size is the room available, the worst case for this much data; compress2 replaces
    // it with the packed length, and the resize then cuts the unused tail.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return 1;
    packed.resize(size);

    std::string header;
    put32(header, kIconSize);
    put32(header, kIconSize);
    // The explicit length keeps the zero bytes, at the first of which a plain C string would end.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    return out ? 0 : 1;
}
