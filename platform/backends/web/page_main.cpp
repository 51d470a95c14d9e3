// The page's program: the launcher, or the program that the page's address names (index.html#NAME)
// first and the launcher after it, all in one console on the web backend.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/backends/web/web_backend.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "tools/suite/registry.h"
#if __has_include("tools/suite/launcher.h")
#include "tools/suite/launcher.h"
#define SUITE_HAS_LAUNCHER 1
#endif

namespace {

WebBackend* theBackend = nullptr;
std::string textForPage;

// clang-format off
EM_JS(void, jsStartName, (char* buffer, int size), { stringToUTF8(SuitePage.startName(), buffer, size); });
EM_JS(void, jsReady, (), { SuitePage.ready(); });
// clang-format on

const ProgramEntry* programNamed(const std::string& name) {
    for (const ProgramEntry& p : suitePrograms())
        if (name == p.name) return &p;
    return nullptr;
}

#ifndef SUITE_HAS_LAUNCHER
// Until the suite has its launcher: the programs by name, the marked one started with Enter.
void launcher(Console& con) {
    const auto& programs = suitePrograms();
    int marked = 0;
    for (;;) {
        con.setColor(7, 0);
        con.clear();
        con.print("SUITE"_cp);
        con.newLine();
        for (int i = 0; i < static_cast<int>(programs.size()); ++i) {
            con.setColor(i == marked ? 0 : 7, i == marked ? 7 : 0);
            con.print(std::string(" ") + programs[i].name + " ");
        }
        con.setColor(7, 0);
        std::string key = con.waitKey();
        if (key == extendedKey(scan::up) && marked > 0) --marked;
        if (key == extendedKey(scan::down) && marked + 1 < static_cast<int>(programs.size())) ++marked;
        if (key == "\r") {
            con.machine().reset();
            runProgram(con, programs[marked].function);
            con.machine().reset();
            con.machine().printer.reset();
        }
    }
}
#endif

// What one program leaves behind is gone before the next: screen, keys typed ahead, print job.
void clearMachine(Console& con) {
    Machine& m = con.machine();
    m.reset();
    m.keys.clear();
    m.screen.inputCursor = {};
    m.printer.reset();
}

}  // namespace

// For the page's tests (called while the program waits).
extern "C" {
EMSCRIPTEN_KEEPALIVE const char* web_screen_text() {
    textForPage = theBackend ? theBackend->screenText() : std::string();
    return textForPage.c_str();
}
EMSCRIPTEN_KEEPALIVE int web_picture_current() { return theBackend && theBackend->pictureCurrent() ? 1 : 0; }
}

int main() {
    static WebBackend backend;
    theBackend = &backend;
    backend.mountDrive();
    ::chdir(kWebDrive);
    static Console console(backend);
    jsReady();

    char asked[64] = {};
    jsStartName(asked, sizeof asked);
    std::string name = asked;
    if (const ProgramEntry* program = programNamed(name)) {
        clearMachine(console);
        backend.setTitle(name + " \u2014 Suite");
        runProgram(console, program->function);
        clearMachine(console);
    }
    // The launcher's own end (Esc) shows it again: the page has nowhere else to go.
    for (;;) {
        backend.setTitle("Suite");
        RunOutcome outcome = runProgram(console, launcher);
        clearMachine(console);
        if (outcome.how == RunOutcome::stopped) break;
    }
    return 0;
}
