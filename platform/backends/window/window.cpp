// The window backend: the screen as a 4:3 picture with sharp pixels, the keyboard as code page 852
// keys, and the speaker through the sound card, all on SDL2. Every wait sleeps in the window
// system's event wait, so a program that waits for a key costs next to nothing.
#include "platform/backends/window/window.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <cctype>
#include <clocale>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/window/compose.h"
#include "platform/backends/window/icon.h"
#include "platform/backends/window/window_backend.h"
#include "platform/backends/headless/headless.h"
#include "platform/files/aside.h"
#include "platform/files/paths.h"
#include "platform/text/cp852.h"
#include "platform/machine.h"
#include "platform/runner.h"

namespace {

// The 4:3 picture at scale 1; every mode is shown at this shape.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
// Room left on the desktop for the window's title bar and frame when choosing the scale.
constexpr int kDecorationRoom = 48;

// A sound wait returns this early, so that the next sound is queued before the sound card needs it.
constexpr double kEarlySeconds = 0.005;
// It may return earlier when the sound card has got that far, but never earlier than this.
constexpr double kMostEarlySeconds = 0.05;
// How often a sound wait near its end looks at how far the sound card has got.
constexpr double kSoundLookSeconds = 0.002;
// A sound that starts this soon after the last one ends keeps its distance from it in the stream.
constexpr double kJoinSeconds = 0.05;
// How long a key poll that found nothing sleeps (about one display frame) when the program drew or
// read the clock since its last poll, waking on a key. A program that did neither sleeps until a
// key or another event comes.
constexpr double kIdleSeconds = 0.016;
// The sound card is closed when the speaker has been silent this long, so that a program that is
// not sounding has no sound thread awake; it opens again within a few milliseconds of a sound.
constexpr double kSoundRestSeconds = 1.5;
constexpr double kForever = std::numeric_limits<double>::infinity();
// The changed part of the picture goes to the window system in bands this many rows high, each as
// wide as the changes in it.
constexpr int kBandRows = 64;
// How often a program that only draws looks at the window's events (for a close).
constexpr double kPumpSeconds = 0.02;
// A change is shown when the program next waits, or once it has kept drawing this long without a wait.
constexpr double kDrawingShownSeconds = 0.02;
constexpr int kChangesBetweenPumps = 64;
constexpr int kAudioBufferSamples = 512;
// The text cursor blinks as the VGA's does: shown for a quarter of a second, hidden for as long.
constexpr double kBlinkSeconds = 0.25;
// How long the title tells what a window key did (a screenshot saved, a recording begun or saved).
constexpr double kNoticeSeconds = 4.0;
// The launcher's own name, under which its list runs.
constexpr const char* kLauncherName = "suite";

// Whether every pixel of the frame is black.
bool allBlack(const Frame& frame) {
    bool black[16];
    for (int k = 0; k < 16; ++k) black[k] = frame.palette[k].r == 0 && frame.palette[k].g == 0 && frame.palette[k].b == 0;
    const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
    for (std::size_t i = 0; i < count; ++i)
        if (!black[frame.pixels[i] & 15]) return false;
    return true;
}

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

// "mm-dd-yyyy hh:mm:ss" of a clock reading (seconds since 1970 in local time).
std::string clockText(double clock) {
    auto t = static_cast<std::time_t>(clock);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%m-%d-%Y %H:%M:%S", &tm);
    return buf;
}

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

int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
        const char* display = std::getenv("DISPLAY");
        throw NoWindow(std::string("cannot open a window") + (display && *display ? std::string(" on the display ") + display : "") +
                       ": " + SDL_GetError());
    }
    // Without a display SDL falls back to drawing off the screen, where nobody could see the
    // program or type to it; that is only right when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !std::getenv("SDL_VIDEODRIVER")) {
        SDL_Quit();
        throw NoWindow("cannot open a window: no display (run it on a desktop, or headless with suite NAME --headless)");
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
        throw NoWindow("cannot open a window: " + error);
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

// Without a sound card the program runs silently, its sounds timed by the clock. The sound
// library's own complaints about a missing device go nowhere; one line says it instead.
bool WindowBackend::openSound() {
    if (audio_) return true;
    if (soundMissing_) return false;
    std::fflush(stderr);
    int savedStderr = ::dup(2);
    int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedStderr >= 0 && nowhere >= 0) ::dup2(nowhere, 2);
    if (SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        want.freq = kSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kAudioBufferSamples;
        want.callback = audioCallback;
        want.userdata = this;
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio_) audioBufferSamples_ = have.samples;
    }
    if (savedStderr >= 0 && nowhere >= 0) ::dup2(savedStderr, 2);
    if (savedStderr >= 0) ::close(savedStderr);
    if (nowhere >= 0) ::close(nowhere);
    if (!audio_) {
        soundMissing_ = true;
        std::fprintf(stderr, "%s: no sound device; running silent\n", name_.c_str());
        return false;
    }
    soundDriver_ = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    quietSince_ = std::max(quietSince_, now());
    SDL_PauseAudioDevice(audio_, 0);
    return true;
}

// Closes the sound card once the speaker has been silent for kSoundRestSeconds.
void WindowBackend::restSound() {
    if (!audio_ || now() < restDue()) return;
    SDL_LockAudioDevice(audio_);
    bool silent = wave_.silent();
    SDL_UnlockAudioDevice(audio_);
    if (!silent) return;
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
}

double WindowBackend::restDue() const {
    return audio_ ? std::max(quietSince_, lastEndTime_) + kSoundRestSeconds : kForever;
}

WindowBackend::~WindowBackend() {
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

// A recording belongs to one run of one program: it is saved when that program ends.
void WindowBackend::programEnded() {
    running_ = false;
    breakPending_ = afreshPending_ = false;
    if (recorder_.recording()) saveRecording();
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

// ---------------------------------------------------------------- Keyboard

// Keys that carry no text: the control keys as their codes, the function, cursor and editing keys
// as 0 and the scan code. Letters, digits, signs and the space bar come as text, composed by the
// host's keyboard layout (AltGr and dead keys included).
void WindowBackend::keyDown(const SDL_KeyboardEvent& key) {
    if (!machine_) return;
    SDL_Keycode sym = key.keysym.sym;
    Uint16 mod = key.keysym.mod;
    bool alt = mod & KMOD_ALT, ctrl = mod & KMOD_CTRL, shift = mod & KMOD_SHIFT, altGr = mod & KMOD_MODE;

    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && alt) {
        if (!key.repeat) toggleFullscreen();
        return;
    }
    // Ctrl+Break (Ctrl with the Pause key) stops the program, as it did on these machines.
    if (ctrl && (key.keysym.scancode == SDL_SCANCODE_PAUSE || sym == SDLK_PAUSE)) {
        if (!key.repeat) breakProgram();
        return;
    }
    if (ctrl && !alt && !altGr) {
        // Keys that no program reads: the screenshot and the recording of typed keys.
        if (sym == SDLK_F5 || sym == SDLK_F6) {
            if (!key.repeat) sym == SDLK_F5 ? saveScreenshot() : toggleRecording();
            return;
        }
        if (sym == SDLK_v && !shift) return paste();
        if (sym == SDLK_c && shift) {
            if (!key.repeat) copyScreen();
            return;
        }
        if (sym >= SDLK_a && sym <= SDLK_z) return push(std::string(1, static_cast<char>(sym - SDLK_a + 1)));
    }

    int scanCode = 0;
    bool numLock = mod & KMOD_NUM;
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return push("\r");
    case SDLK_BACKSPACE: return push("\b");
    case SDLK_TAB: return push(shift ? extendedKey(15) : std::string("\t"));
    case SDLK_ESCAPE: return push("\x1b");
    case SDLK_UP: scanCode = scan::up; break;
    case SDLK_DOWN: scanCode = scan::down; break;
    case SDLK_LEFT: scanCode = scan::left; break;
    case SDLK_RIGHT: scanCode = scan::right; break;
    case SDLK_HOME: scanCode = scan::home; break;
    case SDLK_END: scanCode = scan::end; break;
    case SDLK_PAGEUP: scanCode = scan::pageUp; break;
    case SDLK_PAGEDOWN: scanCode = scan::pageDown; break;
    case SDLK_INSERT: scanCode = scan::insert; break;
    case SDLK_DELETE: scanCode = scan::del; break;
    case SDLK_F11: scanCode = scan::f11; break;
    case SDLK_F12: scanCode = scan::f12; break;
    // The keypad's cursor keys when Num Lock is off (with it on they type digits as text).
    case SDLK_KP_8: scanCode = numLock ? 0 : scan::up; break;
    case SDLK_KP_2: scanCode = numLock ? 0 : scan::down; break;
    case SDLK_KP_4: scanCode = numLock ? 0 : scan::left; break;
    case SDLK_KP_6: scanCode = numLock ? 0 : scan::right; break;
    case SDLK_KP_7: scanCode = numLock ? 0 : scan::home; break;
    case SDLK_KP_1: scanCode = numLock ? 0 : scan::end; break;
    case SDLK_KP_9: scanCode = numLock ? 0 : scan::pageUp; break;
    case SDLK_KP_3: scanCode = numLock ? 0 : scan::pageDown; break;
    case SDLK_KP_0: scanCode = numLock ? 0 : scan::insert; break;
    case SDLK_KP_PERIOD: scanCode = numLock ? 0 : scan::del; break;
    default:
        if (sym >= SDLK_F1 && sym <= SDLK_F10) scanCode = scan::f1 + (sym - SDLK_F1);
        break;
    }
    if (scanCode) push(extendedKey(scanCode));
}

void WindowBackend::text(const char* utf8) {
    if (!machine_) return;
    // A Ctrl chord has already been taken as a key.
    SDL_Keymod mod = SDL_GetModState();
    if ((mod & KMOD_CTRL) && !(mod & (KMOD_ALT | KMOD_MODE))) return;
    std::string_view s(utf8);
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t u = cp852::decodeUtf8(s, i);
        if (u < 0x20 || u == 0x7F) continue;
        // A character the code page lacks cannot be typed on the original keyboard either.
        int code = cp852::fromUnicode(u);
        if (code >= 0x20) push(std::string(1, static_cast<char>(code)));
    }
}

// Ctrl+V: the clipboard as typed keys; line ends become Enter, and a character the code page lacks
// (or one that would arrive as a control key) becomes "?".
void WindowBackend::paste() {
    char* clip = SDL_GetClipboardText();
    if (!clip) return;
    std::string_view s(clip);
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t u = cp852::decodeUtf8(s, i);
        if (u == '\r') {
            if (i < s.size() && s[i] == '\n') ++i;
            push("\r");
        } else if (u == '\n') {
            push("\r");
        } else if (u == '\t') {
            push("\t");
        } else if (u >= 0x20 && u != 0x7F) {
            int code = cp852::fromUnicode(u);
            push(std::string(1, code >= 0x20 ? static_cast<char>(code) : '?'));
        }
    }
    SDL_free(clip);
}

void WindowBackend::push(std::string key) {
    if (recorder_.recording()) recorder_.key(now() - programStart_, key);
    machine_->keys.push(std::move(key));
}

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

// A program stopped from outside leaves nothing sounding behind it.
void WindowBackend::silenceSpeaker() {
    if (audio_) {
        SDL_LockAudioDevice(audio_);
        wave_.cut();
        lastEndSample_ = wave_.position();
        SDL_UnlockAudioDevice(audio_);
    }
    lastEndTime_ = now();
    if (machine_) machine_->soundEnd = std::min(machine_->soundEnd, now());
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

// ---------------------------------------------------------------- The picture

bool WindowBackend::frameDue() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() >= nextFrame_;
}

void WindowBackend::presentIfDue() {
    if (dirty_ || forcePresent_) {
        if (frameDue()) present();
    } else if (machine_ && !closed_ && cursorLook() != shownCursor_) {
        if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) showCursor(surface, false);
    }
}

// A change is shown when the program next waits or looks at the keys, at a display frame; a page
// copy onto the shown page is shown as a whole frame at once, at most one a display frame, so a
// page-flipping animation runs at the display's rate.
void WindowBackend::screenChanged(bool urgent) {
    // A program that only draws looks at the window's events now and then (the clock is read
    // every so many changes, not at each of thousands of points).
    // Its changes are shown when it next waits, so that a picture is never half drawn; one that
    // keeps drawing without a wait is shown a frame at a time.
    if (++changesUnpumped_ >= kChangesBetweenPumps) {
        changesUnpumped_ = 0;
        if (now() - lastPump_ >= kPumpSeconds) {
            takeEvents();
            if (dirty_ && now() - dirtySince_ >= kDrawingShownSeconds && frameDue()) present();
        }
    }
    // Drawing on a hidden page, or choosing the pages without changing the one on view, shows
    // nothing new.
    if (machine_ && machine_->screen.shownGeneration == presentedGeneration_ && !forcePresent_) return;
    if (!dirty_) dirtySince_ = now();
    dirty_ = true;
    if (urgent) {
        double due = nextFrame_;
        while (now() < due) {
            waitEvent(due);
            checkOpen();
        }
        present();
    }
}

// The picture: the largest 4:3 shape that fits the window, at a whole multiple of 640x480 when one
// comes close.
void WindowBackend::placePicture(int outWidth, int outHeight) {
    int w = outWidth, h = outWidth * 3 / 4;
    if (h > outHeight) {
        h = outHeight;
        w = outHeight * 4 / 3;
    }
    int whole = std::min(outWidth / kPictureWidth, outHeight / kPictureHeight);
    if (whole >= 1 && kPictureWidth * whole * 10 >= w * 9) {
        w = kPictureWidth * whole;
        h = kPictureHeight * whole;
    }
    place_ = {(outWidth - w) / 2, (outHeight - h) / 2, std::max(w, 1), std::max(h, 1)};
}

// The picture is shown row by row: only the frame rows that differ from the picture on view are
// scaled again and handed to the window system. The first picture maps the window.
void WindowBackend::present() {
    if (!machine_ || closed_) return;
    Screen& screen = machine_->screen;
    bool changed = screen.shownGeneration != presentedGeneration_;
    dirty_ = false;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    if (!changed && !forcePresent_) return showCursor(surface, false);
    double started = now();
    Frame frame = screen.frame();
    presentedGeneration_ = screen.shownGeneration;
    if (frame.width <= 0 || frame.height <= 0 || !frame.pixels) return;
    // A window still to be mapped is not mapped for a black picture: it comes up with the
    // program's first picture that shows something, or at the program's first wait.
    if (!windowShown_ && allBlack(frame)) return;

    // The pieces of rows that differ from the picture on view; a change on a hidden page changes none.
    const auto rowBytes = static_cast<std::size_t>(frame.width);
    const int pieces = PictureScaler::piecesPerRow(frame.width);
    bool whole = forcePresent_ || surface != placedOn_ || frame.width != shownWidth_ || frame.height != shownHeight_ ||
                 std::memcmp(frame.palette.data(), shownPalette_.data(), sizeof shownPalette_) != 0;
    shownPixels_.resize(rowBytes * frame.height);
    changedPieces_.assign(static_cast<std::size_t>(frame.height) * pieces, whole ? 1 : 0);
    bool any = whole;
    for (int r = 0; r < frame.height; ++r) {
        const uint8_t* now = frame.pixels + r * rowBytes;
        uint8_t* shown = shownPixels_.data() + r * rowBytes;
        if (!whole && std::memcmp(now, shown, rowBytes) == 0) continue;
        if (!whole) {
            PictureScaler::markChanges(now, shown, frame.width, changedPieces_.data() + static_cast<std::size_t>(r) * pieces);
            any = true;
        }
        std::memcpy(shown, now, rowBytes);
    }
    if (!any) return showCursor(surface, false);
    shownPalette_ = frame.palette;
    shownWidth_ = frame.width;
    shownHeight_ = frame.height;

    const bool freshSurface = surface != placedOn_;
    if (forcePresent_ || freshSurface) {
        placePicture(surface->w, surface->h);
        fillBorders(surface);
        placedOn_ = surface;
    }
    forcePresent_ = false;

    // The pixels that show a changed piece are drawn again, and the rows under the cursor where it
    // stood; they go to the window in bands.
    if (shownCursor_.on) {
        SDL_Rect old = cursorRect(shownCursor_);
        markSourceRows(old.y - place_.y, old.y + old.h - place_.y, changedPieces_);
        shownCursor_ = {};
    }
    drawPicture(surface, whole ? nullptr : changedPieces_.data(), 0, place_.h, freshSurface);
    std::vector<SDL_Rect> rects = drawnBands();
    showCursor(surface, true);
    if (shownCursor_.on) rects.push_back(cursorRect(shownCursor_));
    showWindow();
    if (whole)
        SDL_UpdateWindowSurface(window_);
    else
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));

    // The next frame on the display's grid, or a new grid after a pause.
    nextFrame_ = started - nextFrame_ < frameSeconds_ ? nextFrame_ + frameSeconds_ : started + frameSeconds_;
    if (probe_) {
        int64_t none = 0;
        if (probe_->firstPresent.load() == 0 && !allBlack(frame))
            probe_->firstPresent.compare_exchange_strong(none, steadyNanoseconds());
        ++probe_->presents;
    }
    finishStart();
}

// The frame rows that the picture rows [from, to) show, every piece of them marked in `pieces`.
void WindowBackend::markSourceRows(int from, int to, std::vector<uint8_t>& pieces) const {
    if (place_.h <= 0 || shownHeight_ <= 0) return;
    const int perRow = PictureScaler::piecesPerRow(shownWidth_);
    pieces.resize(static_cast<std::size_t>(shownHeight_) * perRow, 0);
    int first = std::clamp(static_cast<int>(static_cast<int64_t>(std::max(from, 0)) * shownHeight_ / place_.h) - 1, 0, shownHeight_ - 1);
    int last = std::clamp(static_cast<int>(static_cast<int64_t>(std::min(to, place_.h)) * shownHeight_ / place_.h) + 1, 0, shownHeight_ - 1);
    std::fill(pieces.begin() + static_cast<std::ptrdiff_t>(first) * perRow,
              pieces.begin() + static_cast<std::ptrdiff_t>(last + 1) * perRow, 1);
}

// The window rectangles that the last drawing covered: runs of drawn picture rows, at most
// kBandRows high, each as wide as its rows' drawn columns.
std::vector<SDL_Rect> WindowBackend::drawnBands() const {
    const std::vector<PictureScaler::Span>& drawn = scaler_.drawn();
    std::vector<SDL_Rect> rects;
    for (int y = 0; y < static_cast<int>(drawn.size());) {
        if (drawn[y].from == drawn[y].to) {
            ++y;
            continue;
        }
        int end = y, from = drawn[y].from, to = drawn[y].to;
        for (; end < static_cast<int>(drawn.size()) && end - y < kBandRows && drawn[end].from != drawn[end].to; ++end) {
            from = std::min(from, drawn[end].from);
            to = std::max(to, drawn[end].to);
        }
        rects.push_back({place_.x + from, place_.y + y, to - from, end - y});
        y = end;
    }
    return rects;
}

namespace {

// A surface the window system has just handed out (the first picture, or a new window size) is
// fresh memory: each page of it costs a fault when first written, which a few processors take
// faster than one. The threads end with the picture, so a program still runs on one.
int freshSurfaceWorkers() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

}  // namespace

// Draws the picture pixels that show a frame piece marked in `changedPieces` (all of them when it
// is null), or else the picture rows [from, to), onto the window's surface: straight into it when it
// keeps the picture's own pixel layout, through a converted copy otherwise.
void WindowBackend::drawPicture(SDL_Surface* surface, const uint8_t* changedPieces, int from, int to, bool freshSurface) {
    const Frame frame{shownWidth_, shownHeight_, shownPixels_.data(), shownPalette_, 0};
    const Uint32 format = surface->format->format;
    const bool direct = (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && surface->pitch % 4 == 0;
    uint32_t* out;
    int pitch;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (direct) {
        out = reinterpret_cast<uint32_t*>(static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(place_.y) * surface->pitch) +
              place_.x;
        pitch = surface->pitch / 4;
    } else {
        picture_.resize(static_cast<std::size_t>(place_.w) * place_.h);
        out = picture_.data();
        pitch = place_.w;
    }
    if (!changedPieces && freshSurface)
        scaler_.renderWhole(frame, out, place_.w, place_.h, pitch, freshSurfaceWorkers());
    else if (changedPieces || (from == 0 && to == place_.h))
        scaler_.render(frame, out, place_.w, place_.h, pitch, changedPieces);
    else
        scaler_.renderRows(frame, out, place_.w, place_.h, pitch, from, to);
    if (!direct) {
        for (const SDL_Rect& band : drawnBands()) {
            const int x = band.x - place_.x, y = band.y - place_.y;
            auto* at = static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(band.y) * surface->pitch +
                       band.x * surface->format->BytesPerPixel;
            SDL_ConvertPixels(band.w, band.h, SDL_PIXELFORMAT_ARGB8888,
                              picture_.data() + static_cast<std::ptrdiff_t>(y) * place_.w + x, place_.w * 4, format, at,
                              surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// The window around the picture, black.
void WindowBackend::fillBorders(SDL_Surface* surface) {
    const SDL_Rect borders[4] = {
        {0, 0, surface->w, place_.y},
        {0, place_.y + place_.h, surface->w, surface->h - place_.y - place_.h},
        {0, place_.y, place_.x, place_.h},
        {place_.x + place_.w, place_.y, surface->w - place_.x - place_.w, place_.h},
    };
    for (const SDL_Rect& r : borders)
        if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, 0, 0, 0));
}

// ---------------------------------------------------------------- The text cursor

WindowBackend::CursorLook WindowBackend::cursorLook() {
    const Screen& screen = machine_->screen;
    if (!screen.inputCursor.shown || std::fmod(now(), 2 * kBlinkSeconds) >= kBlinkSeconds) return {};
    return {true, screen.row(), screen.rawColumn(), screen.inputCursor.overwrite};
}

// When the blink next changes while a read waits; for ever otherwise.
double WindowBackend::nextBlink() {
    if (!machine_ || !machine_->screen.inputCursor.shown) return std::numeric_limits<double>::infinity();
    return (std::floor(now() / kBlinkSeconds) + 1) * kBlinkSeconds;
}

// The cursor's scan lines in the cell, on the window: two lines near the cell's foot (as the VGA's
// 13 and 14 of 16) while typing inserts, the lower half while it overwrites.
SDL_Rect WindowBackend::cursorRect(const CursorLook& look) const {
    const ModeInfo& mode = machine_->screen.info();
    const int h = mode.cellHeight;
    const int top = look.overwrite ? h / 2 : h * 13 / 16, bottom = look.overwrite ? h : h * 14 / 16 + 1;
    const int x0 = (look.column - 1) * mode.cellWidth, x1 = x0 + mode.cellWidth;
    const int y0 = (look.row - 1) * h + top, y1 = (look.row - 1) * h + bottom;
    auto across = [&](int x) { return place_.x + static_cast<int>(static_cast<int64_t>(x) * place_.w / shownWidth_); };
    auto down = [&](int y) { return place_.y + static_cast<int>(static_cast<int64_t>(y) * place_.h / shownHeight_); };
    SDL_Rect r{across(x0), down(y0), across(x1) - across(x0), down(y1) - down(y0)};
    r.w = std::max(r.w, 1);
    r.h = std::max(r.h, 1);
    return r;
}

// Takes the cursor away where it stood (putting the picture's own pixels back, unless the whole
// picture was just drawn) and draws it where it stands now, in the colour typed text takes.
void WindowBackend::showCursor(SDL_Surface* surface, bool pictureRedrawn) {
    CursorLook look = cursorLook();
    if (shownWidth_ <= 0 || shownHeight_ <= 0 || !placedOn_) look = {};
    if (!pictureRedrawn && look == shownCursor_) return;
    SDL_Rect rects[2];
    int count = 0;
    if (shownCursor_.on && !pictureRedrawn) {
        // The picture's own rows drawn again where the cursor stood.
        SDL_Rect old = cursorRect(shownCursor_);
        SDL_Rect inside{place_.x, place_.y, place_.w, place_.h};
        if (SDL_IntersectRect(&old, &inside, &old)) {
            drawPicture(surface, nullptr, old.y - place_.y, old.y + old.h - place_.y, false);
            rects[count++] = old;
        }
    }
    if (look.on) {
        const Screen& screen = machine_->screen;
        const Rgb ink = shownPalette_[screen.foreground & (screen.info().text ? 15 : screen.colorMask())];
        SDL_Rect r = cursorRect(look);
        SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, ink.r, ink.g, ink.b));
        rects[count++] = r;
    }
    shownCursor_ = look;
    if (!pictureRedrawn && count > 0) SDL_UpdateWindowSurfaceRects(window_, rects, count);
}

// ---------------------------------------------------------------- The speaker

// A sound that follows the last one closely keeps its distance from it in the stream, so tones join
// without gaps whatever the sound card's timing; a sound after a silence starts with the next piece
// the sound card asks for.
void WindowBackend::sound(const Sound& s) {
    checkOpen();
    if (!openSound()) return;
    SDL_LockAudioDevice(audio_);
    int64_t next = wave_.position();
    int64_t start = next;
    double gap = s.start - lastEndTime_;
    if (gap > -1e-6 && gap < kJoinSeconds) start = std::max(next, lastEndSample_ + wave_.samples(gap));
    int64_t soundEnd = start + wave_.samples(s.soundSeconds);
    int64_t end = start + wave_.samples(s.seconds);
    wave_.add(start, soundEnd, end, s.speakerHz);
    lastEndSample_ = end;
    lastEndTime_ = s.start + s.seconds;
    probeStart_ = s.speakerHz > 0 && soundEnd > start ? start : -1;
    SDL_UnlockAudioDevice(audio_);
}

// Returns a little before the sound ends: when the clock is within kEarlySeconds of its end, or
// when the sound card is within two of its pieces of it, whichever comes first. Near the end the
// wait looks at the sound card's progress every few milliseconds; the sound card's thread never
// wakes this one (an event sent from that thread can reach the window system after the window is
// gone, which ends the process with an X error).
void WindowBackend::waitForSound(double end) {
    bool watching = audio_ && std::abs(end - lastEndTime_) < 1e-9;
    int64_t ready = lastEndSample_ - 2 * static_cast<int64_t>(audioBufferSamples_);
    for (;;) {
        pump();
        double t = now();
        if (t >= end - kEarlySeconds) break;
        if (watching && t >= end - kMostEarlySeconds && renderedTo_.load() >= ready) break;
        double until = end - kEarlySeconds;
        if (watching) until = t < end - kMostEarlySeconds ? end - kMostEarlySeconds : std::min(until, t + kSoundLookSeconds);
        if (dirty_ || forcePresent_) until = std::min(until, nextFrame_);
        waitEvent(std::min(until, noticeDue()));
    }
}

void WindowBackend::audioCallback(void* user, Uint8* stream, int length) {
    auto* self = static_cast<WindowBackend*>(user);
    self->wave_.render(reinterpret_cast<int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(int16_t));
    int64_t position = self->wave_.position();
    self->renderedTo_.store(position);
    if (self->probe_ && self->probeStart_ >= 0 && self->probeStart_ < position) {
        self->probe_->soundOut = steadyNanoseconds();
        self->probeStart_ = -1;
    }
}

// ---------------------------------------------------------------- Running a program

int runInWindow(const char* name, Program program, int, char**) {
    try {
        Settings settings = Settings::load();
        WindowBackend backend(name, settings);
        watchEndingSignals();
        Console console(backend);
        console.machine().applySettings(settings);
        RunOutcome outcome = runProgram(console, program);
        if (endingSignal) return 128 + endingSignal;
        return outcome.how == RunOutcome::error ? 1 : 0;
    } catch (const NoWindow& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return kNoWindowStatus;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
}
