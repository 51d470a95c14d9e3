// The contract between the console core and a backend (a real window or the headless machine). A
// backend only presents finished frames, delivers keys, keeps time and takes sound; everything
// else lives in the core.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class Machine;
class PrinterOutput;

struct Rgb {
    uint8_t r, g, b;
};

// What the screen shows: the indexed pixels of the shown page and the palette that colours them.
struct Frame {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;
    std::array<Rgb, 16> palette{};
    int mode = 0;
};

// One sound of the speaker. `hz` is the frequency asked for, `speakerHz` what the PC's timer makes
// of it (0 for a rest); the speaker sounds for `soundSeconds` from `start` and the whole sound
// (a note's silent last eighth included) lasts `seconds`.
struct Sound {
    double hz = 0;
    double speakerHz = 0;
    double start = 0;
    double soundSeconds = 0;
    double seconds = 0;
};

// Things a headless run writes to its event log.
struct Event {
    enum Kind { mode, open, close, shell, printer } kind;
    int number = 0;
    std::string text;  // file name, command line or printer line (UTF-8)
    std::string as;    // for open: random, input, output, append, image
};

// The window's title for a program: its name and the suite's ("payroll — Suite"); the launcher,
// named "suite", has the suite's alone ("Suite").
std::string windowTitle(std::string_view program);

class Backend {
public:
    virtual ~Backend() = default;
    // Called once when a console takes this backend.
    virtual void attach(Machine& machine) { machine_ = &machine; }
    // Seconds since the program started.
    virtual double now() = 0;
    // Sleeps until `deadline`, or until a key arrives when `wakeOnKey`; keys go into the machine's
    // key buffer meanwhile. Returns at once when the deadline has passed.
    virtual void waitUntil(double deadline, bool wakeOnKey) = 0;
    // A poll found no key: the backend may sleep a little (a real window) or let a little virtual
    // time pass (headless), so that a program waiting for a key costs next to nothing.
    virtual void idle() = 0;
    // Takes pending events without waiting.
    virtual void pump() = 0;
    // Stops the program (ProgramStopped) when the run must end now: a closed window, a signal, a
    // time limit. Called by long computations and by waits outside the backend (a printer command);
    // cheap, and it lets no time pass.
    virtual void checkStop() { pump(); }
    // The screen changed; the backend shows it now or at its next frame. `urgent` marks a whole new
    // frame on view (a page copy onto the shown page, another page shown): the backend shows such
    // frames at most one a display refresh, so that a page-flipping animation runs at the
    // display's rate, and the headless machine lets one display frame of virtual time pass.
    virtual void screenChanged(bool urgent) = 0;
    // Starts a sound at sound.start; the caller then waits until it has ended.
    virtual void sound(const Sound& sound) = 0;
    // Returns when the speaker is ready for a sound starting at `end`: a backend may return a little
    // early so that the next sound follows without a gap.
    virtual void waitForSound(double end) { waitUntil(end, false); }
    virtual void record(const Event&) {}
    // The program now running in this backend's window, by its name: the window's title follows
    // it (windowTitle). A backend without a window ignores it.
    virtual void programStarted(const std::string& /*name*/) {}
    // The program has ended (runProgram is about to return): a window ends a recording of its keys.
    virtual void programEnded() {}
    // The clock the program reads, as seconds since 1970 in local time (so that the broken-down UTC
    // fields of this value are the local date and time). The host's clock unless overridden.
    virtual double wallClock();
    // Where printer lines go when the backend has a printer of its own (a web page's printer
    // panel); nullptr leaves the choice to the `printer` setting.
    virtual std::shared_ptr<PrinterOutput> printer() { return nullptr; }

protected:
    Machine* machine_ = nullptr;
};
