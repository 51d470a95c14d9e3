// The headless machine: a virtual clock that jumps instead of sleeping, a keyboard driven by a
// script, and a record of everything the program showed, played and printed.
#include "platform/backends/headless/headless.h"
#include "platform/backends/headless/working_copy.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ctime>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "platform/backends/headless/script.h"
#include "platform/machine.h"
#include "platform/printer/printer.h"
#include "platform/settings.h"
#include "platform/sound/speaker.h"
#include "platform/termination.h"

namespace {

constexpr double kPollSeconds = 0.01;       // virtual time that passes at a poll that finds no key
constexpr double kIdleStopSeconds = 10.0;   // a program waiting this long after the script is stopped
constexpr double kRefreshHz = kVideoRefreshHz;  // the display's, and so the video's
constexpr double kDisplayFrameSeconds = 1.0 / kRefreshHz;  // one refresh of the display a whole frame waits for
constexpr double kFrameSlack = 1e-6;        // of a frame: a time this close to a refresh counts as on it
constexpr double kSettleSeconds = 60.0;     // how long a step waits for the program to read the keys typed
constexpr double kForever = std::numeric_limits<double>::infinity();
constexpr uint64_t kRealCheckEvery = 256;
constexpr double kLongestRealSeconds = 1e9;  // a longer limit is as good as none, and still a clock time

using Step = ScriptStep;

// A message quotes at most this much of a script's text.
constexpr std::size_t kQuotedBytes = 60;

// The start of a text for a message, cut at a whole UTF-8 character and marked when cut.
std::string startOf(std::string_view text) {
    if (text.size() <= kQuotedBytes) return std::string(text);
    std::size_t cut = kQuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

// A key by its name, in any case ("Enter", "ENTER", "F10").
std::string keyByName(const std::string& given) {
    if (std::optional<std::string> key = keyNamed(given)) return *key;
    std::string valid;
    for (const std::string& k : scriptKeyNames()) valid += (valid.empty() ? "" : ", ") + k;
    throw std::invalid_argument("unknown key name: " + startOf(given) + " (the keys are " + valid + ")");
}

}  // namespace

std::string stepPlace(const ScriptStep& step) {
    if (step.kind == Step::end) return "the end of the script";
    return "script line " + std::to_string(step.number) + ": " + step.name;
}

std::vector<ScriptStep> parseScript(const std::string& text) {
    if (text.size() > kMaxScriptBytes) throw std::invalid_argument("the script is larger than 16 MiB");
    std::vector<Step> steps;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        auto blank = line.find(' ');
        std::string word = line.substr(0, blank);
        std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        auto bad = [&](const std::string& why) {
            return std::invalid_argument("script line " + std::to_string(number) + ": " + why);
        };
        if (steps.size() == kMaxScriptSteps) throw bad("more than " + std::to_string(kMaxScriptSteps) + " steps");
        // A step's text is quoted in messages, so that a blank at its end can be seen.
        bool quoted = word == "type" || word == "line" || word == "wait";
        std::string name = word + (rest.empty() ? "" : quoted ? " \"" + startOf(rest) + "\"" : " " + startOf(rest));
        Step step{Step::keys, number, std::move(name), {}, {}, 0};
        if (word == "type" || word == "line") {
            // An editor may strip the blank of `type ` at a line's end: a space is `key space`.
            if (word == "type" && rest.empty()) throw bad("type needs a text (a space is key space)");
            step.text = cp852::fromUtf8(rest);
            if (word == "line") step.key = "\r";
        } else if (word == "key") {
            try {
                step.key = keyByName(rest);
            } catch (const std::invalid_argument& e) {
                throw bad(e.what());
            }
        } else if (word == "wait") {
            if (rest.empty()) throw bad("wait needs a text");
            step.kind = Step::wait;
            step.text = rest;
        } else if (word == "sleep") {
            char* end = nullptr;
            step.seconds = std::strtod(rest.c_str(), &end);
            if (rest.empty() || *end != '\0' || !std::isfinite(step.seconds) || step.seconds < 0)
                throw bad("sleep needs a number of seconds");
            step.kind = Step::sleep;
        } else if (word == "snap") {
            if (rest.empty() || rest.find('/') != std::string::npos || rest.find("..") != std::string::npos)
                throw bad("snap needs a plain name");
            step.kind = Step::snap;
            step.text = rest;
        } else if (word == "clock") {
            try {
                step.seconds = parseClock(rest);
            } catch (const std::invalid_argument&) {
                throw bad("clock needs \"mm-dd-yyyy hh:mm:ss\": " + startOf(rest));
            }
            step.kind = Step::clock;
        } else {
            throw bad("unknown step: " + startOf(word));
        }
        steps.push_back(std::move(step));
    }
    // The end of the script is a step of its own: like a snap, it waits for the settled screen.
    steps.push_back(Step{Step::end, 0, "the end of the script", {}, {}, 0});
    return steps;
}

// "mm-dd-yyyy hh:mm:ss" as seconds since 1970, the fields taken as they stand.
double parseClock(const std::string& text) {
    int mo, d, y, h, mi, s;
    char tail;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &mo, &d, &y, &h, &mi, &s, &tail) != 6 || mo < 1 ||
        mo > 12 || d < 1 || d > 31 || y < 1980 || y > 2099 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
        s > 59)
        throw std::invalid_argument("bad --clock, expected \"mm-dd-yyyy hh:mm:ss\": " + text);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return static_cast<double>(timegm(&tm));
}

namespace {

std::string decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::string rowText(const std::string& cp852Row) {
    std::string row = cp852::toUtf8(cp852Row);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

// Every printer line is recorded; a printer that the settings name gets the lines too.
class HeadlessPrinter : public PrinterOutput {
public:
    HeadlessPrinter(HeadlessResult& result, Backend& backend, std::shared_ptr<PrinterOutput> also)
        : result_(result), backend_(backend), also_(std::move(also)) {}
    void line(std::string_view cp852) override {
        if (also_) also_->line(cp852);
        std::string text = cp852::toUtf8(cp852);
        result_.printerLines.push_back(text);
        result_.events.push_back("{\"t\":" + decimal(backend_.now()) + ",\"ev\":\"printer\",\"text\":" +
                                 jsonString(text) + "}");
    }

    void finish() override {
        if (also_) also_->finish();
    }

    void check() override {
        if (also_) also_->check();
    }

private:
    HeadlessResult& result_;
    Backend& backend_;
    std::shared_ptr<PrinterOutput> also_;
};

class HeadlessBackend : public Backend {
public:
    HeadlessBackend(std::vector<Step> steps, HeadlessResult& result, double clockStart, double maxSeconds,
                    double maxRealSeconds, std::chrono::steady_clock::time_point realDeadline, bool snapPixels,
                    VideoWriter* video)
        : steps_(std::move(steps)), result_(result), clockStart_(clockStart), maxSeconds_(maxSeconds),
          maxRealSeconds_(maxRealSeconds), snapPixels_(snapPixels), realDeadline_(realDeadline), video_(video) {}

    double now() override { return now_; }
    double wallClock() override { return clockStart_ + now_; }

    // Every print job's lines are recorded, and go to the printer the settings name too, which
    // `settingsPrinter` makes (none when it gives none), whichever program prints them.
    void printWith(std::function<std::shared_ptr<PrinterOutput>()> settingsPrinter) {
        settingsPrinter_ = std::move(settingsPrinter);
    }
    std::shared_ptr<PrinterOutput> printer() override {
        return std::make_shared<HeadlessPrinter>(result_, *this, settingsPrinter_ ? settingsPrinter_() : nullptr);
    }

    // A look at the keys: with none there, the program is about to ask for one it does not have.
    void pump() override { look(machine_->keys.empty()); }

    void checkStop() override {
        stopIfTerminated();
        if (std::chrono::steady_clock::now() >= realDeadline_)
            stop("stopped after " + decimal(maxRealSeconds_) + " real seconds", true);
    }

    void waitUntil(double deadline, bool wakeOnKey) override {
        for (;;) {
            // Waiting for a key with none there, or sleeping: a moment when the screen is settled.
            look(wakeOnKey ? machine_->keys.empty() : now_ < deadline);
            if (wakeOnKey && !machine_->keys.empty()) return;
            if (now_ >= deadline) return;
            double next = deadline;
            if (holding_) next = std::min(next, holdUntil_);
            if (settling_) next = std::min(next, settleUntil_);
            if (wakeOnKey && scriptDone()) {
                if (idleSince_ < 0) idleSince_ = now_;
                double stopAt = idleSince_ + kIdleStopSeconds;
                if (now_ >= stopAt) throw ProgramStopped{"waited for a key after the script ran out", false};
                next = std::min(next, stopAt);
            }
            if (next == kForever) throw ProgramStopped{"waited for ever", false};
            advance(std::max(next, now_));
        }
    }

    void idle() override {
        look(true);
        if (scriptDone()) {
            if (idleSince_ < 0) idleSince_ = now_;
            if (now_ - idleSince_ >= kIdleStopSeconds)
                throw ProgramStopped{"waited for a key after the script ran out", false};
        }
        advance(now_ + kPollSeconds);
    }

    // A whole new frame on view stays there until the next display refresh of virtual time, as in
    // a window, so a page-flipping animation takes virtual time and a script can snap any frame.
    // A program that flips pages until a key comes waits for that key: once the script has run
    // out, it is stopped like any other.
    void screenChanged(bool urgent) override {
        checkRealTime();
        if (!urgent) return;
        double refresh = (std::floor(now_ / kDisplayFrameSeconds + kFrameSlack) + 1) * kDisplayFrameSeconds;
        waitUntil(refresh, false);
        if (scriptDone()) {
            if (idleSince_ < 0) idleSince_ = now_;
            if (now_ - idleSince_ >= kIdleStopSeconds)
                throw ProgramStopped{"waited for a key after the script ran out", false};
        }
    }

    void sound(const Sound& s) override {
        sounds_.push_back(s);
        if (video_) video_->sound(s);
        result_.tones.push_back({s.start, s.hz, s.seconds});
        result_.events.push_back("{\"t\":" + decimal(s.start) + ",\"ev\":\"tone\",\"hz\":" + decimal(s.hz) +
                                 ",\"seconds\":" + decimal(s.seconds) + "}");
    }

    void record(const Event& e) override {
        std::string head = "{\"t\":" + decimal(now_) + ",\"ev\":";
        switch (e.kind) {
        case Event::mode: result_.events.push_back(head + "\"mode\",\"mode\":" + std::to_string(e.number) + "}"); break;
        case Event::open:
            result_.events.push_back(head + "\"open\",\"file\":" + jsonString(e.text) + ",\"as\":" + jsonString(e.as) + "}");
            break;
        case Event::close: result_.events.push_back(head + "\"close\",\"file\":" + jsonString(e.text) + "}"); break;
        case Event::shell: result_.events.push_back(head + "\"shell\",\"cmd\":" + jsonString(e.text) + "}"); break;
        case Event::printer: result_.events.push_back(head + "\"printer\",\"text\":" + jsonString(e.text) + "}"); break;
        }
    }

    bool scriptDone() const { return next_ >= steps_.size(); }

    // The program has ended: the steps left that need no program (a snap, a sleep, a clock, a wait
    // whose text the last screen shows) are taken on its last screen. A step that needs it (keys,
    // a wait for a text not shown) stays pending, and the run fails naming it.
    void finishScript(RunOutcome& outcome) {
        ended_ = true;
        try {
            runScript();
        } catch (const ProgramStopped& stop) {
            outcome.message = stop.reason;
            outcome.scriptFailed = true;
            return;
        }
        if (!stepsLeft()) return;
        outcome.message = "the program ended with " + pending();
        outcome.scriptFailed = true;
    }
    std::chrono::steady_clock::time_point realDeadline() const { return realDeadline_; }
    const std::vector<Sound>& sounds() const { return sounds_; }

    ScreenShot shoot(bool keepPixels = true) {
        Screen& screen = machine_->screen;
        ScreenShot shot;
        for (const std::string& row : screen.textRows()) shot.rows.push_back(rowText(row));
        Frame f = screen.frame();
        shot.width = f.width;
        shot.height = f.height;
        if (keepPixels) shot.pixels.assign(f.pixels, f.pixels + static_cast<std::size_t>(f.width) * f.height);
        else shot.png = screenPng(f.width, f.height, f.pixels, f.palette);
        shot.palette = f.palette;
        shot.mode = f.mode;
        shot.seconds = now_;
        return shot;
    }

    // The screen as the run ends is the video's last picture: a change that would come on view
    // only as the video ends takes the video's last refresh.
    void endVideo() {
        if (!video_) return;
        noteShownChange();
        if (videoRefresh_ < 0) return;
        int64_t last = std::max<int64_t>(0, std::llround(now_ * kRefreshHz) - 1);
        video_->soundsFrom(now_);
        video_->picture(machine_->screen.frame(), static_cast<double>(std::min(videoRefresh_, last)) / kRefreshHz);
    }

private:
    void advance(double t) {
        if (video_) showOnVideo(std::min(t, maxSeconds_));
        if (t > maxSeconds_) {
            now_ = maxSeconds_;
            stop("stopped after " + decimal(maxSeconds_) + " virtual seconds", false);
        }
        now_ = t;
    }

    // A change to what the screen shows comes on view at the next display refresh (or at the
    // present one, when it is made on it) and shows there what the screen shows at that refresh.
    void noteShownChange() {
        uint64_t shown = machine_->screen.shownGeneration;
        if (shown == videoShown_) return;
        videoShown_ = shown;
        if (videoRefresh_ < 0) videoRefresh_ = static_cast<int64_t>(std::ceil(now_ * kRefreshHz - kFrameSlack));
    }

    // Time is about to go on from now to `t`: a picture whose refresh that passes is final, and
    // every sound still to come starts at `t` or later.
    void showOnVideo(double t) {
        noteShownChange();
        video_->soundsFrom(t);
        if (videoRefresh_ < 0 || t * kRefreshHz <= static_cast<double>(videoRefresh_) + kFrameSlack) return;
        video_->picture(machine_->screen.frame(), static_cast<double>(videoRefresh_) / kRefreshHz);
        videoRefresh_ = -1;
    }

    // A run stopped from outside fails when the script still had steps to run.
    [[noreturn]] void stop(std::string reason, bool failure) {
        if (stepsLeft()) {
            reason += " with " + pending();
            failure = true;
        }
        throw ProgramStopped{std::move(reason), failure};
    }

    // "the keys of script line 4 still unread: key space": the first step whose keys the program
    // has not read (those unread are the last ones typed).
    std::string unreadKeys() const {
        const uint64_t firstUnread = typed_ - machine_->keys.size();
        for (std::size_t i = 0; i < next_; ++i)
            if (steps_[i].kind == Step::keys && steps_[i].typedThrough > firstUnread)
                return "the keys of script line " + std::to_string(steps_[i].number) + " still unread: " + steps_[i].name;
        return "keys the script typed still unread";
    }

    // Whether the script has a step left to run: its end counts once every key it typed is read.
    bool stepsLeft() const {
        return !scriptDone() && !(steps_[next_].kind == Step::end && machine_->keys.empty());
    }

    // "script line 7 not run: key space": the first step the script did not finish.
    std::string pending() const {
        const Step& step = steps_[next_];
        if (!machine_->keys.empty() && (step.kind == Step::end || settling_ || (ended_ && step.kind != Step::keys)))
            return unreadKeys();
        return "script line " + std::to_string(step.number) + (holding_ || settling_ ? " not done: " : " not run: ") +
               step.name;
    }

    // Whether a step that acts on the settled screen may act now: no key the script typed is
    // unread, or the program has read them all and then asked for a key it does not have, slept
    // or ended. It waits for that at most kSettleSeconds, then the run fails naming the step.
    bool settled(const Step& step) {
        if (!settling_ && machine_->keys.empty()) return true;
        if (machine_->keys.empty() && (asking_ || ended_)) {
            settling_ = false;
            return true;
        }
        // A program that ended with keys unread never reads them.
        if (ended_) return false;
        if (!settling_) {
            settling_ = true;
            settleUntil_ = now_ + kSettleSeconds;
            return false;
        }
        if (now_ >= settleUntil_)
            throw ProgramStopped{stepPlace(step) + ": the keys typed before it still unread after " + decimal(kSettleSeconds) +
                                     " s",
                                 true};
        return false;
    }

    // Every time the program looks at its keys (a poll, a wait, an idle poll): the limits, the keys
    // it has read, and the script run as far as it goes. `asking` says whether the program asks now
    // for a key it does not have, or sleeps, which is when a step may take the settled screen.
    void look(bool asking) {
        checkRealTime();
        noteKeyReads();
        asking_ = asking;
        runScript();
    }

    // As checkStop, with the wall clock read only every kRealCheckEvery calls: cheap enough for
    // every screen change.
    void checkRealTime() {
        if (++realChecks_ % kRealCheckEvery != 0) return stopIfTerminated();
        checkStop();
    }

    void noteKeyReads() {
        if (machine_->keys.popped != popped_) {
            popped_ = machine_->keys.popped;
            idleSince_ = -1;
        }
    }

    // Whether the pending `wait` finds its text. A wait looks at every row when it starts and
    // after that only at the rows whose text has changed since it last looked.
    bool screenShows(const std::string& text, bool starting) {
        Screen& screen = machine_->screen;
        if (starting) std::fill(rowsToSearch_.begin(), rowsToSearch_.end(), true);
        if (screen.generation != checkedGeneration_) {
            checkedGeneration_ = screen.generation;
            const std::vector<std::string>& rows = screen.textRows();
            const std::vector<uint64_t>& versions = screen.rowVersions();
            checkedRows_.resize(rows.size());
            checkedVersions_.resize(rows.size(), 0);
            rowsToSearch_.resize(rows.size(), true);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                if (checkedVersions_[r] == versions[r]) continue;
                checkedVersions_[r] = versions[r];
                checkedRows_[r] = rowText(rows[r]);
                rowsToSearch_[r] = true;
            }
        }
        bool found = false;
        for (std::size_t r = 0; r < checkedRows_.size() && !found; ++r) {
            if (!rowsToSearch_[r]) continue;
            rowsToSearch_[r] = false;
            found = checkedRows_[r].find(text) != std::string::npos;
        }
        return found;
    }

    // Runs the script's steps as far as they can go at the present virtual time; once the program
    // has ended, only those that need no program.
    void runScript() {
        while (next_ < steps_.size()) {
            Step& step = steps_[next_];
            switch (step.kind) {
            case Step::keys:
                if (ended_) return;
                machine_->keys.pushText(step.text);
                if (!step.key.empty()) machine_->keys.push(step.key);
                typed_ += step.text.size() + (step.key.empty() ? 0 : 1);
                step.typedThrough = typed_;
                step.text = std::string();
                break;
            case Step::snap:
                if (!settled(step)) return;
                result_.snaps[step.text] = shoot(snapPixels_);
                break;
            // The clock is set as a user sets it: the time of day jumps, virtual time runs on.
            case Step::clock:
                clockStart_ = step.seconds - now_;
                break;
            case Step::sleep:
                if (ended_) break;
                if (!holding_) {
                    holding_ = true;
                    holdUntil_ = now_ + step.seconds;
                }
                if (now_ < holdUntil_) return;
                break;
            // After the program's end a wait looks once, at the last screen.
            case Step::wait: {
                bool starting = !holding_ || ended_;
                if (!holding_) {
                    if (!settled(step)) return;
                    holding_ = true;
                    holdUntil_ = now_ + kWaitStepSeconds;
                }
                if (!screenShows(step.text, starting)) {
                    if (ended_) return;
                    if (now_ >= holdUntil_)
                        throw ProgramStopped{stepPlace(step) + ": not on the screen within " + decimal(kWaitStepSeconds) + " s",
                                             true};
                    return;
                }
                break;
            }
            case Step::end:
                if (!settled(step)) return;
                break;
            }
            holding_ = false;
            ++next_;
            idleSince_ = -1;
        }
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool holding_ = false;   // a sleep or a wait holds the script until holdUntil_
    double holdUntil_ = 0;
    bool settling_ = false;  // a step waits for the settled screen until settleUntil_
    double settleUntil_ = 0;
    bool asking_ = false;    // the program waits for a key it does not have, or sleeps
    bool ended_ = false;     // the program has ended
    uint64_t typed_ = 0;     // keys the script has typed
    HeadlessResult& result_;
    double clockStart_;
    double maxSeconds_;
    double maxRealSeconds_;
    bool snapPixels_;
    std::chrono::steady_clock::time_point realDeadline_;
    uint64_t realChecks_ = 0;
    double now_ = 0;
    double idleSince_ = -1;
    uint64_t popped_ = 0;
    uint64_t checkedGeneration_ = ~0ull;
    std::vector<std::string> checkedRows_;   // the screen's rows in UTF-8, as last looked at
    std::vector<uint64_t> checkedVersions_;  // and their versions then
    std::vector<bool> rowsToSearch_;         // rows the pending wait has not looked at since they changed
    std::vector<Sound> sounds_;
    VideoWriter* video_;
    std::function<std::shared_ptr<PrinterOutput>()> settingsPrinter_;
    uint64_t videoShown_ = ~0ull;  // what the screen showed when the video last looked
    int64_t videoRefresh_ = -1;    // the refresh at which a change not yet in the video comes on view
};

}  // namespace

const std::vector<int16_t>& HeadlessResult::samples() const {
    if (!samples_) samples_ = renderSpeaker(sounds, soundSeconds, kHeadlessVolume);
    return *samples_;
}

HeadlessResult runHeadless(Program program, const HeadlessOptions& options) {
    std::vector<Step> steps = parseScript(options.script);
    double clockStart;
    if (options.clock.empty()) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        clockStart = static_cast<double>(now + local.tm_gmtoff);
    } else {
        clockStart = parseClock(options.clock);
    }
    if (!(options.maxSeconds > 0)) throw std::invalid_argument("--max-seconds must be positive");
    if (!(options.maxRealSeconds > 0)) throw std::invalid_argument("--max-real-seconds must be positive");
    // A headless run reads only the settings it is given, so that a user's own settings never
    // reach into a test.
    Settings settings;
    if (options.settings) settings = Settings::read(*options.settings);
    // The time limit counts from here: a copy to work on is made within it.
    const auto realDeadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(std::min(options.maxRealSeconds, kLongestRealSeconds)));
    std::optional<WorkingCopy> copy;
    if (options.onCopy) {
        std::error_code ec;
        copy = makeWorkingCopy(settings, options.cwd.value_or(std::filesystem::current_path(ec)), *options.onCopy,
                               realDeadline);
        for (const std::string& note : copy->notes) std::fprintf(stderr, "suite: %s\n", note.c_str());
    }

    HeadlessResult result;
    HeadlessBackend backend(std::move(steps), result, clockStart, options.maxSeconds, options.maxRealSeconds,
                            realDeadline, options.snapPixels, options.video.get());
    Console console(backend);
    Machine& machine = console.machine();
    if (options.cwd) machine.disks.current = *options.cwd;
    // On a copy, the printer that the settings name is its file in the copy, or none for a command.
    if (copy && copy->printer) settings.set("printer", *copy->printer);
    if (copy && !copy->printer) settings.remove("printer");
    machine.applySettings(settings);
    if (copy) {
        machine.disks.current = copy->current;
        machine.disks.drives = copy->drives;
    }
    backend.printWith([&console, &backend, &machine]() -> std::shared_ptr<PrinterOutput> {
        if (!machine.settings.get("printer")) return nullptr;
        return makePrinter(
            machine.settings, machine.disks.current,
            [&console] { return "=== Print job " + console.dateText() + " " + console.timeText() + " ==="; },
            [&backend] { backend.checkStop(); });
    });
    machine.printer = backend.printer();
    result.events.push_back("{\"t\":0,\"ev\":\"mode\",\"mode\":0}");

    result.outcome = runProgram(console, program);
    if (result.outcome.how == RunOutcome::ended) backend.finishScript(result.outcome);
    result.seconds = backend.now();
    result.screen = backend.shoot();
    backend.endVideo();
    result.video = options.video;
    // The recording ends with the last sound: silence between sounds is kept, the silence after
    // the last one is not (a long idle run would otherwise record an hour of nothing).
    double soundEnd = 0;
    for (const Sound& s : backend.sounds()) soundEnd = std::max(soundEnd, s.start + s.seconds);
    result.sounds = backend.sounds();
    result.soundSeconds = std::min({result.seconds, soundEnd, kMaxSoundSeconds});
    result.realDeadline = backend.realDeadline();
    static const char* kHow[] = {"ended", "stopped", "error"};
    result.events.push_back("{\"t\":" + decimal(result.seconds) + ",\"ev\":\"end\",\"how\":\"" +
                            kHow[result.outcome.how] + "\",\"message\":" + jsonString(result.outcome.message) + "}");
    result.exitStatus = result.outcome.how == RunOutcome::error ? 4 : result.outcome.scriptFailed ? 3 : 0;
    // A run ended by a signal exits as a window ended by it does.
    if (result.outcome.how == RunOutcome::stopped && terminationSignal()) result.exitStatus = 128 + terminationSignal();
    return result;
}
