// The headless backend: a virtual machine with a virtual clock, a scripted keyboard and a captured
// screen, speaker, printer and event log. Runs of the `suite` command and every test go through it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/runner.h"
#include "platform/video/video.h"

class ResultsList;

struct HeadlessOptions {
    std::string script;                        // the keyboard script's text
    std::optional<std::filesystem::path> cwd;  // the program's current folder; default: the process's
    std::string clock;                         // "mm-dd-yyyy hh:mm:ss"; empty: the host's clock
    double maxSeconds = 3600;                  // virtual seconds
    double maxRealSeconds = 600;               // wall-clock seconds, for a program that computes without waiting
    std::optional<std::filesystem::path> settings;  // the settings file to read; none when empty
    std::optional<std::filesystem::path> out;  // where result files go (none written when empty)
    // When given, the run works on a copy of its folders made in this list's results folder before
    // the program starts (working_copy.h), and the folders themselves are only read.
    ResultsList* onCopy = nullptr;
    // A snap keeps the screen's pixels (for a caller that looks at them), or only the PNG that its
    // result file holds, a few kilobytes in place of a whole page (the `suite` command).
    bool snapPixels = true;
    // Also a video of the run (openVideo): each picture as it comes on view and the speaker's
    // sound. writeResults finishes it; a run whose results are not written leaves none.
    std::shared_ptr<VideoWriter> video;
};

// What the screen showed at one moment.
struct ScreenShot {
    std::vector<std::string> rows;  // UTF-8, trailing blanks cut
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;    // palette indexes (none when the PNG alone is kept)
    std::string png;                // the picture as a PNG, when only that is kept
    std::array<Rgb, 16> palette{};
    int mode = 0;
    double seconds = 0;             // virtual time when it was taken
    int pixel(int x, int y) const { return x < 0 || y < 0 || x >= width || y >= height ? -1 : pixels[y * width + x]; }
};

struct ToneRecord {
    double t = 0;
    double hz = 0;
    double seconds = 0;
};

// sound.wav holds at most the first ten minutes of the speaker; the event log lists every tone.
inline constexpr double kMaxSoundSeconds = 600;
// The speaker's loudness in sound.wav, of the full 16-bit range.
inline constexpr double kHeadlessVolume = 0.25;

struct HeadlessResult {
    RunOutcome outcome;
    int exitStatus = 0;                       // as the `suite` command exits: 0, 3 or 4
    ScreenShot screen;                        // at the end
    std::map<std::string, ScreenShot> snaps;  // by `snap` name
    std::vector<ToneRecord> tones;
    std::vector<std::string> printerLines;    // UTF-8
    std::vector<std::string> events;          // the lines of events.jsonl
    // The speaker at 44100 Hz, rendered from the run's sounds the first time it is asked for (most
    // runs only look at the tones).
    const std::vector<int16_t>& samples() const;
    std::vector<Sound> sounds;                // what the speaker played, in order
    double soundSeconds = 0;                  // the recording's length: to the end of the last sound, at most kMaxSoundSeconds
    double seconds = 0;                       // virtual time at the end
    // When the run's real-time limit ends; writing the results is bounded by it too.
    std::chrono::steady_clock::time_point realDeadline = std::chrono::steady_clock::time_point::max();
    std::shared_ptr<VideoWriter> video;       // the options' video, to be finished with the results

private:
    mutable std::optional<std::vector<int16_t>> samples_;
};

// Script errors (a bad step) and an unreadable settings file throw std::invalid_argument before the
// program starts.
HeadlessResult runHeadless(Program program, const HeadlessOptions& options);

// A result file that could not be written: the `suite` command's exit status 5.
struct ResultsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What results.json tells of the run beside its files.
struct RunDescription {
    std::string program;               // the program's name ("suite" for the launcher)
    std::vector<std::string> command;  // the command line, one argument each
};

// The files of one run in its results folder, listed in results.json with the program, the command
// line and the exit status. Whatever writes a result file of the run calls `wrote` with it, and
// `wroteFolder` with a folder it made there whole (the copy a run on a copy works on), which the
// list names with a "/" after its name. The list an earlier run left there names that run's
// files: those this run does not write again are removed when this run's list is written, a
// folder with all it holds, and never a file or folder that no list names (nor one outside the
// results folder).
class ResultsList {
public:
    explicit ResultsList(std::filesystem::path dir, RunDescription run = {});
    const std::filesystem::path& dir() const { return dir_; }
    void wrote(const std::filesystem::path& file);
    void wroteFolder(const std::filesystem::path& folder);
    // Whether the earlier run's list names this entry ("files/" for a folder).
    bool namedEarlier(std::string_view entry) const;
    // Removes a folder the earlier run's list names (entry "files/"), with all it holds; a link in
    // its place is removed, not followed. Returns the failure, if any.
    std::error_code removeEarlierFolder(std::string_view entry) const;
    // How the list names a file: by its name in the folder, else by its whole path.
    std::string nameOf(const std::filesystem::path& file) const;
    // A list that says the run's results are being written: the earlier run's files and this
    // run's, with no exit status yet, so that a run cut short still leaves every file it may
    // have written named.
    void writeUnfinished(const std::vector<std::string>& coming);
    // Removes the earlier run's files that this run did not write, then writes the list whole.
    void finish(int exitStatus);
    const std::vector<std::string>& files() const { return files_; }

private:
    void write(const std::vector<std::string>& files, std::optional<int> exitStatus) const;

    std::filesystem::path dir_;
    RunDescription run_;
    std::vector<std::string> earlier_;  // the files the earlier run's list names
    std::vector<std::string> files_;    // this run's: names in the folder, other paths whole
};

// A JSON string of UTF-8 text, quoted and escaped.
std::string jsonString(std::string_view utf8);
// The files a results.json names; nullopt when it is no such list (then nothing is removed).
std::optional<std::vector<std::string>> listedFiles(std::string_view json);
// How long after the run's real-time limit the results may still take to be written.
inline constexpr double kResultsGraceSeconds = 0.5;
// The exit status of a headless run whose results were written (or not): 5 when one could not
// be, 128 + N after signal N, else the run's own.
int resultsExitStatus(const HeadlessResult& result, bool resultsFailed);
// Writes screen.txt, screen.png, the snaps, printer.txt, events.jsonl and sound.wav into the
// list's folder and finishes the run's video under its own name, each whole or not at all
// (written beside, then renamed), and then results.json. A file that cannot be written, or is not
// done within kResultsGraceSeconds of the run's real-time limit or of a signal that asks the run
// to end, is left out (an older one of its name removed) and the failure thrown as ResultsError
// once the rest and the list are written.
void writeResults(const HeadlessResult& result, ResultsList& list);
void writeResults(const HeadlessResult& result, const std::filesystem::path& dir);
void writeScreenText(const ScreenShot& shot, const std::filesystem::path& file);
void writeScreenPng(const ScreenShot& shot, const std::filesystem::path& file);
// The bytes of that PNG: 4-bit indexes into the sixteen colours, compressed.
std::string screenPng(const ScreenShot& shot);
std::string screenPng(int width, int height, const uint8_t* pixels, const std::array<Rgb, 16>& palette);
