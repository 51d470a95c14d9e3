// The state of one running program's machine: one of each subsystem (screen, keyboard buffer,
// drawing and music state, random generator, disks, printer) and the ways a program stops. Shared
// by the console's concerns and read by the backends.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/backend.h"
#include "platform/files/disks.h"
#include "platform/keyboard/keyboard.h"
#include "platform/printer/printer.h"
#include "platform/screen/draw.h"
#include "platform/screen/screen.h"
#include "platform/settings.h"
#include "platform/sound/music.h"
#include "platform/text/numbers.h"

// ---------------------------------------------------------------- How a program stops
// A run-time error: the program ends with this one-line message.
struct RuntimeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct ProgramEnded {};      // the end operation
struct ProgramRestarted {};  // the restart operation
// Started again from the top as a new run (the window's recording key): as a restart, and the keys
// typed ahead and the print job end too.
struct ProgramStartedAfresh {};
struct ProgramStopped {      // stopped from outside: window closed, headless limit reached
    std::string reason;
    bool failure = false;    // a script step that timed out or was left pending
};

// ---------------------------------------------------------------- The machine
class Machine {
public:
    explicit Machine(Backend& backend);
    // Clears what a restart clears: the drawing and music state, the random generator and a
    // printer line not yet ended. The screen stays as it is, and keys typed stay pending.
    void restart();
    // A restart on a fresh screen: mode 0 with its colours.
    void reset();
    // Takes the run's settings: the `drive.X` folders go into the drive table, relative ones from
    // the current folder.
    void applySettings(const Settings& s);

    Backend& backend;
    Screen screen;
    KeyBuffer keys;
    DrawState drawState;
    MusicState musicState;
    RandomGenerator random;
    Disks disks;
    Settings settings;         // the run time's settings for this run (printer, drives)
    std::shared_ptr<PrinterOutput> printer;
    std::string printerLine;   // the printer line being built (End::stay)
    double soundEnd = 0;       // when the speaker's last sound ends
    unsigned hiddenDrawings = 0;  // drawings on a page not on view, counted for the backend's notices

    // Presents the screen when it changed; cheap to call often. While the screen is held the
    // change is only noted, and shown when the hold ends.
    void changed(bool urgent = false);
    bool screenHeld = false;
    bool heldChange = false;
    void record(const Event& e) { backend.record(e); }
};

// The beep of a full field: it does not hold the program, and sounds only when the speaker is
// quiet, so a paste or keys typed ahead past the end give one beep, not one for every key.
void fullFieldBeep(Machine& machine);
