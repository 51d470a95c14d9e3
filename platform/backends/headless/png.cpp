// screen.png: the frame as a PNG of 4-bit palette indexes into its sixteen colours, two pixels a
// byte, which every decoder shows in colour.
//
// The zlib stream is made here rather than by zlib's general compressor. A screen repeats itself in
// two ways: along a row (a run of one colour) and from one row to the next (blank bands, frame
// lines, the same glyph row at the same place). The encoder looks for exactly those two matches, at
// distance 1 and at the distance of one row, takes the longer when it is worth it, and writes
// everything with the fixed Huffman codes of a single block. A filled 640x480 form comes out at
// about twelve kilobytes in a fraction of the time a hash-chain search takes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/backends/headless/headless.h"

namespace {

void put32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A Huffman code as deflate stores it: the code's bits reversed (deflate sends a code from its top
// bit, all other fields from their bottom bit), with any extra bits above them.
struct Code {
    uint32_t bits = 0;
    int length = 0;
};

uint32_t reversed(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) r |= ((code >> i) & 1) << (length - 1 - i);
    return r;
}

// The fixed literal/length code of symbol 0 to 287.
Code fixedSymbol(int symbol) {
    if (symbol < 144) return {reversed(0x30 + symbol, 8), 8};
    if (symbol < 256) return {reversed(0x190 + symbol - 144, 9), 9};
    if (symbol < 280) return {reversed(symbol - 256, 7), 7};
    return {reversed(0xC0 + symbol - 280, 8), 8};
}

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr std::size_t kMaxDistance = 32768;

struct FixedCodes {
    std::array<Code, 256> literal;
    std::array<Code, kMaxMatch + 1> length;  // a match's length: its symbol and extra bits
    Code endOfBlock;

    FixedCodes() {
        for (int v = 0; v < 256; ++v) literal[v] = fixedSymbol(v);
        endOfBlock = fixedSymbol(256);
        static constexpr int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int n = kMinMatch; n <= kMaxMatch; ++n) {
            int s = 28;
            while (base[s] > n) --s;
            Code c = fixedSymbol(257 + s);
            length[n] = {c.bits | static_cast<uint32_t>(n - base[s]) << c.length, c.length + extra[s]};
        }
    }
};

// The fixed distance code (five bits) and extra bits of a distance of 1 to 32768.
Code distanceCode(std::size_t distance) {
    static constexpr int base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                     193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int d = 29;
    while (static_cast<std::size_t>(base[d]) > distance) --d;
    int extra = d < 4 ? 0 : d / 2 - 1;
    return {reversed(static_cast<uint32_t>(d), 5) | static_cast<uint32_t>(distance - base[d]) << 5, 5 + extra};
}

// Bits gathered from the bottom up, stored four bytes at a time into a small buffer that goes to
// the output whenever it fills, and at the end with flush().
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void put(uint32_t bits, int length) {
        pending_ |= uint64_t{bits} << count_;
        count_ += length;
        if (count_ >= 32) {
            for (int k = 0; k < 4; ++k) buffer_[used_ + k] = static_cast<char>(pending_ >> (8 * k));
            used_ += 4;
            pending_ >>= 32;
            count_ -= 32;
            if (used_ == kBuffer) {
                out_.append(buffer_, kBuffer);
                used_ = 0;
            }
        }
    }
    // Fills the last byte with zero bits and hands everything to the output.
    void flush() {
        out_.append(buffer_, static_cast<std::size_t>(used_));
        used_ = 0;
        for (; count_ > 0; count_ -= 8, pending_ >>= 8) out_.push_back(static_cast<char>(pending_));
        count_ = 0;
    }

private:
    static constexpr int kBuffer = 512;
    std::string& out_;
    uint64_t pending_ = 0;
    int count_ = 0;
    char buffer_[kBuffer];
    int used_ = 0;
};

// How many bytes from `a` on equal those from `b` on, up to `most`.
inline std::size_t matching(const uint8_t* a, const uint8_t* b, std::size_t most) {
    std::size_t n = 0;
#if defined(__SSE2__)
    while (n + 16 <= most) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
        auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        if (same != 0xFFFF) return n + static_cast<std::size_t>(std::countr_one(same));
        n += 16;
    }
#endif
    while (n + 8 <= most) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
        n += 8;
    }
    while (n < most && a[n] == b[n]) ++n;
    return n;
}

// The Adler-32 checksum that ends a zlib stream.
uint32_t adler32Of(const uint8_t* data, std::size_t size) {
    constexpr uint32_t kBase = 65521;
    constexpr std::size_t kMostBeforeReducing = 5552 / 16 * 16;  // the sums stay within 32 bits
    uint32_t a = 1, b = 0;
    while (size > 0) {
        std::size_t block = std::min(size, kMostBeforeReducing);
        size -= block;
        std::size_t i = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time: the bytes' sum, the running sum before each sixteen (which
        // counts sixteen times in b) and the bytes weighted 16 down to 1 by their place.
        const __m128i zero = _mm_setzero_si128();
        const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
        const __m128i secondWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
        __m128i sum = zero, sums = zero, weighted = zero;
        const std::size_t sixteens = block / 16;
        for (std::size_t k = 0; k < sixteens; ++k, i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            sums = _mm_add_epi32(sums, sum);
            sum = _mm_add_epi32(sum, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), firstWeights));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), secondWeights));
        }
        auto total = [](__m128i v) {
            alignas(16) uint32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
            return uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
        };
        const uint64_t bytes = total(sum);
        b = static_cast<uint32_t>((b + uint64_t{a} * i + 16 * total(sums) + total(weighted)) % kBase);
        a = static_cast<uint32_t>((a + bytes) % kBase);
#endif
        for (; i < block; ++i) {
            a += data[i];
            b += a;
        }
        a %= kBase;
        b %= kBase;
        data += block;
    }
    return b << 16 | a;
}

// A zlib stream of `raw` (rows of `rowBytes` each) in one block of fixed codes.
std::string zlibStream(const std::vector<uint8_t>& raw, std::size_t rowBytes) {
    static const FixedCodes codes;
    std::string out = "\x78\x01";  // deflate, 32 KiB window; the header's check bits
    out.reserve(raw.size() / 4 + 64);
    BitWriter bits(out);
    bits.put(0b011, 3);  // the last block, fixed codes

    const bool rowMatches = rowBytes <= kMaxDistance;
    const Code runDistance = distanceCode(1);
    const Code rowDistance = rowMatches ? distanceCode(rowBytes) : Code{};
    const uint8_t* data = raw.data();
    const std::size_t size = raw.size();
    // A match at the row's distance costs about twice the bits of a run, so it must be longer to win.
    constexpr std::size_t kMinRowMatch = 5;
    for (std::size_t at = 0; at < size;) {
        const std::size_t most = std::min<std::size_t>(kMaxMatch, size - at);
        // A match must be at least kMinMatch bytes: the first three are compared before any more.
        auto starts = [&](std::size_t distance) {
            return data[at] == data[at - distance] && data[at + 1] == data[at + 1 - distance] &&
                   data[at + 2] == data[at + 2 - distance];
        };
        const bool room = most >= kMinMatch;
        std::size_t run = room && at >= 1 && starts(1) ? matching(data + at, data + at - 1, most) : 0;
        std::size_t row = room && rowMatches && at >= rowBytes && starts(rowBytes) ? matching(data + at, data + at - rowBytes, most) : 0;
        if (row >= kMinRowMatch && row > run) {
            bits.put(codes.length[row].bits, codes.length[row].length);
            bits.put(rowDistance.bits, rowDistance.length);
            at += row;
        } else if (run >= kMinMatch) {
            bits.put(codes.length[run].bits, codes.length[run].length);
            bits.put(runDistance.bits, runDistance.length);
            at += run;
        } else {
            bits.put(codes.literal[data[at]].bits, codes.literal[data[at]].length);
            ++at;
        }
    }
    bits.put(codes.endOfBlock.bits, codes.endOfBlock.length);
    bits.flush();
    put32(out, adler32Of(data, size));
    return out;
}

// Two pixels a byte, the left one in the high half: `count` pixels from `in` (an even count).
void packPixels(const uint8_t* in, uint8_t* out, std::size_t count) {
    std::size_t x = 0;
#if defined(__SSE2__)
    // Thirty-two pixels at a time: each pair as a 16-bit lane (left pixel low), made into one byte
    // in the lane, and the lanes of two vectors packed into sixteen bytes.
    const __m128i index = _mm_set1_epi8(15), low = _mm_set1_epi16(0x00FF);
    for (; x + 32 <= count; x += 32) {
        __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), index);
        __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 16)), index);
        a = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(a, low), 4), _mm_srli_epi16(a, 8));
        b = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, low), 4), _mm_srli_epi16(b, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x / 2), _mm_packus_epi16(a, b));
    }
#endif
    for (; x + 2 <= count; x += 2) out[x / 2] = static_cast<uint8_t>((in[x] & 15) << 4 | (in[x + 1] & 15));
}

}  // namespace

std::string screenPng(const ScreenShot& shot) {
    return shot.png.empty() ? screenPng(shot.width, shot.height, shot.pixels.data(), shot.palette) : shot.png;
}

std::string screenPng(int width, int height, const uint8_t* pixels, const std::array<Rgb, 16>& colours) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header += std::string("\x04\x03\x00\x00\x00", 5);  // 4-bit palette indexes
    chunk(png, "IHDR", header);
    std::string palette;
    for (const Rgb& c : colours) palette += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    chunk(png, "PLTE", palette);

    // Each row: filter type 0 (none), then two pixels a byte, the left one in the high half; an odd
    // width leaves the last low half zero.
    const auto columns = static_cast<std::size_t>(width);
    const std::size_t rowBytes = 1 + (columns + 1) / 2;
    std::vector<uint8_t> raw(rowBytes * static_cast<std::size_t>(height), 0);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        const uint8_t* in = pixels + y * columns;
        uint8_t* out = raw.data() + y * rowBytes + 1;
        packPixels(in, out, columns - columns % 2);
        if (columns % 2) out[columns / 2] = static_cast<uint8_t>((in[columns - 1] & 15) << 4);
    }
    chunk(png, "IDAT", zlibStream(raw, rowBytes));
    chunk(png, "IEND", "");
    return png;
}
