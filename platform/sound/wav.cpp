// Writing the speaker's samples as a RIFF WAVE file (PCM, little-endian).
#include "platform/sound/wav.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/sound/speaker.h"

namespace {

void put16(std::ofstream& out, uint16_t v) {
    char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

void put32(std::ofstream& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.put(static_cast<char>((v >> (8 * k)) & 0xFF));
}

}  // namespace

void writeWav(const std::filesystem::path& file, const std::vector<int16_t>& samples) {
    constexpr uint16_t kChannels = 1, kBits = 16;
    constexpr uint32_t kBlock = kChannels * kBits / 8;
    // A RIFF chunk size is 32 bits; a longer recording is cut at what the format can hold.
    uint64_t bytes64 = static_cast<uint64_t>(samples.size()) * kBlock;
    auto bytes = static_cast<uint32_t>(std::min<uint64_t>(bytes64, 0xFFFFFFFFull - 36) & ~1ull);

    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out.write("RIFF", 4);
    put32(out, 36 + bytes);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, kChannels);
    put32(out, kSampleRate);
    put32(out, kSampleRate * kBlock);
    put16(out, kBlock);
    put16(out, kBits);
    out.write("data", 4);
    put32(out, bytes);
    std::vector<char> chunk;
    std::size_t count = bytes / kBlock;
    for (std::size_t i = 0; i < count;) {
        std::size_t n = std::min<std::size_t>(count - i, 1 << 16);
        chunk.resize(2 * n);
        for (std::size_t k = 0; k < n; ++k) {
            auto v = static_cast<uint16_t>(samples[i + k]);
            chunk[2 * k] = static_cast<char>(v & 0xFF);
            chunk[2 * k + 1] = static_cast<char>(v >> 8);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        i += n;
    }
    if (!out) throw std::runtime_error("cannot write " + file.string());
}
