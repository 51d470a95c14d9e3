// The page's program: the launcher, or the program that the page's address names (index.html#NAME)
// first and the launcher after it, all in one console on the web backend; and the replay of a
// recording that the page's address holds (index.html#run=...) or that the person opens.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/backends/web/web_backend.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "platform/text/cp852.h"
#include "tools/suite/registry.h"
#include "tools/suite/launcher.h"

namespace {

WebBackend* theBackend = nullptr;
std::string textForPage;

// clang-format off
EM_JS(void, jsStartName, (char* buffer, int size), { stringToUTF8(SuitePage.startName(), buffer, size); });
EM_JS(void, jsReady, (), { SuitePage.ready(); });
// The recording that the page's address holds, as the page has read it (its own size limit kept):
// its text in memory that the caller frees, or null when the address holds none.
EM_ASYNC_JS(char*, jsLinkScript, (), {
    const text = await SuitePage.linkScript();
    if (text === null) return 0;
    const size = lengthBytesUTF8(text) + 1, at = _malloc(size);
    stringToUTF8(text, at, size);
    return at;
});
EM_JS(void, jsRefused, (const char* from, const char* why), { SuitePage.refused(UTF8ToString(from), UTF8ToString(why)); });
// clang-format on

bool knownProgram(const std::string& name) { return name == WebBackend::kLauncherName || suiteProgram(name); }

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
    try {
        con.waitKey();
    } catch (const ProgramStopped&) {
        // A recording opened meanwhile: the page's program replays it next.
    }
    clearBetweenPrograms(con);
}

// One run on the page's console: the program of that name, or the launcher (any other name).
void runOne(Console& con, WebBackend& backend, const std::string& name) {
    const ProgramEntry* program = suiteProgram(name);
    if (!program) {
        backend.programStarted(WebBackend::kLauncherName);
        runProgram(con, pageLauncher);
        clearBetweenPrograms(con);
        return;
    }
    clearBetweenPrograms(con);
    backend.awaitStart(name);
    backend.programStarted(name);
    RunOutcome outcome = runProgram(con, program->function, false);
    clearBetweenPrograms(con);
    if (outcome.how == RunOutcome::error) showError(con, name, outcome.message);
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
// The run on view (or the last) as a keyboard script, for the page's link.
EMSCRIPTEN_KEEPALIVE const char* web_run_script() {
    textForPage = theBackend ? theBackend->runScript() : std::string();
    return textForPage.c_str();
}
// A recording opened on the page (`from`: its file's name): "" when it is replayed next, else why not.
EMSCRIPTEN_KEEPALIVE const char* web_open_recording(const char* text, const char* from) {
    textForPage = theBackend ? theBackend->openRecording(text, from, knownProgram) : std::string("the page is not ready");
    return textForPage.c_str();
}
}

int main() {
    // The page's file system starts with a mask that takes every permission from a new file; a file
    // a program writes gets the usual ones, so that it reads back.
    ::umask(022);
    static WebBackend backend;
    theBackend = &backend;
    // A link's replay comes first, before the visitor's drive is mounted at all.
    if (char* link = jsLinkScript()) {
        std::string refusal = backend.openRecording(link, "a link", knownProgram);
        std::free(link);
        if (!refusal.empty()) jsRefused("a link", refusal.c_str());
    }
    std::string next = backend.takeReplay();
    if (next.empty()) backend.mountDrive();
    else ::mkdir(kWebDrive, 0755);
    ::chdir(kWebDrive);
    static Console console(backend);
    jsReady();

    if (next.empty()) {
        char asked[64] = {};
        jsStartName(asked, sizeof asked);
        next = asked;
    }
    // The launcher's own end (Esc, which the page's launcher takes for nothing) shows it again: the
    // page has nowhere else to go. A recording opened ends the run on view, and its replay follows.
    for (;;) {
        runOne(console, backend, next);
        next = backend.takeReplay();
        if (next.empty() && !backend.driveMounted()) backend.mountDrive();
    }
    return 0;
}
