// Writing typed keys down as a keyboard script.
#include "platform/keyboard/script_recorder.h"

#include <cstdio>

#include "platform/keyboard/keyboard.h"
#include "platform/text/cp852.h"

namespace {
// Keys closer together than this are one step: a person cannot type that fast, a paste can.
constexpr double kSameStepSeconds = 0.02;
}  // namespace

void ScriptRecorder::start(std::string header) {
    recording_ = true;
    script_ = "# " + header + "\n";
    text_.clear();
    last_ = 0;
}

void ScriptRecorder::flushText(bool withEnter) {
    if (!text_.empty()) script_ += (withEnter ? "line " : "type ") + text_ + "\n";
    else if (withEnter) script_ += "key enter\n";
    text_.clear();
}

void ScriptRecorder::key(double seconds, std::string_view key) {
    if (!recording_ || key.empty()) return;
    double gap = seconds - last_;
    last_ = seconds;
    if (gap >= kSameStepSeconds) {
        flushText(false);
        char buf[32];
        std::snprintf(buf, sizeof buf, "sleep %.3f\n", gap);
        script_ += buf;
    }
    auto code = static_cast<unsigned char>(key[0]);
    if (key.size() == 1 && code >= 0x20 && code != 0x7F) {
        text_ += cp852::toUtf8(key);
        return;
    }
    if (key == "\r") return flushText(true);
    flushText(false);
    std::string name = scriptKeyName(key);
    if (!name.empty()) {
        script_ += "key " + name + "\n";
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "# a key that no step names (code %d%s) was left out\n", code == 0 && key.size() > 1 ? static_cast<unsigned char>(key[1]) : code, code == 0 && key.size() > 1 ? ", extended" : "");
        script_ += buf;
    }
}

std::string ScriptRecorder::finish() {
    flushText(false);
    recording_ = false;
    std::string script = std::move(script_);
    script_.clear();
    return script;
}
