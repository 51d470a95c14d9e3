// The window backend's machinery: an SDL2 window that shows the screen as a 4:3 picture, the
// keyboard as code page 852 keys, and the speaker through the sound card. runInWindow (window.h) is
// the usual way in; the class is open to the window's tests and benchmarks.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/window/picture.h"
#include "platform/keyboard/script_recorder.h"
#include "platform/settings.h"
#include "platform/sound/speaker.h"
#include "platform/video/video.h"

// Moments a benchmark wants to see, in nanoseconds of the steady clock (0: not yet).
struct WindowProbe {
    std::atomic<int64_t> firstPresent{0};   // the first picture of the program's screen shown that is not all black
    std::atomic<int64_t> lastKey{0};        // the last key event taken from the window system
    std::atomic<int64_t> soundOut{0};       // the audio callback handed out the first sample of the last sound
    std::atomic<int64_t> presents{0};       // pictures shown so far
};

int64_t steadyNanoseconds();

// No window could open here: no display, one that cannot be reached, or a window it refused. The
// message is the cause alone ("no display answers at :99").
struct NoWindow : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where the window's screenshots, recordings and videos go: Suite in the user's pictures folder
// (XDG_PICTURES_DIR from the environment or user-dirs.dirs, else ~/Pictures), made at first use,
// never the folder the program works in. Throws std::runtime_error naming it when it cannot be made.
std::filesystem::path captureFolder();
// "NAME-yyyymmdd-hhmmss.EXT" in the capture folder, numbered on when that name is taken.
std::filesystem::path captureFile(const std::string& name, const char* extension);

class WindowBackend : public Backend {
public:
    // Opens the window (throws NoWindow when it cannot), titled after the program `name`
    // (windowTitle); it is mapped with the first picture. The sound card is opened when a sound
    // starts, never before the first one, and closed while the speaker is silent.
    WindowBackend(const char* name, const Settings& settings, WindowProbe* probe = nullptr);
    ~WindowBackend() override;
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    double now() override;
    void waitUntil(double deadline, bool wakeOnKey) override;
    void idle() override;
    void pump() override;
    void screenChanged(bool urgent) override;
    void sound(const Sound& sound) override;
    void waitForSound(double end) override;
    double wallClock() override;
    void programStarted(const std::string& name) override;
    void programEnded() override;

    // The sound library's driver once the sound card has been opened ("" until then, or without one).
    const std::string& soundDriver() const { return soundDriver_; }
    Uint32 windowId() const { return SDL_GetWindowID(window_); }

private:
    // The 4:3 picture at scale 1; every mode is shown at this shape.
    static constexpr int kPictureWidth = 640;
    static constexpr int kPictureHeight = 480;
    static constexpr double kForever = std::numeric_limits<double>::infinity();
    // The launcher's own name, under which its list runs.
    static constexpr const char* kLauncherName = "suite";
    // "mm-dd-yyyy hh:mm:ss" of a clock reading (seconds since 1970 in local time).
    static std::string clockText(double clock);

    // Waits for events until `until` (seconds) at the latest; false when it timed out.
    bool waitEvent(double until);
    void takeEvents();  // the pending events, and a stop when the window was closed
    void handle(const SDL_Event& e);
    void keyDown(const SDL_KeyboardEvent& key);
    void text(const char* utf8);
    void paste();
    void copyScreen();
    void push(std::string key);  // into the key buffer, and into a recording
    void saveScreenshot();
    void toggleRecording();
    void startRecording();
    void saveRecording();
    void breakProgram();
    // Ctrl+F7: a video of what the window shows, with its sound, until Ctrl+F7 again, the
    // program's end or the window's.
    void toggleVideo();
    void startVideo();
    void endVideo();
    void noVideo(const std::string& why);
    void silenceSpeaker();
    // The title: the program's and the suite's name, then a notice while one is shown, else the
    // way back to the list while a program runs from the launcher.
    std::string title() const;
    void showTitle();
    // A notice over the picture (and in the title) for a few seconds: what was done, and a second
    // line under it when given. A notice of a file names it and its folder.
    void notice(std::string text, std::string detail = {});
    void fileNotice(const std::string& what, const std::filesystem::path& file);
    void endNoticeIfDue();
    double noticeDue() const;
    void toggleFullscreen();
    void closeWindow();
    void checkOpen();
    void showWindow();
    void finishStart();
    bool openSound();
    void restSound();
    double restDue() const;

    // The text cursor while a read waits: where it stands and whether this moment of its blink
    // shows it. Drawn over the picture on the window's surface, never into the screen's pixels.
    struct CursorLook {
        bool on = false;
        int row = 0, column = 0;
        bool overwrite = false;
        bool operator==(const CursorLook&) const = default;
    };
    CursorLook cursorLook();
    double nextBlink();
    SDL_Rect cursorRect(const CursorLook& look) const;
    void showCursor(SDL_Surface* surface, bool pictureRedrawn);

    // The notice drawn over the picture on the window's surface, never into the screen's pixels:
    // its box is drawn when it appears, changes or goes, and again where the picture is drawn
    // under it.
    std::vector<std::string> noticeLines(int columns) const;
    void placeNotice();
    void drawNotice(SDL_Surface* surface);
    void showNotice();

    void presentIfDue();
    void present();
    // Returns whether the notice was drawn again over the rows it drew.
    bool drawPicture(SDL_Surface* surface, const uint8_t* changedPieces, int from, int to, bool freshSurface);
    void markSourceRows(int from, int to, std::vector<uint8_t>& pieces) const;
    std::vector<SDL_Rect> drawnBands() const;
    void fillBorders(SDL_Surface* surface);
    bool frameDue() const;
    void placePicture(int outWidth, int outHeight);

    static void audioCallback(void* self, Uint8* stream, int length);

    WindowProbe* probe_;
    std::string name_;        // the program's, for the names of screenshots and recordings
    std::string startClock_;  // the clock when the program started, "mm-dd-yyyy hh:mm:ss"
    double programStart_ = 0; // and when on this backend's clock
    ScriptRecorder recorder_;
    bool launcherRun_ = false;       // the window was opened for the launcher ("suite")
    bool running_ = true;            // a program (or the launcher's list) runs; false once it ended
    bool breakPending_ = false;      // Ctrl+Break: the program ends at its next call
    bool afreshPending_ = false;     // Ctrl+F6: the program starts again from the top, recorded
    bool recordNextStart_ = false;   // Ctrl+F6 in the launcher's list: record the next program
    std::unique_ptr<VideoWriter> video_;  // Ctrl+F7: the video being made, encoded on its own thread
    double videoStart_ = 0;          // when it began, on this backend's clock
    Sound lastSound_;                // the speaker's last sound, which a video begun while it sounds takes
    std::string notice_;             // what the notice tells for a few seconds ("" when nothing)
    std::string noticeDetail_;       // and its second line
    double noticeUntil_ = 0;
    bool noticeChanged_ = false;     // not yet drawn as it stands (or taken away)
    bool noticeShown_ = false;       // its box stands on the surface at noticeRect_
    SDL_Rect noticeRect_{};
    std::vector<uint32_t> noticePixels_;  // the box as placed, in ARGB, for the surface's own layout
    RecordedRun recorded_;           // what the recording's replay needs of the run
    std::chrono::steady_clock::time_point start_;
    SDL_Window* window_ = nullptr;
    PictureScaler scaler_;
    std::vector<uint32_t> picture_;  // the picture in ARGB, for a surface of another pixel layout
    std::vector<uint8_t> changedPieces_;  // of the frame rows, PictureScaler::kPiece pixels each
    SDL_Rect place_{};               // where the picture stands in the window
    SDL_Surface* placedOn_ = nullptr;
    // The frame last shown, to skip a present when only a hidden page changed.
    std::vector<uint8_t> shownPixels_;
    std::array<Rgb, 16> shownPalette_{};
    int shownWidth_ = 0, shownHeight_ = 0;
    bool fullscreen_ = false;
    bool closed_ = false;
    bool windowShown_ = false;
    bool started_ = false;

    double frameSeconds_ = 1.0 / 60;
    double nextFrame_ = 0;  // when the next display frame may be presented
    double lastPump_ = -1e9;
    int changesUnpumped_ = 0;
    bool dirty_ = true;
    double dirtySince_ = 0;  // the first change not shown yet was made then
    bool forcePresent_ = true;  // exposed or resized: show even an unchanged screen
    uint64_t presentedGeneration_ = ~0ull;
    uint64_t idleGeneration_ = ~0ull;  // the screen at the last key poll that found nothing
    bool clockRead_ = false;           // the program read the clock since that poll
    CursorLook shownCursor_;

    SDL_AudioDeviceID audio_ = 0;  // open while the speaker sounds
    bool soundMissing_ = false;
    std::string soundDriver_;
    double quietSince_ = 0;        // the sound card was opened then
    int audioBufferSamples_ = 0;
    SpeakerWave wave_;             // guarded by the audio device's lock
    int64_t lastEndSample_ = 0;    // where the last sound ends in the stream
    double lastEndTime_ = -1e9;    // and on the clock
    int64_t probeStart_ = -1;
    std::atomic<int64_t> renderedTo_{0};
};
