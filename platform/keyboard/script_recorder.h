// Keys typed by a person, written down as a keyboard script of the headless machine: `type` and
// `line` steps for text, `key` steps for the other keys, and `sleep` steps at the pace they came,
// so that a run made in the window can be replayed with `suite NAME --headless --script FILE`.
#pragma once

#include <string>
#include <string_view>

class ScriptRecorder {
public:
    // Starts a recording; `header` becomes its first comment line. Times are seconds since the
    // program started, so the first sleep lines the replay up with the start of the run.
    void start(std::string header);
    bool recording() const { return recording_; }
    void key(double seconds, std::string_view key);  // a key as the key buffer holds it
    std::string finish();                            // the script; the recording stops

private:
    void flushText(bool withEnter);

    bool recording_ = false;
    std::string script_;
    std::string text_;      // printable keys not yet written, UTF-8
    double last_ = 0;       // when the last key came
};
