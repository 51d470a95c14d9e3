// Writing typed keys down as a keyboard script.
#include "platform/keyboard/script_recorder.h"

#include <algorithm>
#include <cstdio>

#include "platform/keyboard/keyboard.h"
#include "platform/text/cp852.h"

namespace {
// Keys closer together than this are one step: a person cannot type that fast, a paste can.
constexpr double kSameStepSeconds = 0.02;
}  // namespace

std::string shellQuoted(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string replayHeader(const RecordedRun& run, const std::filesystem::path& script) {
    std::string header = "# " + run.program + ", recorded from its start at " + run.clock + " in " + run.folder.string();
    header += run.settings.empty() ? std::string(" with no settings file") : ", settings " + run.settings.string();
    header += "; replay: suite " + run.program + " --headless --on-copy --clock \"" + run.clock + "\" --cwd " +
              shellQuoted(run.folder.string());
    if (!run.settings.empty()) header += " --settings " + shellQuoted(run.settings.string());
    header += " --script " + shellQuoted(script.string()) + "\n";
    if (!run.drives.empty()) {
        header += "# drives:";
        for (const auto& [letter, folder] : run.drives) header += std::string(" ") + letter + ": " + folder;
        header += "\n";
    }
    header += "# the replay works on a copy of these folders and of the printer file in its results folder "
              "(files/ in out/" + run.program + ", or in the folder of an --out added): it writes none of the "
              "originals and starts no printer command\n";
    return header;
}

void ScriptRecorder::start() {
    recording_ = true;
    script_.clear();
    text_.clear();
    written_ = 0;
}

// A sleep to the moment of the next step, unless it follows the last one at once.
void ScriptRecorder::sleepTo(double seconds) {
    double gap = seconds - written_;
    if (gap < kSameStepSeconds) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "sleep %.3f\n", gap);
    script_ += buf;
    written_ = seconds;
}

// A text as steps: `type` or `line`, with a blank at its end as `key space`, which no editor strips.
void ScriptRecorder::writeText(const std::string& text, bool withEnter) {
    std::size_t kept = text.find_last_not_of(' ');
    kept = kept == std::string::npos ? 0 : kept + 1;
    const bool trailing = kept < text.size();
    if (kept > 0) script_ += (withEnter && !trailing ? "line " : "type ") + text.substr(0, kept) + "\n";
    for (std::size_t i = kept; i < text.size(); ++i) script_ += "key space\n";
    if (withEnter && (trailing || kept == 0)) script_ += "key enter\n";
}

void ScriptRecorder::flushText() {
    if (text_.empty()) return;
    sleepTo(textAt_);
    writeText(text_, false);
    text_.clear();
}

void ScriptRecorder::key(double seconds, std::string_view key, bool intoField) {
    if (!recording_ || key.empty()) return;
    auto code = static_cast<unsigned char>(key[0]);
    if (key.size() == 1 && code >= 0x20 && code != 0x7F) {
        // Characters join the text before them when both go into a field, or when they come at
        // once (a paste); otherwise each is a step at its own moment.
        bool joins = !text_.empty() && ((intoField && textIntoField_) || seconds - textAt_ < kSameStepSeconds);
        if (!joins) flushText();
        text_ += cp852::toUtf8(key);
        textIntoField_ = intoField;
        textAt_ = seconds;
        return;
    }
    // Enter ends the text of a field as a `line` at Enter's moment.
    if (key == "\r" && !text_.empty() && (textIntoField_ || seconds - textAt_ < kSameStepSeconds)) {
        sleepTo(seconds);
        writeText(text_, true);
        text_.clear();
        return;
    }
    flushText();
    sleepTo(seconds);
    std::string name = scriptKeyName(key);
    if (!name.empty()) {
        script_ += "key " + name + "\n";
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "# a key that no step names (code %d%s) was left out\n", code == 0 && key.size() > 1 ? static_cast<unsigned char>(key[1]) : code, code == 0 && key.size() > 1 ? ", extended" : "");
        script_ += buf;
    }
}

// What finishing now would give, the recording itself going on.
std::string ScriptRecorder::script() const {
    ScriptRecorder now = *this;
    return now.finish();
}

std::string ScriptRecorder::finish() {
    flushText();
    recording_ = false;
    std::string script = std::move(script_);
    script_.clear();
    return script;
}

RecordedRun recordedRun(std::string_view script) {
    RecordedRun run;
    constexpr std::string_view kReplay = "replay: suite ", kClock = "--clock \"";
    for (std::size_t at = 0; at < script.size();) {
        std::size_t end = std::min(script.find('\n', at), script.size());
        std::string_view line = script.substr(at, end - at);
        at = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        if (line[0] != '#') break;  // the comments before the first step
        std::size_t replay = line.find(kReplay);
        if (replay == std::string_view::npos) continue;
        std::string_view command = line.substr(replay + kReplay.size());
        std::string_view name = command.substr(0, command.find_first_of(" \t\r"));
        if (!name.empty() && name[0] != '-') run.program = std::string(name);
        if (std::size_t clock = command.find(kClock); clock != std::string_view::npos) {
            std::string_view rest = command.substr(clock + kClock.size());
            run.clock = std::string(rest.substr(0, rest.find('"')));
        }
        break;
    }
    return run;
}
