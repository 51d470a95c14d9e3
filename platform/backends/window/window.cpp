// The window backend: the screen as a 4:3 picture with sharp pixels, the keyboard as code page 852
// keys, and the speaker through the sound card, all on SDL2. Every wait sleeps in the window
// system's event wait, so a program that waits for a key costs next to nothing. This file opens and
// closes the window and runs its event loop; the keys, the window's own keys, the picture and the
// speaker each have a file of their own beside it.
#include "platform/backends/window/window.h"

#include <algorithm>
#include <csignal>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/window/compose.h"
#include "platform/backends/window/icon.h"
#include "platform/backends/window/window_backend.h"
#include "platform/machine.h"
#include "platform/runner.h"

namespace {

// Room left on the desktop for the window's title bar and frame when choosing the scale.
constexpr int kDecorationRoom = 48;
// How long a key poll that found nothing sleeps (about one display frame) when the program drew or
// read the clock since its last poll, waking on a key. A program that did neither sleeps until a
// key or another event comes.
constexpr double kIdleSeconds = 0.016;

bool yes(const std::optional<std::string>& value) {
    if (!value) return false;
    std::string v;
    for (char c : *value) v.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return v == "1" || v == "yes" || v == "true" || v == "on";
}

// The `volume` setting: a share of full scale (0 to 1), or a percentage when above 1.
double volumeSetting(const Settings& settings) {
    double v = settings.number("volume", kDefaultVolume);
    if (v > 1) v /= 100;
    return std::clamp(v, 0.0, 1.0);
}

// SIGINT and SIGTERM close the window as its close button does (SDL turns them into a quit
// request); the signal is noted so that the process then exits with 128 + its number.
volatile std::sig_atomic_t endingSignal = 0;
struct sigaction windowSystemAction[2];

void noteEndingSignal(int sig) {
    endingSignal = sig;
    const struct sigaction& before = windowSystemAction[sig == SIGINT ? 0 : 1];
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler != noteEndingSignal)
        before.sa_handler(sig);
}

void watchEndingSignals() {
    struct sigaction action {};
    action.sa_handler = noteEndingSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &windowSystemAction[0]);
    sigaction(SIGTERM, &action, &windowSystemAction[1]);
}

// The window system takes a title through the C library's multibyte conversion, which knows only
// ASCII until a locale is chosen: the character type becomes the user's, or C.UTF-8 when that is
// not UTF-8, so that "payroll — Suite" reaches the title bar whole. Numbers keep the C locale.
void useUtf8Characters() {
    const char* chosen = std::setlocale(LC_CTYPE, "");
    auto utf8 = [](const char* name) {
        std::string n = name ? name : "";
        for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return n.find("utf-8") != std::string::npos || n.find("utf8") != std::string::npos;
    };
    if (!utf8(chosen)) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The suite's icon on the window's title bar and in the task bar.
void setIcon(SDL_Window* window) {
    std::vector<uint8_t> rgba = iconRgba();
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), kIconSize, kIconSize, 32, kIconSize * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

}  // namespace

int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "mm-dd-yyyy hh:mm:ss" of a clock reading (seconds since 1970 in local time).
std::string WindowBackend::clockText(double clock) {
    auto t = static_cast<std::time_t>(clock);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%m-%d-%Y %H:%M:%S", &tm);
    return buf;
}

// ---------------------------------------------------------------- Opening and closing

WindowBackend::WindowBackend(const char* name, const Settings& settings, WindowProbe* probe)
    : probe_(probe), name_(name), startClock_(clockText(Backend::wallClock())), launcherRun_(name_ == kLauncherName),
      start_(std::chrono::steady_clock::now()), wave_(volumeSetting(settings)) {
    // The picture is scaled here and handed to the window system as it is (through shared memory
    // on X11), which starts at once and costs less than a 3D renderer on most machines.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    useUtf8Characters();
    // Only the window system whose display is named is tried, so that a display that cannot be
    // reached is said in one line of ours, not first by another window system's library.
    if (!std::getenv("SDL_VIDEODRIVER")) {
        auto named = [](const char* variable) { const char* v = std::getenv(variable); return v && *v; };
        if (named("DISPLAY") && !named("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (named("WAYLAND_DISPLAY") && !named("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    }
    // The window system reads its compose table as the window opens: only the code page's part.
    CodePageCompose compose;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        // The window system chosen from the display named fails when nothing answers there.
        std::string why = SDL_GetError();
        if (!std::getenv("SDL_VIDEODRIVER")) {
            std::string displays;
            for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
                if (const char* v = std::getenv(variable); v && *v) displays += (displays.empty() ? "" : " nor at ") + std::string(v);
            if (!displays.empty()) why = "no display answers at " + displays;
        }
        throw NoWindow(why);
    }
    // Without a display SDL falls back to drawing off the screen, where nobody could see the
    // program or type to it; that is only right when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !std::getenv("SDL_VIDEODRIVER")) {
        SDL_Quit();
        throw NoWindow("no display here");
    }

    // The largest whole scale whose window fits the desktop; a larger setting is lowered to it.
    int fits = 1;
    SDL_Rect usable;
    bool desktopKnown = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    if (desktopKnown)
        fits = std::max(1, std::min(usable.w / kPictureWidth, (usable.h - kDecorationRoom) / kPictureHeight));
    int scale = static_cast<int>(settings.number("scale", 0));
    if (scale < 1) {
        scale = fits;
    } else if (desktopKnown && scale > fits) {
        std::fprintf(stderr, "%s: scale %d does not fit the %dx%d desktop; using scale %d\n", name, scale, usable.w,
                     usable.h, fits);
        scale = fits;
    }
    SDL_DisplayMode display;
    if (SDL_GetCurrentDisplayMode(0, &display) == 0 && display.refresh_rate > 0)
        frameSeconds_ = 1.0 / display.refresh_rate;
    fullscreen_ = yes(settings.get("fullscreen"));

    // The window is mapped with its first picture (see present), so that it never shows empty and
    // its surface is filled once, by that picture, at the size it is shown.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kPictureWidth * scale,
                               kPictureHeight * scale, flags);
    SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_) : nullptr;
    if (!surface) {
        std::string error = SDL_GetError();
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
        throw NoWindow(error);
    }
    if (fullscreen_) SDL_ShowCursor(SDL_DISABLE);
}

// After the first picture: the keyboard's text input, the window's icon and its least size, which
// that picture does not need (a window manager takes them for a window on view as well). The
// sound card is opened by the first sound, so a silent program never has a sound thread.
void WindowBackend::finishStart() {
    if (started_) return;
    started_ = true;
    SDL_StartTextInput();
    setIcon(window_);
    SDL_SetWindowMinimumSize(window_, kPictureWidth / 2, kPictureHeight / 2);
}

void WindowBackend::showWindow() {
    if (windowShown_) return;
    windowShown_ = true;
    SDL_ShowWindow(window_);
}



WindowBackend::~WindowBackend() {
    endVideo();
    if (audio_) SDL_CloseAudioDevice(audio_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

// Closing the window ends the program at once: the picture and the sound go now, and the next
// call from the program stops it.
void WindowBackend::closeWindow() {
    if (closed_) return;
    closed_ = true;
    if (audio_) SDL_PauseAudioDevice(audio_, 1);
    SDL_HideWindow(window_);
}

// Screenshots and recordings are named after the program running now; a recording asked for in
// the launcher's list begins with the program's start.
void WindowBackend::programStarted(const std::string& name) {
    if (recorder_.recording()) saveRecording();
    name_ = name;
    running_ = true;
    breakPending_ = afreshPending_ = false;
    if (recordNextStart_ && name_ != kLauncherName) {
        recordNextStart_ = false;
        startRecording();
        notice("recording " + name_ + " from its start");
    }
    showTitle();
}

// A recording belongs to one run of one program: it is saved when that program ends, and so is a
// video (Ctrl+Break and a closed window end the program too).
void WindowBackend::programEnded() {
    running_ = false;
    breakPending_ = afreshPending_ = false;
    if (recorder_.recording()) saveRecording();
    endVideo();
}

// Where the program's calls learn of the window: closed, Ctrl+Break, or a fresh start to record.
void WindowBackend::checkOpen() {
    if (closed_) throw ProgramStopped{"window closed", false};
    if (!running_) return;
    if (breakPending_) {
        breakPending_ = false;
        silenceSpeaker();
        throw ProgramEnded{};
    }
    if (afreshPending_) {
        afreshPending_ = false;
        silenceSpeaker();
        startRecording();
        throw ProgramStartedAfresh{};
    }
}

// ---------------------------------------------------------------- Time and events

double WindowBackend::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// Whole milliseconds in the window system's wait, and the last part of a wait on the frame clock
// to the microsecond, so that frames keep the display's pace.
bool WindowBackend::waitEvent(double until) {
    SDL_Event e;
    double left = until - now();
    if (left >= 0.001) {
        int ms = left > 60.0 ? 60000 : static_cast<int>(left * 1000);
        if (SDL_WaitEventTimeout(&e, ms)) {
            handle(e);
            while (SDL_PollEvent(&e)) handle(e);
            return true;
        }
        left = until - now();
    }
    if (left > 0 && left < 0.001) std::this_thread::sleep_for(std::chrono::duration<double>(left));
    if (!SDL_PollEvent(&e)) return false;
    handle(e);
    while (SDL_PollEvent(&e)) handle(e);
    return true;
}

// The program waits or looks at the keys: a change it made is shown now, whole, when a display
// frame is due.
void WindowBackend::pump() {
    takeEvents();
    presentIfDue();
}

void WindowBackend::takeEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    lastPump_ = now();
    endNoticeIfDue();
    checkOpen();
}

void WindowBackend::waitUntil(double deadline, bool wakeOnKey) {
    // The window is mapped with the program's first picture, or at its first wait when it shows
    // nothing yet.
    pump();
    showWindow();
    for (;;) {
        pump();
        if (wakeOnKey && machine_ && !machine_->keys.empty()) return;
        if (now() >= deadline) return;
        restSound();
        double until = std::min(deadline, restDue());
        if (dirty_ || forcePresent_) until = std::min(until, nextFrame_);
        waitEvent(std::min({until, nextBlink(), noticeDue()}));
    }
}

// A program that only polls the keys is waiting for one, and sleeps until a key or another event
// comes; one that drew or read the clock since its last poll is animating or watching the time,
// and is back after about a frame.
void WindowBackend::idle() {
    bool busy = clockRead_ || !machine_ || machine_->screen.generation != idleGeneration_;
    if (machine_) idleGeneration_ = machine_->screen.generation;
    clockRead_ = false;
    waitUntil(busy ? now() + kIdleSeconds : kForever, true);
}

double WindowBackend::wallClock() {
    clockRead_ = true;
    return Backend::wallClock();
}

void WindowBackend::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: closeWindow(); break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closeWindow(); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: forcePresent_ = true; break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
        if (probe_) probe_->lastKey = steadyNanoseconds();
        keyDown(e.key);
        break;
    case SDL_TEXTINPUT: text(e.text.text); break;
    default: break;
    }
}

// ---------------------------------------------------------------- Running a program

int runInWindow(const char* name, Program program, int, char**, const WindowStart& start) {
    try {
        Settings settings = Settings::load();
        WindowBackend backend(name, settings);
        if (start.opened && !start.opened()) return kNoWindowStatus;
        watchEndingSignals();
        Console console(backend);
        console.machine().applySettings(settings);
        RunOutcome outcome = runProgram(console, program);
        if (endingSignal) return 128 + endingSignal;
        return outcome.how == RunOutcome::error ? 1 : 0;
    } catch (const NoWindow& error) {
        std::string line = start.cannotOpen ? start.cannotOpen(error.what())
                                            : std::string(name) + ": cannot open a window: " + error.what();
        std::fprintf(stderr, "%s\n", line.c_str());
        return kNoWindowStatus;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
}
