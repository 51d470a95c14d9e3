// Writing the speaker's samples as a RIFF WAVE file (PCM, little-endian).
#include "platform/sound/wav.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/sound/speaker.h"

namespace {
constexpr uint16_t kChannels = 1, kBits = 16;
constexpr uint32_t kBlock = kChannels * kBits / 8;

void add16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// Lowest byte first whatever the host's own order: 36 goes out as 24 00 00 00 in hex.
void add32(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
}  // namespace

// The 36 leaves room for the header bytes that the RIFF size also counts, and clearing the lowest
// bit keeps the data a whole number of 2-byte samples: at most 4294967258 bytes, or 2147483629
// samples.
std::size_t wavSamplesHeld(std::size_t count) {
    // A RIFF chunk size is 32 bits; a longer recording is cut at what the format can hold.
    uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(count) * kBlock, 0xFFFFFFFFull - 36) & ~1ull;
    return static_cast<std::size_t>(bytes / kBlock);
}

std::string wavHeader(std::size_t count) {
    auto bytes = static_cast<uint32_t>(wavSamplesHeld(count) * kBlock);
    std::string out = "RIFF";
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the data
    // chunk's head, then the samples.
    add32(out, 36 + bytes);
    out += "WAVEfmt ";
    add32(out, 16);
    add16(out, 1);  // PCM
    add16(out, kChannels);
    add32(out, kSampleRate);
    add32(out, kSampleRate * kBlock);
    add16(out, kBlock);
    add16(out, kBits);
    out += "data";
    add32(out, bytes);
    return out;
}

void appendWavSamples(std::string& out, const int16_t* samples, std::size_t count) {
    const std::size_t at = out.size();
    out.resize(at + count * kBlock);
    // Taken only after the resize, which may move the string's buffer.
    char* to = out.data() + at;
    if constexpr (std::endian::native == std::endian::little) {
        // Memory already has the file's byte order here, so one copy does.
        std::memcpy(to, samples, count * kBlock);
    } else {
        for (std::size_t k = 0; k < count; ++k) {
            auto v = static_cast<uint16_t>(samples[k]);
            to[2 * k] = static_cast<char>(v & 0xFF);
            to[2 * k + 1] = static_cast<char>(v >> 8);
        }
    }
}

void writeWav(const std::filesystem::path& file, const std::vector<int16_t>& samples) {
    std::string bytes = wavHeader(samples.size());
    // The same cap as in the header, so the data size stated there matches the bytes that follow.
    appendWavSamples(bytes, samples.data(), wavSamplesHeld(samples.size()));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}
