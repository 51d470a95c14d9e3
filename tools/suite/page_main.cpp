// The page's program: the launcher, or the program that the page's address names (index.html#NAME)
// first and the launcher after it, all in one console on the web backend.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/backends/web/web_backend.h"
#include "platform/text/cp852.h"
#include "platform/runner.h"
#include "tools/suite/registry.h"
#include "tools/suite/launcher.h"

namespace {

WebBackend* theBackend = nullptr;
std::string textForPage;

// clang-format off
EM_JS(void, jsStartName, (char* buffer, int size), { stringToUTF8(SuitePage.startName(), buffer, size); });
EM_JS(void, jsReady, (), { SuitePage.ready(); });
// clang-format on

// A run-time error on a screen of its own, as the launcher shows one, so that nothing the program
// put on the screen before it (a line that says a file was saved) stays beside it.
void showError(Console& con, const std::string& name, const std::string& message) {
    con.setColor(15, 1);
    con.clear();
    con.setCursor(10, 3);
    con.print(cp852::fromUtf8("Program " + name + " je završio greškom:"));
    std::string text = cp852::fromUtf8(message);
    for (std::size_t at = 0; at < text.size(); at += 76) {
        con.setCursor(con.cursorRow() + 1, 3);
        con.print(text.substr(at, 76));
    }
    con.setCursor(con.cursorRow() + 1, 3);
    con.print("Pritisnite neku tipku za popis programa."_cp);
    con.waitKey();
    clearBetweenPrograms(con);
}

}  // namespace

// For the page's tests (called while the program waits).
extern "C" {
EMSCRIPTEN_KEEPALIVE const char* web_screen_text() {
    textForPage = theBackend ? theBackend->screenText() : std::string();
    return textForPage.c_str();
}
EMSCRIPTEN_KEEPALIVE int web_picture_current() { return theBackend && theBackend->pictureCurrent() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* web_frame_rgb() { return theBackend ? theBackend->frameRgb().data() : nullptr; }
EMSCRIPTEN_KEEPALIVE int web_frame_size() { return theBackend ? theBackend->frameSize() : 0; }
// The page's picture has a new size: drawn whole again (called while the program waits).
EMSCRIPTEN_KEEPALIVE void web_redraw() {
    if (theBackend) theBackend->redraw();
}
}

int main() {
    // The page's file system starts with a mask that takes every permission from a new file; a file
    // a program writes gets the usual ones, so that it reads back.
    ::umask(022);
    static WebBackend backend;
    theBackend = &backend;
    backend.mountDrive();
    ::chdir(kWebDrive);
    static Console console(backend);
    jsReady();

    char asked[64] = {};
    jsStartName(asked, sizeof asked);
    std::string name = asked;
    if (const ProgramEntry* program = suiteProgram(name)) {
        clearBetweenPrograms(console);
        backend.awaitStart(name);
        backend.programStarted(name);
        RunOutcome outcome = runProgram(console, program->function, false);
        clearBetweenPrograms(console);
        if (outcome.how == RunOutcome::error) showError(console, name, outcome.message);
    }
    // The launcher's own end (Esc) shows it again: the page has nowhere else to go.
    for (;;) {
        backend.programStarted("suite");
        RunOutcome outcome = runProgram(console, launcher);
        clearBetweenPrograms(console);
        if (outcome.how == RunOutcome::stopped) break;
    }
    return 0;
}
