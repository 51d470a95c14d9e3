// Ending a run on SIGTERM, SIGINT or SIGHUP through the run time's own stop.
#include "platform/termination.h"

#include <signal.h>

#include <csignal>
#include <cstring>
#include <string>

#include "platform/machine.h"

namespace {
// The latest signal's number, 0 for none; the type is one that a handler may write while the
// program reads it.
volatile std::sig_atomic_t requested = 0;

void noteRequest(int sig) { requested = sig; }
}  // namespace

void watchTerminationSignals() {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        // A signal already ignored, as under nohup, stays ignored, and a second call skips the
        // handler set by the first.
        if (sigaction(sig, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = noteRequest;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

int terminationSignal() { return requested; }

std::string terminationReason() {
    int sig = requested;
    const char* name = sig ? ::sigabbrev_np(sig) : nullptr;
    return std::string("ended by SIG") + (name ? name : std::to_string(sig).c_str());
}

void stopIfTerminated() {
    // The request is not cleared, so each later call throws again.
    if (requested) throw ProgramStopped{terminationReason()};
}
