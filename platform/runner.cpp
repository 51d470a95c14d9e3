// Running a program to its end, with restarts, and showing a run-time error.
#include "platform/runner.h"

#include <cstdio>
#include <exception>

#include "platform/machine.h"
#include "platform/termination.h"

namespace {

constexpr double kErrorShownSeconds = 5.0;

// The message stands on the bottom row until a key or five seconds.
void showError(Console& con, const std::string& message) {
    Machine& m = con.machine();
    Screen& s = m.screen;
    m.screenHeld = false;
    s.setWindow(1, s.info().rows);
    s.setCursor(s.info().rows, 1);
    s.foreground = s.info().text ? 15 : s.colorMask();
    s.background = 0;
    std::string line = cp852::fromUtf8(message).substr(0, static_cast<std::size_t>(s.info().columns - 1));
    line.resize(static_cast<std::size_t>(s.info().columns - 1), ' ');
    s.putText(line);
    m.changed();
    double deadline = m.backend.now() + kErrorShownSeconds;
    while (m.backend.now() < deadline) {
        m.backend.waitUntil(deadline, true);
        if (!m.keys.empty()) {
            m.keys.pop();
            break;
        }
    }
}

// A line left open is ended as any printed line is, then the print job ends. Returns the message
// of a printer that failed, "" when the job went out.
std::string finishPrinter(Console& con) {
    Machine& m = con.machine();
    if (!m.printer) return {};
    try {
        if (!m.printerLine.empty()) {
            std::string line = std::move(m.printerLine);
            m.printerLine.clear();
            m.printer->line(line);
        }
        m.printer->finish();
    } catch (const std::exception& error) {
        try {
            m.printer->finish();
        } catch (const std::exception&) {
        }
        return error.what();
    }
    return {};
}

}  // namespace

RunOutcome runProgram(Console& console, Program program, bool showErrors) {
    Machine& m = console.machine();
    RunOutcome outcome;
    // How the next pass starts: the first time as it stands, after a restart with the machine
    // cleared, after a fresh start as a new run. The clearing is inside the pass, so that a stop
    // that comes during it ends the run as any other does.
    enum class Pass { first, restarted, afresh } pass = Pass::first;
    for (;;) {
        try {
            if (pass == Pass::restarted) m.restart();
            if (pass == Pass::afresh) {
                std::string printerFault = finishPrinter(console);
                if (!printerFault.empty()) throw RuntimeError(printerFault);
                clearBetweenPrograms(console);
            }
            program(console);
            outcome.how = RunOutcome::ended;
        } catch (const ProgramEnded&) {
            outcome.how = RunOutcome::ended;
        } catch (const ProgramRestarted&) {
            pass = Pass::restarted;
            continue;
        } catch (const ProgramStartedAfresh&) {
            pass = Pass::afresh;
            continue;
        } catch (const ProgramStopped& stop) {
            outcome.how = RunOutcome::stopped;
            outcome.message = stop.reason;
            outcome.scriptFailed = stop.failure;
        } catch (const RuntimeError& error) {
            outcome.how = RunOutcome::error;
            outcome.message = error.what();
        } catch (const std::exception& error) {
            outcome.how = RunOutcome::error;
            outcome.message = std::string("Internal error: ") + error.what();
        }
        break;
    }
    m.backend.programEnded();
    // A printout that did not go out whole is never success.
    std::string printerFault = finishPrinter(console);
    // A run ended by a signal stays so: the job it cut short is part of its message.
    if (!printerFault.empty() && terminationSignal()) {
        if (outcome.how != RunOutcome::stopped) outcome.message = terminationReason();
        outcome.how = RunOutcome::stopped;
        outcome.message += "; " + printerFault;
    } else if (!printerFault.empty() && outcome.how != RunOutcome::error) {
        outcome.how = RunOutcome::error;
        outcome.message = printerFault;
        outcome.scriptFailed = false;
    }
    if (outcome.how == RunOutcome::error) {
        std::fprintf(stderr, "%s\n", outcome.message.c_str());
        if (showErrors) {
            try {
                showError(console, outcome.message);
            } catch (const ProgramStopped&) {
            } catch (const std::exception&) {
            }
        }
    }
    return outcome;
}

void clearBetweenPrograms(Console& console) {
    Machine& m = console.machine();
    m.reset();
    m.keys.clear();
    m.screen.inputCursor = {};
    m.printer.reset();
}
