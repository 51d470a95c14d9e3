// The result files of a headless run: screen text, a PNG of the screen, the speaker's sound, the
// printer's lines, the event log, and the list of them all.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/files/aside.h"
#include "platform/sound/speaker.h"
#include "platform/sound/wav.h"
#include "platform/text/cp852.h"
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

// The list's name in the results folder, never removed as an earlier run's file.
constexpr const char* kListName = "results.json";
// An earlier list larger than this is no list of ours.
constexpr std::uintmax_t kMaxListBytes = 16u << 20;

// A name that stands for a file in the results folder itself: no folder in it, no "." or "..".
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Four hexadecimal digits of a JSON escape; -1 when they are not.
int hexDigits(std::string_view json, std::size_t at) {
    if (at + 4 > json.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        char c = json[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The JSON string that starts at `at` (its opening quote), with `at` moved past it.
std::optional<std::string> readJsonString(std::string_view json, std::size_t& at) {
    if (at >= json.size() || json[at] != '"') return std::nullopt;
    std::string out;
    for (++at; at < json.size(); ++at) {
        char c = json[at];
        if (c == '"') {
            ++at;
            return out;
        }
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++at >= json.size()) return std::nullopt;
        switch (json[at]) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            int code = hexDigits(json, at + 1);
            if (code < 0) return std::nullopt;
            cp852::appendUtf8(out, static_cast<char32_t>(code));
            at += 4;
            break;
        }
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

void skipBlanks(std::string_view json, std::size_t& at) {
    while (at < json.size() && (json[at] == ' ' || json[at] == '\n' || json[at] == '\r' || json[at] == '\t')) ++at;
}

// A list names each file once: `name` joins `names` unless it is there.
void addName(std::vector<std::string>& names, std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

}  // namespace

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    return out + "\"";
}

// The list as the suite writes it: `"files": [` and strings up to `]`.
std::optional<std::vector<std::string>> listedFiles(std::string_view json) {
    const std::string_view key = "\"files\"";
    std::size_t at = json.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    at += key.size();
    skipBlanks(json, at);
    if (at >= json.size() || json[at++] != ':') return std::nullopt;
    skipBlanks(json, at);
    if (at >= json.size() || json[at++] != '[') return std::nullopt;
    std::vector<std::string> files;
    for (;;) {
        skipBlanks(json, at);
        if (at < json.size() && json[at] == ']' && files.empty()) return files;
        std::optional<std::string> file = readJsonString(json, at);
        if (!file) return std::nullopt;
        files.push_back(std::move(*file));
        skipBlanks(json, at);
        if (at >= json.size()) return std::nullopt;
        if (json[at] == ']') return files;
        if (json[at++] != ',') return std::nullopt;
    }
}

ResultsList::ResultsList(std::filesystem::path dir, RunDescription run) : dir_(std::move(dir)), run_(std::move(run)) {
    std::error_code ec;
    const fs::path list = dir_ / kListName;
    if (!fs::is_regular_file(fs::symlink_status(list, ec)) || fs::file_size(list, ec) > kMaxListBytes || ec) return;
    std::ifstream in(list, std::ios::binary);
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (std::optional<std::vector<std::string>> files = listedFiles(json)) earlier_ = std::move(*files);
}

std::string ResultsList::nameOf(const std::filesystem::path& file) const {
    std::error_code ec;
    fs::path whole = fs::absolute(file, ec).lexically_normal();
    fs::path folder = fs::absolute(dir_, ec).lexically_normal();
    return whole.parent_path() == folder ? whole.filename().string() : whole.string();
}

void ResultsList::wrote(const std::filesystem::path& file) { addName(files_, nameOf(file)); }

void ResultsList::wroteFolder(const std::filesystem::path& folder) { addName(files_, nameOf(folder) + "/"); }

bool ResultsList::namedEarlier(std::string_view entry) const {
    return std::find(earlier_.begin(), earlier_.end(), entry) != earlier_.end();
}

std::error_code ResultsList::removeEarlierFolder(std::string_view entry) const {
    std::error_code ec;
    if (!namedEarlier(entry) || entry.empty() || entry.back() != '/') return ec;
    const std::string name(entry.substr(0, entry.size() - 1));
    if (!plainName(name)) return ec;
    const fs::path folder = dir_ / name;
    fs::file_status status = fs::symlink_status(folder, ec);
    if (ec) return ec == std::errc::no_such_file_or_directory ? std::error_code() : ec;
    if (fs::is_symlink(status)) fs::remove(folder, ec);
    else if (fs::is_directory(status)) fs::remove_all(folder, ec);
    return ec;
}

void ResultsList::write(const std::vector<std::string>& files, std::optional<int> exitStatus) const {
    std::string json = "{\n  \"program\": " + jsonString(run_.program) + ",\n  \"command\": [";
    for (std::size_t i = 0; i < run_.command.size(); ++i) json += (i ? ", " : "") + jsonString(run_.command[i]);
    json += "],\n  \"exitStatus\": " + (exitStatus ? std::to_string(*exitStatus) : std::string("null")) +
            ",\n  \"files\": [";
    for (std::size_t i = 0; i < files.size(); ++i) json += (i ? ",\n    " : "\n    ") + jsonString(files[i]);
    json += files.empty() ? "]\n}\n" : "\n  ]\n}\n";
    writeFile(dir_ / kListName, json);
}

void ResultsList::writeUnfinished(const std::vector<std::string>& coming) {
    std::vector<std::string> all = earlier_;
    for (const std::string& name : files_) addName(all, name);
    for (const std::string& name : coming) addName(all, name);
    write(all, std::nullopt);
}

void ResultsList::finish(int exitStatus) {
    for (const std::string& name : earlier_) {
        if (std::find(files_.begin(), files_.end(), name) != files_.end()) continue;
        if (!name.empty() && name.back() == '/') {
            removeEarlierFolder(name);
            continue;
        }
        if (!plainName(name) || name == kListName) continue;
        std::error_code ec;
        const fs::path file = dir_ / name;
        if (fs::is_directory(fs::symlink_status(file, ec))) continue;
        fs::remove(file, ec);
    }
    write(files_, exitStatus);
}

int resultsExitStatus(const HeadlessResult& result, bool resultsFailed) {
    if (terminationSignal()) return 128 + terminationSignal();
    return resultsFailed ? 5 : result.exitStatus;
}

void writeScreenText(const ScreenShot& shot, const std::filesystem::path& file) { writeFile(file, lines(shot.rows)); }

void writeScreenPng(const ScreenShot& shot, const std::filesystem::path& file) { writeFile(file, screenPng(shot)); }

void writeResults(const HeadlessResult& result, ResultsList& list) {
    const fs::path& dir = list.dir();
    WritingTime time(withGrace(result.realDeadline));
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error && fs::exists(fs::symlink_status(dir)) && !fs::is_directory(dir))
        throw ResultsError("the results folder " + dir.string() + " is a file, not a folder");
    if (error) throw ResultsError("cannot make the results folder " + dir.string() + ": " + error.message());
    // The small files first, the sound last: when time runs out, it is only the sound that is lost.
    std::vector<std::pair<fs::path, std::function<void(const fs::path&)>>> files;
    auto add = [&](fs::path file, std::function<std::string()> bytes) {
        files.emplace_back(std::move(file), [bytes, &time](const fs::path& f) { writeFile(f, bytes(), time); });
    };
    add(dir / "screen.txt", [&] { return lines(result.screen.rows); });
    add(dir / "screen.png", [&] { return screenPng(result.screen); });
    for (const auto& snap : result.snaps) {
        const ScreenShot& shot = snap.second;
        add(dir / (snap.first + ".txt"), [&shot] { return lines(shot.rows); });
        add(dir / (snap.first + ".png"), [&shot] { return screenPng(shot); });
    }
    add(dir / "printer.txt", [&] { return lines(result.printerLines); });
    add(dir / "events.jsonl", [&] { return lines(result.events); });
    files.emplace_back(dir / "sound.wav", [&](const fs::path& f) { writeSound(result, f, time); });
    // The video was encoded as the run went: what is left is its end, and putting it in place.
    if (result.video)
        files.emplace_back(result.video->file(), [&](const fs::path& f) {
            try {
                result.video->finish(result.seconds, [&] { time.check(f); });
            } catch (const VideoError& e) {
                throw ResultsError(e.what());
            }
        });

    // Until this run's list stands, the one there names every file of the earlier run and of this.
    std::string failures;
    auto failed = [&failures](const std::string& why) {
        if (failures.empty()) failures = why;
        else if (failures.find(" (and ") == std::string::npos) failures += " (and more)";
    };
    std::vector<std::string> coming;
    for (const auto& file : files) coming.push_back(list.nameOf(file.first));
    try {
        list.writeUnfinished(coming);
    } catch (const ResultsError& e) {
        failed(e.what());
    }

    // Each file is whole or not there: one that fails takes an older file of its name with it, so
    // that no result of an earlier run stands among this run's.
    for (const auto& [file, write] : files) {
        try {
            write(file);
            list.wrote(file);
        } catch (const ResultsError& e) {
            ::unlink(file.c_str());
            failed(e.what());
        }
    }
    try {
        list.finish(resultsExitStatus(result, !failures.empty()));
    } catch (const ResultsError& e) {
        failed(e.what());
    }
    if (!failures.empty()) throw ResultsError(failures);
}

void writeResults(const HeadlessResult& result, const std::filesystem::path& dir) {
    ResultsList list(dir);
    writeResults(result, list);
}
