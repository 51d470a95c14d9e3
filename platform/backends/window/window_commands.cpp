// The window's own keys, which no program reads, and the notices that tell what they did: the
// screenshot, the recording of typed keys, Ctrl+Break, copying the screen's text and full screen.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/backends/window/window_backend.h"
#include "platform/files/aside.h"
#include "platform/files/paths.h"
#include "platform/machine.h"
#include "platform/text/cp852.h"

namespace {

// How long the title tells what a window key did (a screenshot saved, a recording begun or saved).
constexpr double kNoticeSeconds = 4.0;

// Where screenshots and recordings go: the user's pictures folder (XDG_PICTURES_DIR from the
// environment or from user-dirs.dirs, else ~/Pictures when it exists), else the current folder.
std::filesystem::path captureFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures && fs::is_directory(pictures, ec))
        return pictures;
    const char* home = std::getenv("HOME");
    if (home && *home) {
        if (fs::path configured = userDirsFolder("XDG_PICTURES_DIR", home); !configured.empty() && fs::is_directory(configured, ec))
            return configured;
        if (fs::is_directory(fs::path(home) / "Pictures", ec)) return fs::path(home) / "Pictures";
    }
    return fs::current_path(ec);
}

// "NAME-yyyymmdd-hhmmss.EXT" in the capture folder, numbered on when that name is taken.
std::filesystem::path timeStampedFile(const std::string& name, const char* extension) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::filesystem::path folder = captureFolder();
    std::filesystem::path file = folder / (name + "-" + stamp + extension);
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(file, ec); ++n)
        file = folder / (name + "-" + stamp + "-" + std::to_string(n) + extension);
    return file;
}

}  // namespace

// Ctrl+F5: the console's own picture, unscaled, as a PNG beside the user's other pictures.
void WindowBackend::saveScreenshot() {
    Frame frame = machine_->screen.frame();
    ScreenShot shot;
    shot.width = frame.width;
    shot.height = frame.height;
    shot.pixels.assign(frame.pixels, frame.pixels + static_cast<std::size_t>(frame.width) * frame.height);
    shot.palette = frame.palette;
    std::filesystem::path file = timeStampedFile(name_, ".png");
    try {
        writeScreenPng(shot, file);
        std::fprintf(stderr, "%s: screenshot saved as %s\n", name_.c_str(), file.c_str());
        notice("screenshot saved as " + file.filename().string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: no screenshot: %s\n", name_.c_str(), e.what());
        notice(std::string("no screenshot: ") + e.what());
    }
}

// Ctrl+F6: a recording is of one program's run from its start. In a program it starts the program
// again from the top; in the launcher's list it waits for the next program started. Pressed again,
// it saves the keys typed so far; otherwise they are saved when the program ends.
void WindowBackend::toggleRecording() {
    if (recorder_.recording()) return saveRecording();
    if (launcherRun_ && name_ == kLauncherName) {
        recordNextStart_ = !recordNextStart_;
        notice(recordNextStart_ ? "recording from the next program's start (Ctrl+F6 again: cancel)" : "recording cancelled");
        return;
    }
    if (!running_) return;
    afreshPending_ = true;
    std::fprintf(stderr, "%s: recording the keys typed from the program's start again\n", name_.c_str());
    notice("recording: " + name_ + " started again from the top");
}

// A recording counts its time and takes its clock from the program's start, which is now.
void WindowBackend::startRecording() {
    startClock_ = clockText(Backend::wallClock());
    programStart_ = now();
    recorder_.start(name_ + ", clock at its start " + startClock_ + "; replay: suite " + name_ + " --headless --clock \"" +
                    startClock_ + "\" --script FILE");
}

// The script goes in whole or not at all: written aside and put in place once complete.
void WindowBackend::saveRecording() {
    std::string script = recorder_.finish();
    std::filesystem::path file = timeStampedFile(name_, ".script");
    AsideFile aside;
    bool saved = openAside(file, newFileMode(), aside);
    if (saved && !writeAll(aside.fd, script)) {
        discardAside(aside);
        saved = false;
    }
    if (saved) saved = commitAside(aside) == 0;
    if (!saved) {
        std::fprintf(stderr, "%s: cannot save the keys typed as %s\n", name_.c_str(), file.c_str());
        notice("cannot save the keys typed as " + file.filename().string());
        return;
    }
    std::fprintf(stderr, "%s: the keys typed are saved as %s\n", name_.c_str(), file.c_str());
    notice("keys saved as " + file.filename().string());
}

// Ctrl+Break ends the program running at its next call, as its own end would: its files close
// whole and its print job ends. The launcher's list is where it leads and stays (Esc ends it).
void WindowBackend::breakProgram() {
    if (!running_ || (launcherRun_ && name_ == kLauncherName)) return;
    breakPending_ = true;
}

std::string WindowBackend::title() const {
    std::string title = windowTitle(name_);
    if (!notice_.empty()) return title + " \u2014 " + notice_;
    if (launcherRun_ && name_ != kLauncherName) title += " \u2014 Ctrl+Break: back to the list";
    if (recorder_.recording()) title += " \u2014 recording the keys";
    else if (recordNextStart_) title += " \u2014 the next program is recorded";
    return title;
}

void WindowBackend::showTitle() {
    if (window_) SDL_SetWindowTitle(window_, title().c_str());
}

void WindowBackend::notice(std::string text) {
    notice_ = std::move(text);
    noticeUntil_ = now() + kNoticeSeconds;
    showTitle();
}

void WindowBackend::endNoticeIfDue() {
    if (notice_.empty() || now() < noticeUntil_) return;
    notice_.clear();
    showTitle();
}

double WindowBackend::noticeDue() const { return notice_.empty() ? kForever : noticeUntil_; }

// Ctrl+Shift+C: the screen's text as UTF-8, trailing blanks and blank rows at the end cut.
void WindowBackend::copyScreen() {
    std::vector<std::string> lines;
    for (const std::string& row : machine_->screen.textRows()) {
        std::string line = cp852::toUtf8(row);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(std::move(line));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string text;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k) text += '\n';
        text += lines[k];
    }
    SDL_SetClipboardText(text.c_str());
}

void WindowBackend::toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    forcePresent_ = true;
}
