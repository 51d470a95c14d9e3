// Keys typed by a person, written down as a keyboard script of the headless machine: `type` and
// `line` steps for text, `key` steps for the other keys, and `sleep` steps at the pace they came,
// so that a run made in the window can be replayed with `suite NAME --headless --script FILE`.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

// What a replay of a recorded run needs besides its keys: the program, the clock at its start, the
// folder it worked in, and the settings file it read (which holds its drives and its printer).
struct RecordedRun {
    std::string program;
    std::string clock;                   // "mm-dd-yyyy hh:mm:ss"
    std::filesystem::path folder;        // absolute
    std::filesystem::path settings;      // empty when it read none
    std::map<char, std::string> drives;  // the drive letters the settings gave folders
};

// A word as a POSIX shell reads it back unchanged: in single quotes, a quote as '\''.
std::string shellQuoted(std::string_view word);
// The script's first lines: the run and the command that replays it, from any folder, on a copy of
// the folders it worked in (`--on-copy`).
std::string replayHeader(const RecordedRun& run, const std::filesystem::path& script);
// What a recording's leading comments say of its run: the program of its replay command
// ("replay: suite NAME") and the clock of its --clock, each "" where they say none.
RecordedRun recordedRun(std::string_view script);

class ScriptRecorder {
public:
    // Starts a recording. Times are seconds since the program started, so the first sleep lines
    // the replay up with the start.
    void start();
    bool recording() const { return recording_; }
    // A key as the key buffer holds it, and whether a read's field waited for it: characters typed
    // into one field are one `type` or `line` step, since nothing but the field sees their pace.
    void key(double seconds, std::string_view key, bool intoField = false);
    std::string finish();  // the script's steps; the recording stops
    std::string script() const;  // the steps so far; the recording goes on

private:
    void sleepTo(double seconds);
    void flushText();
    void writeText(const std::string& text, bool withEnter);

    bool recording_ = false;
    std::string script_;
    std::string text_;          // printable keys not yet written, UTF-8
    bool textIntoField_ = false;
    double textAt_ = 0;         // when the last of them came
    double written_ = 0;        // the time the steps written so far reach in a replay
};
