// The page's runs: every program's run written down as a keyboard script from its start (for the
// page's link, and as a file at the record key), the page's own keys that end or restart a run,
// and the replay of a recording, a file or a link, on a drive of its own and on its own clock.
#include <emscripten.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "platform/backends/web/web_backend.h"
#include "platform/machine.h"
#include "platform/text/cp852.h"

namespace {

// The page's own keys, which page.js puts in its key queue plus kCommand (web.cpp).
constexpr int kBreak = 1, kRecordKeys = 2;
// How often a pending `wait` of a replay looks at the screen again.
constexpr double kReplayLookSeconds = 0.05;

// "mm-dd-yyyy hh:mm:ss" of a clock reading (seconds since 1970 in local time).
std::string clockText(double clock) {
    auto t = static_cast<std::time_t>(clock);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%m-%d-%Y %H:%M:%S", &tm);
    return text;
}

// A recording's first line, as the window's replay line: the page's drive is in the browser, so the
// replay runs in a folder that holds the same files, on a copy of it in its results folder.
std::string pageHeader(const std::string& program, const std::string& clock) {
    return "# " + program + ", recorded from its start at " + clock + " in the page (replay it in a folder that holds " +
           "the files of the page's drive; the replay works on a copy of them in its results folder); replay: suite " +
           program + " --headless --on-copy --clock \"" + clock + "\" --script FILE\n";
}

}  // namespace

// clang-format off
// The run on view: its name, the window's title for it, and whether its keys go to a file (1), or
// the next program's will (2).
EM_JS(void, jsProgram, (const char* name, const char* title, int recording), {
    SuitePage.program(UTF8ToString(name), UTF8ToString(title), recording);
});
EM_JS(void, jsOfferScript, (const char* name, const char* script), {
    SuitePage.offerScript(UTF8ToString(name), UTF8ToString(script));
});
EM_JS(void, jsNotice, (const char* text), { SuitePage.notice(UTF8ToString(text)); });
// A program ended or started again from outside leaves nothing sounding behind it.
EM_JS(void, jsSilence, (), { SuitePage.silence(); });
// The replay's drive, made afresh: the sample files alone.
EM_JS(void, jsReplayDrive, (const char* folder), { SuitePage.replayDrive(UTF8ToString(folder)); });
// A replay's run begins (1) or ends (0); `from` is "a link" or the file's name.
EM_JS(void, jsReplaying, (int on, const char* program, const char* from), {
    SuitePage.replaying(on, UTF8ToString(program), UTF8ToString(from));
});
// clang-format on

// ---------------------------------------------------------------- The run on view

void WebBackend::programStarted(const std::string& name) {
    name_ = name;
    running_ = name != kLauncherName;
    breakPending_ = afreshPending_ = false;
    if (replay_.active && !replay_.begun) {
        // The replay's run: its drive and clock from its start.
        replay_.begun = true;
        jsReplayDrive(kReplayDrive);
        if (machine_) machine_->disks.current = kReplayDrive;
        clockSet_ = replay_.clocked;
        clockOffset_ = replay_.clock - now();
        jsReplaying(1, name.c_str(), replay_.from.c_str());
    }
    if (running_) {
        if (recordNext_) offerFile_ = true;
        recordNext_ = false;
        startRun();
    }
    tellPage();
}

void WebBackend::tellPage() {
    jsProgram(name_.c_str(), windowTitle(name_).c_str(), offerFile_ ? 1 : recordNext_ ? 2 : 0);
}

void WebBackend::startRun() {
    programStart_ = now();
    runHeader_ = pageHeader(name_, clockText(clockNow()));
    recorder_.start();
}

// A replay's run ends with its program: the visitor's own drive and the host's clock come back.
void WebBackend::programEnded() {
    breakPending_ = afreshPending_ = false;
    if (running_) {
        if (offerFile_) offerRecording();
        lastRun_ = runHeader_ + recorder_.finish();
    }
    if (replay_.active && replay_.begun && name_ == replay_.program) {
        if (!replay_.stepsOver && replay_.steps[replay_.next].kind != ScriptStep::end)
            endReplay("The replay ended with " + stepPlace(replay_.steps[replay_.next]) + " not reached: " + name_ +
                      " ended first.");
        replay_ = Replay{};
        clockSet_ = false;
        if (machine_) machine_->disks.current = kWebDrive;
        closedFiles_.clear();
        jsReplaying(0, name_.c_str(), "");
    }
    running_ = false;
}

std::string WebBackend::runScript() const { return recorder_.recording() ? runHeader_ + recorder_.script() : lastRun_; }

void WebBackend::offerRecording() {
    offerFile_ = false;
    jsOfferScript(name_.c_str(), (runHeader_ + recorder_.script()).c_str());
    tellPage();
}

void WebBackend::push(const std::string& key) {
    if (recorder_.recording()) recorder_.key(now() - programStart_, key, machine_->screen.inputCursor.shown);
    machine_->keys.push(key);
}

// Ctrl+Break ends the program on view at its next call, as its own end would (its files close
// whole); the list stays as it is, but for a replay's list, which gives way to the visitor's own.
// The record key, as in the window: in a program it starts the
// program again from the top and offers its keys as a file when it ends (or at the key again); in
// the list it does so for the next program started.
void WebBackend::command(int code) {
    if (code == kBreak) {
        if (running_ || (replay_.begun && replay_.program == kLauncherName)) breakPending_ = true;
    } else if (code == kRecordKeys) {
        if (offerFile_) return offerRecording();
        if (!running_) {
            recordNext_ = !recordNext_;
            jsNotice(recordNext_ ? "The next program started is recorded (Ctrl+F6 again: cancel)." : "Recording cancelled.");
            tellPage();
            return;
        }
        afreshPending_ = true;
    }
}

// Where the program's calls learn what the page's keys asked: run at every pump.
void WebBackend::takeCommands() {
    if (stopPending_) {
        stopPending_ = false;
        throw ProgramStopped{"a recording is replayed", false};
    }
    if (breakPending_) {
        breakPending_ = false;
        jsSilence();
        throw ProgramEnded{};
    }
    if (afreshPending_) {
        afreshPending_ = false;
        jsSilence();
        startRun();
        offerFile_ = true;
        jsNotice(("Recording: " + name_ + " started again from the top (Ctrl+F6 again: save the keys).").c_str());
        tellPage();
        throw ProgramStartedAfresh{};
    }
}

// ---------------------------------------------------------------- Replays

std::string WebBackend::openRecording(const std::string& text, const std::string& from,
                                      const std::function<bool(const std::string&)>& known) {
    Replay replay;
    try {
        replay.steps = parseScript(text);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    RecordedRun run = recordedRun(text);
    replay.program = run.program.empty() ? name_ : run.program;
    if (!known(replay.program)) return "it replays " + replay.program + ", a program this suite does not have";
    if (!run.clock.empty()) {
        try {
            replay.clock = parseClock(run.clock);
            replay.clocked = true;
        } catch (const std::invalid_argument&) {
            return "its clock \"" + run.clock + "\" is not mm-dd-yyyy hh:mm:ss";
        }
    }
    replay.from = from;
    replay.pending = true;
    replay_ = std::move(replay);
    stopPending_ = true;
    return {};
}

std::string WebBackend::takeReplay() {
    if (!replay_.pending) return {};
    replay_.pending = false;
    replay_.active = true;
    stopPending_ = false;  // the run it ended is over
    return replay_.program;
}

// The steps run alongside the program on the page's clock, as the headless machine runs them on
// its virtual one.
void WebBackend::runReplay(bool settled) {
    if (!replay_.begun || replay_.stepsOver || !machine_) return;
    while (replay_.next < replay_.steps.size()) {
        ScriptStep& step = replay_.steps[replay_.next];
        switch (step.kind) {
        case ScriptStep::keys:
            for (char c : step.text) push(std::string(1, c));
            if (!step.key.empty()) push(step.key);
            break;
        // A snap (the page keeps none: the screen is on view) and the end of the script take the
        // settled screen.
        case ScriptStep::snap:
        case ScriptStep::end:
            if (!settled) return;
            break;
        case ScriptStep::clock:
            clockOffset_ = step.seconds - now();
            clockSet_ = true;
            break;
        case ScriptStep::sleep:
            if (!replay_.holding) {
                replay_.holding = true;
                replay_.holdUntil = now() + step.seconds;
            }
            if (now() < replay_.holdUntil) return;
            replay_.holding = false;
            break;
        case ScriptStep::wait:
            if (!replay_.holding) {
                if (!settled) return;
                replay_.holding = true;
                replay_.holdUntil = now() + kWaitStepSeconds;
            }
            if (!screenShows(step.text)) {
                if (now() >= replay_.holdUntil)
                    endReplay("The replay stopped: " + stepPlace(step) + " was not on the screen within " +
                              std::to_string(static_cast<int>(kWaitStepSeconds)) + " s. The keys are yours.");
                return;
            }
            replay_.holding = false;
            break;
        }
        ++replay_.next;
        settled = settled && machine_->keys.empty();
    }
    endReplay("The replay has run to its end: the keys are yours.");
}

double WebBackend::replayDue() {
    if (!replay_.begun || replay_.stepsOver) return std::numeric_limits<double>::infinity();
    if (replay_.next < replay_.steps.size() && replay_.steps[replay_.next].kind == ScriptStep::sleep &&
        replay_.holding)
        return replay_.holdUntil;
    return now() + kReplayLookSeconds;
}

bool WebBackend::screenShows(const std::string& utf8) {
    for (const std::string& row : machine_->screen.textRows())
        if (cp852::toUtf8(row).find(utf8) != std::string::npos) return true;
    return false;
}

// The replay's steps are over; its run goes on, on its drive, with the person's keys.
void WebBackend::endReplay(const std::string& why) {
    replay_.stepsOver = true;
    jsNotice(why.c_str());
}
