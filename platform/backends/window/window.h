// The window backend: the program in a real window with the VGA picture, the keyboard and the PC
// speaker through the sound card.
#pragma once

#include "platform/console.h"

// The exit status when no window can open: no display, or one that cannot be reached.
inline constexpr int kNoWindowStatus = 6;

// Runs `program` in a window titled with its name and the suite's (windowTitle); returns the process exit status (0 when the program
// ended, 1 after a run-time error, kNoWindowStatus when no window could open).
int runInWindow(const char* name, Program program, int argc, char** argv);
