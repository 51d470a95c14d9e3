// SIGTERM, SIGINT and SIGHUP as a request to end a run the way a closed window ends it: the program
// is stopped at its next wait or printer line, and its files and print job are closed whole.
#pragma once

#include <string>

// Takes the three signals where they still have their default action (a backend that handles them
// itself keeps its own way); calling it again changes nothing.
void watchTerminationSignals();
// The signal that asked the run to end, 0 while none has.
int terminationSignal();
// "ended by SIGTERM": how the signal that asked the run to end is named in messages.
std::string terminationReason();
// Stops the program (as ProgramStopped) once a signal has asked the run to end.
void stopIfTerminated();
