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
