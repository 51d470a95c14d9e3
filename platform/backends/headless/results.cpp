// The result files of a headless run: screen text, a PNG of the screen, the speaker's sound, the
// printer's lines and the event log.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/files/aside.h"
#include "platform/sound/speaker.h"
#include "platform/sound/wav.h"
#include "platform/termination.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kSoundPieceSamples = kSampleRate / 10;  // rendered and written at a time

// A moment and the little more that the results have past it.
Clock::time_point withGrace(Clock::time_point moment) {
    if (moment == Clock::time_point::max()) return moment;
    return moment + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kResultsGraceSeconds));
}

// Lines as a text file: each ended by a newline.
std::string lines(const std::vector<std::string>& all) {
    std::string text;
    for (const std::string& line : all) text += line + "\n";
    return text;
}

// The time the results have: to the run's real-time limit and a little more, and a little more
// only once a signal asks the run to end. A file not done by then is not written.
class WritingTime {
public:
    explicit WritingTime(Clock::time_point limit = Clock::time_point::max()) : limit_(limit), signalled_(terminationSignal()) {
        if (signalled_) limit_ = std::min(limit_, withGrace(Clock::now()));
    }
    void check(const fs::path& file) {
        if (!signalled_ && terminationSignal()) {
            signalled_ = true;
            limit_ = std::min(limit_, withGrace(Clock::now()));
        }
        if (Clock::now() < limit_) return;
        throw ResultsError(file.filename().string() + " not written: " +
                           (signalled_ ? terminationReason() + " before it was done"
                                       : std::string("the real-time limit ran out while it was written")));
    }

private:
    Clock::time_point limit_;
    bool signalled_;
};

// Writes one result file whole: beside its name, piece by piece as `nextPiece` gives them (false
// once there are no more), then renamed into place. A failure leaves no part of it.
void writeWhole(const fs::path& file, const std::function<bool(std::string&)>& nextPiece, WritingTime& time) {
    auto failed = [&file](int error) {
        return ResultsError("cannot write " + file.string() + ": " + std::strerror(error));
    };
    // A write past the file-size limit fails instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    time.check(file);
    AsideFile aside;
    if (!openAside(file, newFileMode(), aside)) throw failed(errno);
    try {
        std::string piece;
        while (nextPiece(piece)) {
            time.check(file);
            if (!writeAll(aside.fd, piece)) throw failed(errno);
            piece.clear();
        }
        time.check(file);
    } catch (...) {
        discardAside(aside);
        throw;
    }
    // The results of a run are written again by the next run: whole, not flushed to the disk.
    if (int error = commitAside(aside, false)) throw failed(error);
}

void writeFile(const fs::path& file, const std::string& bytes, WritingTime& time) {
    bool given = false;
    writeWhole(file, [&](std::string& piece) { return !given && (piece = bytes, given = true); }, time);
}

void writeFile(const fs::path& file, const std::string& bytes) {
    WritingTime unbounded;
    writeFile(file, bytes, unbounded);
}

// sound.wav, rendered a piece at a time as it is written, so that neither the whole recording is
// held nor its rendering outlasts the time the results have.
void writeSound(const HeadlessResult& result, const fs::path& file, WritingTime& time) {
    SpeakerWave wave(kHeadlessVolume);
    for (const Sound& s : result.sounds) wave.add(s);
    const std::size_t count =
        wavSamplesHeld(static_cast<std::size_t>(std::max<int64_t>(0, wave.samples(result.soundSeconds))));
    std::size_t done = 0;
    bool headed = false;
    std::vector<int16_t> samples;
    writeWhole(file, [&](std::string& piece) {
        if (!headed) {
            piece = wavHeader(count);
            headed = true;
            return true;
        }
        if (done == count) return false;
        samples.resize(std::min(kSoundPieceSamples, count - done));
        wave.render(samples.data(), samples.size());
        appendWavSamples(piece, samples.data(), samples.size());
        done += samples.size();
        return true;
    }, time);
}

}  // namespace

void writeScreenText(const ScreenShot& shot, const std::filesystem::path& file) { writeFile(file, lines(shot.rows)); }

void writeScreenPng(const ScreenShot& shot, const std::filesystem::path& file) { writeFile(file, screenPng(shot)); }

void writeResults(const HeadlessResult& result, const std::filesystem::path& dir) {
    WritingTime time(withGrace(result.realDeadline));
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw ResultsError("cannot make the results folder " + dir.string() + ": " + error.message());
    // The small files first, the sound last: when time runs out, it is only the sound that is lost.
    std::vector<std::pair<fs::path, std::function<void(const fs::path&)>>> files;
    auto add = [&](fs::path file, std::function<std::string()> bytes) {
        files.emplace_back(std::move(file), [bytes, &time](const fs::path& f) { writeFile(f, bytes(), time); });
    };
    add(dir / "screen.txt", [&] { return lines(result.screen.rows); });
    add(dir / "screen.png", [&] { return screenPng(result.screen); });
    for (const auto& [name, shot] : result.snaps) {
        add(dir / (name + ".txt"), [&] { return lines(shot.rows); });
        add(dir / (name + ".png"), [&] { return screenPng(shot); });
    }
    add(dir / "printer.txt", [&] { return lines(result.printerLines); });
    add(dir / "events.jsonl", [&] { return lines(result.events); });
    files.emplace_back(dir / "sound.wav", [&](const fs::path& f) { writeSound(result, f, time); });

    // Each file is whole or not there: one that fails takes an older file of its name with it, so
    // that no result of an earlier run stands among this run's.
    std::string failures;
    for (const auto& [file, write] : files) {
        try {
            write(file);
        } catch (const ResultsError& e) {
            ::unlink(file.c_str());
            if (failures.empty()) failures = e.what();
            else if (failures.find(" (and ") == std::string::npos) failures += " (and more)";
        }
    }
    if (!failures.empty()) throw ResultsError(failures);
}
