// The window backend: the program in a real window with the VGA picture, the keyboard and the PC
// speaker through the sound card.
#pragma once

#include <functional>
#include <string>

#include "platform/console.h"

// The exit status when no window can open: no display, or one that cannot be reached.
inline constexpr int kNoWindowStatus = 6;

// What a caller of runInWindow adds around the window: the line said when none can open, given
// the cause ("no display answers at :99"; by default "NAME: cannot open a window: CAUSE"), and
// what to do once it is open, before the program starts (false ends the run with kNoWindowStatus,
// its own message said), so that nothing is made on a machine where no window can open.
struct WindowStart {
    std::function<std::string(const std::string& cause)> cannotOpen;
    std::function<bool()> opened;
};

// Runs `program` in a window titled with its name and the suite's (windowTitle); returns the
// process exit status (0 when the program ended, 1 after a run-time error, kNoWindowStatus when no
// window could open).
int runInWindow(const char* name, Program program, int argc, char** argv, const WindowStart& start = {});
