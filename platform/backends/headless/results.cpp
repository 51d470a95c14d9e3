// The result files of a headless run: screen text, a PNG of the screen, the speaker's sound, the
// printer's lines and the event log.
#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <zlib.h>

#include "platform/backends/headless/headless.h"
#include "platform/sound/wav.h"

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

// The picture's rows as a zlib stream, row by row as they are made, so that the whole raw picture
// is never held. The fastest level already makes a screen of a few colours a few dozen kilobytes;
// higher levels cost several times as long for little more.
constexpr int kPngLevel = 1;

class RowCompressor {
public:
    explicit RowCompressor(std::size_t rawSize) {
        if (deflateInit(&z_, kPngLevel) != Z_OK) throw std::runtime_error("cannot start the PNG compression");
        out_.resize(deflateBound(&z_, static_cast<uLong>(rawSize)));
        z_.next_out = reinterpret_cast<Bytef*>(out_.data());
        z_.avail_out = static_cast<uInt>(out_.size());
    }
    ~RowCompressor() { deflateEnd(&z_); }
    void add(const char* row, std::size_t size, bool last) {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row));
        z_.avail_in = static_cast<uInt>(size);
        int status = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
        if (status != (last ? Z_STREAM_END : Z_OK) || z_.avail_in != 0) throw std::runtime_error("cannot compress the PNG");
    }
    std::string finish() {
        out_.resize(z_.total_out);
        return std::move(out_);
    }

private:
    z_stream z_{};
    std::string out_;
};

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
    RowCompressor rows(static_cast<std::size_t>(shot.height) * rowBytes);
    std::string line(rowBytes, '\0');
    for (int y = 0; y < shot.height; ++y) {
        char* out = line.data() + 1;
        const uint8_t* in = shot.pixels.data() + static_cast<std::size_t>(y) * shot.width;
        for (int x = 0; x < shot.width; ++x, out += 3) std::memcpy(out, colours[in[x] & 15].data(), 3);
        rows.add(line.data(), rowBytes, y + 1 == shot.height);
    }
    if (shot.height == 0) rows.add(line.data(), 0, true);
    chunk(png, "IDAT", rows.finish());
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
