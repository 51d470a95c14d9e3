// The window's own keys, which no program reads, and the notices that tell what they did: the
// screenshot, the recording of typed keys, the video, Ctrl+Break, copying the screen's text and
// full screen.
#include <chrono>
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

// How long a notice tells what a window key did (a screenshot saved, a recording begun or saved).
constexpr double kNoticeSeconds = 4.0;

// A folder for a notice: the home folder as "~".
std::string shownFolder(const std::filesystem::path& folder) {
    const char* home = std::getenv("HOME");
    std::string text = folder.string();
    if (home && *home) {
        std::string prefix = std::filesystem::path(home).lexically_normal().string();
        while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
        if (text == prefix) return "~";
        if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 && text[prefix.size()] == '/')
            return "~" + text.substr(prefix.size());
    }
    return text;
}

}  // namespace

std::filesystem::path captureFolder() {
    namespace fs = std::filesystem;
    fs::path folder = userFolder("XDG_PICTURES_DIR", "Pictures") / "Suite";
    std::error_code made;
    fs::create_directories(folder, made);
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw std::runtime_error("cannot make the folder " + folder.string() + ": " +
                                 (made ? made.message() : std::string("a file has its name")));
    return folder;
}

std::filesystem::path captureFile(const std::string& name, const char* extension) {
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

// Ctrl+F5: the console's own picture, unscaled, as a PNG beside the user's other pictures.
void WindowBackend::saveScreenshot() {
    Frame frame = machine_->screen.frame();
    ScreenShot shot;
    shot.width = frame.width;
    shot.height = frame.height;
    shot.pixels.assign(frame.pixels, frame.pixels + static_cast<std::size_t>(frame.width) * frame.height);
    shot.palette = frame.palette;
    try {
        std::filesystem::path file = captureFile(name_, ".png");
        writeScreenPng(shot, file);
        std::fprintf(stderr, "%s: screenshot saved as %s\n", name_.c_str(), file.c_str());
        fileNotice("screenshot saved as", file);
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

// A recording counts its time and takes its clock from the program's start, which is now, and
// notes what a replay needs: the folder the program works in and the settings it read.
void WindowBackend::startRecording() {
    startClock_ = clockText(Backend::wallClock());
    programStart_ = now();
    std::error_code ec;
    recorded_ = {name_, startClock_, std::filesystem::absolute(machine_->disks.current, ec).lexically_normal(),
                 machine_->settings.file(), {}};
    for (const auto& [letter, folder] : machine_->disks.drives)
        recorded_.drives[letter] = std::filesystem::absolute(folder, ec).lexically_normal().string();
    recorder_.start();
}

// The script goes in whole or not at all: written aside and put in place once complete.
void WindowBackend::saveRecording() {
    std::string steps = recorder_.finish();
    std::filesystem::path file;
    try {
        file = captureFile(recorded_.program, ".script");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: the keys typed are not saved: %s\n", name_.c_str(), e.what());
        notice(std::string("keys not saved: ") + e.what());
        return;
    }
    std::string script = replayHeader(recorded_, file) + steps;
    AsideFile aside;
    bool saved = openAside(file, newFileMode(), aside);
    if (saved && !writeAll(aside.fd, script)) {
        discardAside(aside);
        saved = false;
    }
    if (saved) saved = commitAside(aside) == 0;
    if (!saved) {
        std::fprintf(stderr, "%s: cannot save the keys typed as %s\n", name_.c_str(), file.c_str());
        fileNotice("cannot save the keys typed as", file);
        return;
    }
    std::fprintf(stderr, "%s: the keys typed are saved as %s\n", name_.c_str(), file.c_str());
    fileNotice("keys saved as", file);
}

// Ctrl+F7: what the window shows from now on goes into a video with the speaker's sound, each
// picture as it is presented, encoded on the video's own thread so that the program keeps its
// pace. A WebM plays in every browser.
void WindowBackend::toggleVideo() {
    if (video_) return endVideo();
    startVideo();
}

void WindowBackend::startVideo() {
    VideoSettings settings;
    settings.realTime = true;
    settings.durable = true;
    settings.volume = kDefaultVolume;
    // Two threads keep up with sixty pictures a second and wake the fewest times.
    settings.threads = 2;
    std::filesystem::path file;
    try {
        file = captureFile(name_, ".webm");
        video_ = openVideo(file, settings);
    } catch (const std::exception& e) {
        noVideo(e.what());
        return;
    }
    videoStart_ = now();
    if (machine_) video_->picture(machine_->screen.frame(), 0);
    // A sound still sounding goes in from where it is.
    if (lastSound_.start + lastSound_.seconds > videoStart_) {
        Sound rest = lastSound_;
        rest.start -= videoStart_;
        video_->sound(rest);
    }
    std::fprintf(stderr, "%s: making a video, %s\n", name_.c_str(), file.c_str());
    notice("making a video (Ctrl+F7 stops it)", "as " + file.filename().string() + " in " + shownFolder(file.parent_path()));
}

// The video is finished whole, or not at all, within a few seconds: its thread has at most a few
// pictures still to encode.
void WindowBackend::endVideo() {
    if (!video_) return;
    constexpr double kFinishSeconds = 5;
    std::unique_ptr<VideoWriter> video = std::move(video_);
    const std::filesystem::path file = video->file();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                 std::chrono::duration<double>(kFinishSeconds));
    try {
        video->finish(now() - videoStart_, [&] {
            if (std::chrono::steady_clock::now() >= giveUp) throw VideoError("it could not be finished in time");
        });
    } catch (const VideoError& e) {
        noVideo(e.what());
        return;
    }
    std::fprintf(stderr, "%s: video saved as %s\n", name_.c_str(), file.c_str());
    fileNotice("video saved as", file);
}

// A video that could not be made or finished, or failed on its way: why, on stderr and in a notice.
void WindowBackend::noVideo(const std::string& why) {
    std::fprintf(stderr, "%s: no video: %s\n", name_.c_str(), why.c_str());
    notice("no video: " + why);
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
    if (video_) title += " \u2014 making a video";
    return title;
}

void WindowBackend::showTitle() {
    if (window_) SDL_SetWindowTitle(window_, title().c_str());
}

void WindowBackend::notice(std::string text, std::string detail) {
    notice_ = std::move(text);
    noticeDetail_ = std::move(detail);
    noticeUntil_ = now() + kNoticeSeconds;
    noticeChanged_ = true;
    showTitle();
    if (window_ && !closed_) showNotice();
}

void WindowBackend::fileNotice(const std::string& what, const std::filesystem::path& file) {
    notice(what + " " + file.filename().string(), "in " + shownFolder(file.parent_path()));
}

void WindowBackend::endNoticeIfDue() {
    if (notice_.empty() || now() < noticeUntil_) return;
    notice_.clear();
    noticeDetail_.clear();
    noticeChanged_ = true;
    showTitle();
    if (window_ && !closed_) showNotice();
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
