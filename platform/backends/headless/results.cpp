// The result files of a headless run: screen text, a PNG of the screen, the speaker's sound, the
// printer's lines and the event log.
#include <array>
#include <fstream>
#include <stdexcept>

#include "platform/backends/headless/headless.h"
#include "platform/wav.h"

namespace {

uint32_t crc32(const uint8_t* data, std::size_t size, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// A zlib stream of stored (uncompressed) blocks: simple and exact.
std::string storedZlib(const std::string& raw) {
    std::string out = "\x78\x01";
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t pos = 0;
    do {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(~n & 0xFF));
        out.push_back(static_cast<char>((~n >> 8) & 0xFF));
        out.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    put32(out, (b << 16) | a);
    return out;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

void writeScreenText(const ScreenShot& shot, const std::filesystem::path& file) {
    std::string text;
    for (const std::string& row : shot.rows) text += row + "\n";
    writeFile(file, text);
}

void writeScreenPng(const ScreenShot& shot, const std::filesystem::path& file) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, static_cast<uint32_t>(shot.width));
    put32(header, static_cast<uint32_t>(shot.height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk(png, "IHDR", header);
    std::string raw;
    raw.reserve(static_cast<std::size_t>(shot.height) * (shot.width * 3 + 1));
    for (int y = 0; y < shot.height; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < shot.width; ++x) {
            const Rgb& c = shot.palette[shot.pixels[static_cast<std::size_t>(y) * shot.width + x] & 15];
            raw.push_back(static_cast<char>(c.r));
            raw.push_back(static_cast<char>(c.g));
            raw.push_back(static_cast<char>(c.b));
        }
    }
    chunk(png, "IDAT", storedZlib(raw));
    chunk(png, "IEND", "");
    writeFile(file, png);
}

void writeResults(const HeadlessResult& result, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    writeScreenText(result.screen, dir / "screen.txt");
    writeScreenPng(result.screen, dir / "screen.png");
    for (const auto& [name, shot] : result.snaps) {
        writeScreenText(shot, dir / (name + ".txt"));
        writeScreenPng(shot, dir / (name + ".png"));
    }
    writeWav(dir / "sound.wav", result.samples);
    std::string printer;
    for (const std::string& line : result.printerLines) printer += line + "\n";
    writeFile(dir / "printer.txt", printer);
    std::string events;
    for (const std::string& e : result.events) events += e + "\n";
    writeFile(dir / "events.jsonl", events);
}
