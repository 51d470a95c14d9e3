// The web backend: the console in a page's canvas, the page's keyboard, the speaker through
// WebAudio, the printer in a panel beside the canvas and the drive in a folder kept in the
// browser's IndexedDB. Built with emscripten's ASYNCIFY: every wait yields to the browser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/window/picture.h"

// The folder of emscripten's file system behind every drive letter, kept in IndexedDB in a database
// of the same name (which index.html opens while the page loads).
inline constexpr const char* kWebDrive = "/suite";

class WebBackend : public Backend {
public:
    WebBackend();

    double now() override;
    void waitUntil(double deadline, bool wakeOnKey) override;
    void idle() override;
    double wallClock() override;
    void pump() override;
    void screenChanged(bool urgent) override;
    void sound(const Sound& sound) override;
    void waitForSound(double end) override;
    void record(const Event& event) override;
    std::shared_ptr<PrinterOutput> printer() override;
    void programStarted(const std::string& name) override;  // the page's title follows it
    // Before a program that plays sound starts from the page's address: the screen shown, and a
    // key or a tap awaited (the browser lets the page sound only after one).
    void awaitStart(const std::string& name);

    // Mounts the drive folder from IndexedDB and puts the sample files there on the first visit.
    // False when the browser refuses to keep files, or another tab of the page has the drive (the
    // page says so; files then fail to save).
    bool mountDrive();
    // Writes every file closed since the last call to IndexedDB; a failure is a run-time error
    // naming the file.
    void saveFiles();

    // For the page's tests: the screen as screen.txt reads it, and whether the picture shown is
    // the screen's latest.
    std::string screenText();
    bool pictureCurrent() const;
    // The frame on view as RGB bytes, as the headless machine's screen.png has it.
    const std::string& frameRgb();
    int frameSize() const;  // its width times 65536 plus its height
    // Draws the whole picture again, at the size the page now gives it.
    void redraw();

private:
    // One sleep of at most `seconds`, woken early by a key (when asked) or by the next animation
    // frame while the picture waits to be shown.
    void sleep(double seconds, bool wakeOnKey);
    void present();
    // Draws what changed of `frame` since the picture last drawn (all of it when `whole`) into
    // the canvas's pixels and hands the changed rectangle to the page.
    void drawPicture(const Frame& frame, bool whole);
    void showCursor();
    void takeKey(int code);
    void yieldIfBusy();
    void advanceHeldClock(double deadline);
    double realNow();

    double start_ = 0;  // emscripten_get_now() / 1000 at the start
    double lastYield_ = 0;  // real time
    bool clockRead_ = false;          // the program read the clock since the last poll
    uint64_t idleGeneration_ = ~0ull;  // the screen's generation at the last poll
    // The held clock, which the page's tests ask for: virtual time that jumps instead of passing,
    // as on the headless machine, up to a time the page sets, so that a script snaps the same
    // frames of an animation as it does there.
    bool heldClock_ = false;
    double heldNow_ = 0;
    bool dirty_ = true;
    uint64_t presentedGeneration_ = ~0ull;
    std::vector<uint8_t> shownPixels_;
    std::array<Rgb, 16> shownPalette_{};
    int shownWidth_ = 0;
    // The canvas's pixels, at the picture's size in device pixels (the page sets it), enlarged as
    // the window enlarges its picture.
    PictureScaler scaler_;
    std::vector<uint32_t> picture_;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    std::vector<uint8_t> changedPieces_;
    std::string frameRgb_;
    struct CursorLook {
        bool on = false;
        int row = 0, column = 0;
        bool overwrite = false;
        int ink = 0;
        bool operator==(const CursorLook&) const = default;
    };
    CursorLook cursorLook();
    CursorLook shownCursor_;
    std::vector<std::string> closedFiles_;  // closed since the drive was last saved
};
