// Running a program function to its end: restarts, the end operation, run-time errors and stops.
#pragma once

#include <string>

#include "platform/console.h"

struct RunOutcome {
    enum How { ended, stopped, error } how = ended;
    std::string message;   // UTF-8
    bool scriptFailed = false;  // a script step timed out or was left pending
};

// Runs `program` on `console` until it ends; a restart clears the program's state, leaves the
// screen as it is and calls it again. A run-time error is shown on the bottom row until a key or
// five seconds, unless the caller shows it itself (`showErrors` false).
RunOutcome runProgram(Console& console, Program program, bool showErrors = true);

// What one program leaves behind is gone before the next in the same console: the screen back in
// mode 0, colours, text window, pages, drawing and music state (as a restart clears them), and
// keys typed ahead, the read's cursor and the print job too.
void clearBetweenPrograms(Console& console);
