// The web backend: the console in a page's canvas, the page's keyboard, the speaker through
// WebAudio, the printer in a panel beside the canvas and the drive in a folder kept in the
// browser's IndexedDB. Built with emscripten's ASYNCIFY: every wait yields to the browser.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/headless/script.h"
#include "platform/backends/window/picture.h"
#include "platform/keyboard/script_recorder.h"

// The folder of emscripten's file system behind every drive letter, kept in IndexedDB in a database
// of the same name (which index.html opens while the page loads).
inline constexpr const char* kWebDrive = "/suite";
// The drive of a replay: a folder of the page's memory with the sample files alone, made afresh for
// each replay and kept nowhere.
inline constexpr const char* kReplayDrive = "/replay";

class WebBackend : public Backend {
public:
    static constexpr const char* kLauncherName = "suite";  // as programStarted names the launcher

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
    void programEnded() override;  // the run's recording ends, and a replay with it
    // Before a program that plays sound starts from the page's address: the screen shown, and a
    // key or a tap awaited (the browser lets the page sound only after one).
    void awaitStart(const std::string& name);

    // Mounts the drive folder from IndexedDB and puts the sample files there on the first visit.
    // False when the browser refuses to keep files, or another tab of the page has the drive (the
    // page says so; files then fail to save). A visit that opens with a link's replay mounts it
    // once that replay's run has ended, so that the replay never touches the visitor's files.
    bool mountDrive();
    bool driveMounted() const { return driveMounted_; }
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

    // ------------------------------------------------------------ Runs recorded and replayed
    // Every program's run is written down as a keyboard script from its start (the page's link
    // holds it); the record key (Ctrl+F6) also offers it as a file when the run ends, as the window
    // saves one.
    // The script of the run on view, or of the last one when the list is on view ("" before any).
    std::string runScript() const;
    // Takes a recording (a script file opened, or a link's): read by the headless machine's reader
    // and its limits, never run as anything but keys, on the program its header names (`known`
    // says whether the suite has it), else the program on view. Returns "" and ends the program on
    // view, so that the page's program starts the replay (takeReplay), or the reason it is refused.
    std::string openRecording(const std::string& text, const std::string& from,
                              const std::function<bool(const std::string&)>& known);
    // The program a replay asked for runs: its name ("suite" for the launcher), or "" when none is
    // pending. The run that follows is the replay's, on the replay drive with the recording's clock.
    std::string takeReplay();
    bool replaying() const { return replay_.active; }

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
    void push(const std::string& key);  // a key into the buffer, and into the run's recording
    void command(int code);             // one of the page's own keys (Ctrl+Break, Ctrl+F6)
    void startRun();
    void offerRecording();
    void tellPage();  // the page's title and controls follow the run on view
    // The replay's steps as far as they can go now; `settled` when the program waits with no key of
    // the script left unread (a wait's first look and the script's end take the settled screen).
    void runReplay(bool settled);
    bool screenShows(const std::string& utf8);
    void endReplay(const std::string& why);
    double replayDue();  // when the replay's next step is due, so that no sleep outlasts it
    double clockNow();   // the wall clock, as the program reads it
    // Takes the page's keys; `waiting` when the program waits (for a key, or sleeps), so that a
    // replay's step that takes the settled screen may run.
    void pumpAt(bool waiting);
    void takeCommands();  // throws what the page's own keys asked for: the run's end or new start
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
    bool driveMounted_ = false;

    // The run on view: its program, its start, its recording, and what the page's keys asked of it.
    std::string name_ = kLauncherName;
    bool running_ = false;          // a program (not the launcher's list) runs
    double programStart_ = 0;
    ScriptRecorder recorder_;
    std::string runHeader_;         // the first line of its recording
    std::string lastRun_;           // the last run's script, once it ended
    bool offerFile_ = false;        // the record key asked for this run's script as a file
    bool recordNext_ = false;       // asked in the list: the next program's run is offered
    bool breakPending_ = false, afreshPending_ = false, stopPending_ = false;
    // The clock a replay (or its `clock` step) set, when `clockSet_`: the wall clock is this plus now().
    double clockOffset_ = 0;
    bool clockSet_ = false;

    struct Replay {
        bool pending = false, active = false;
        bool begun = false;         // its run has started
        bool stepsOver = false;     // its steps ran out, or stopped: the keys are the person's
        std::string program;        // pending: the program it runs ("suite": the launcher)
        std::string from;           // "a link", or the file's name
        std::vector<ScriptStep> steps;
        double clock = 0;           // the clock at the program's start, when `clocked`
        bool clocked = false;
        std::size_t next = 0;
        bool holding = false;
        double holdUntil = 0;
    } replay_;
};
