// The result files of a headless run: screen text, a PNG of the screen, the speaker's sound, the
// printer's lines and the event log.
#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <zlib.h>

#include "platform/backends/headless/headless.h"
#include "platform/wav.h"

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

// The picture's rows as a zlib stream. The fastest level already makes a screen of a few colours
// a few dozen kilobytes; higher levels cost several times as long for little more.
constexpr int kPngLevel = 1;

std::string zlibStream(const std::string& raw) {
    z_stream z{};
    if (deflateInit(&z, kPngLevel) != Z_OK) throw std::runtime_error("cannot start the PNG compression");
    std::string out(deflateBound(&z, static_cast<uLong>(raw.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("cannot compress the PNG");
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

std::string screenPng(const ScreenShot& shot) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, static_cast<uint32_t>(shot.width));
    put32(header, static_cast<uint32_t>(shot.height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk(png, "IHDR", header);
    // Each row: filter type 0 (none), then the pixels' colours.
    const std::size_t rowBytes = static_cast<std::size_t>(shot.width) * 3 + 1;
    std::array<std::array<char, 3>, 16> colours;
    for (int k = 0; k < 16; ++k)
        colours[k] = {static_cast<char>(shot.palette[k].r), static_cast<char>(shot.palette[k].g),
                      static_cast<char>(shot.palette[k].b)};
    std::string raw(static_cast<std::size_t>(shot.height) * rowBytes, '\0');
    for (int y = 0; y < shot.height; ++y) {
        char* out = raw.data() + static_cast<std::size_t>(y) * rowBytes + 1;
        const uint8_t* in = shot.pixels.data() + static_cast<std::size_t>(y) * shot.width;
        for (int x = 0; x < shot.width; ++x, out += 3) std::memcpy(out, colours[in[x] & 15].data(), 3);
    }
    chunk(png, "IDAT", zlibStream(raw));
    chunk(png, "IEND", "");
    return png;
}

void writeScreenPng(const ScreenShot& shot, const std::filesystem::path& file) { writeFile(file, screenPng(shot)); }

void writeResults(const HeadlessResult& result, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    writeScreenText(result.screen, dir / "screen.txt");
    writeScreenPng(result.screen, dir / "screen.png");
    for (const auto& [name, shot] : result.snaps) {
        writeScreenText(shot, dir / (name + ".txt"));
        writeScreenPng(shot, dir / (name + ".png"));
    }
    writeWav(dir / "sound.wav", result.samples());
    std::string printer;
    for (const std::string& line : result.printerLines) printer += line + "\n";
    writeFile(dir / "printer.txt", printer);
    std::string events;
    for (const std::string& e : result.events) events += e + "\n";
    writeFile(dir / "events.jsonl", events);
}
