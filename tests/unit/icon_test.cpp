// The suite's icon as shipped: data/suite-icon.png holds the very picture the window sets.
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/backends/window/icon.h"

namespace {

// Checks that the shipped PNG decodes to exactly the bytes that iconRgba() yields, without using a
// PNG library. The test walks the file chunk by chunk, with get32 reading the big-endian numbers,
// and collects the header and the compressed pixel data. zlib then inflates that data, and the
// rows are compared one at a time.
uint32_t get32(const std::string& s, std::size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

TEST(Icon, ShippedPngHoldsTheWindowsIconPixelForPixel) {
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/data/suite-icon.png", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string png = bytes.str();
    ASSERT_GT(png.size(), 8u);
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::string header, data;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence 12 +
    // length. The 13-byte header chunk at 8 thus puts the next one at 33.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = get32(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (type == "IHDR") header = png.substr(at + 8, length);
        // The data may be split over several IDAT chunks that form one zlib stream, so it is
        // joined before inflating.
        if (type == "IDAT") data += png.substr(at + 8, length);
        at += 12 + length;
    }
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(get32(header, 0), static_cast<uint32_t>(kIconSize));
    EXPECT_EQ(get32(header, 4), static_cast<uint32_t>(kIconSize));
    EXPECT_EQ(header.substr(8, 5), std::string("\x08\x06\x00\x00\x00", 5)) << "8-bit RGBA, not interlaced";
    EXPECT_LT(data.size(), static_cast<std::size_t>(kIconSize * kIconSize * 4) / 4) << "compressed";

    // A row takes one filter byte and then four bytes per pixel.
    std::string raw(static_cast<std::size_t>(kIconSize) * (kIconSize * 4 + 1), '\0');
    uLongf size = static_cast<uLongf>(raw.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                         static_cast<uLong>(data.size())),
              Z_OK);
    ASSERT_EQ(size, raw.size());
    const std::vector<uint8_t> want = iconRgba();
    for (int y = 0; y < kIconSize; ++y) {
        const std::size_t line = static_cast<std::size_t>(y) * (kIconSize * 4 + 1);
        ASSERT_EQ(raw[line], '\0') << "row " << y << " is unfiltered";
        EXPECT_EQ(raw.substr(line + 1, kIconSize * 4),
                  std::string(want.begin() + y * kIconSize * 4, want.begin() + (y + 1) * kIconSize * 4))
            << "row " << y << ": run icongen data/suite-icon.png after changing the icon";
    }
}

}  // namespace
