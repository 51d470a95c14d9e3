// The launcher's list in a real window shows each key's change in one picture, whole: a session of
// ten moves of the mark gives exactly ten pictures more than a session without them. Run as
// `echo_check`; it starts itself again as `echo_check --child` for each session. Exit status 0
// when all holds, 1 when not, 77 without a display or xdotool.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/window/window_backend.h"
#include "platform/runner.h"
#include "tests/window/x_display.h"
#include "tools/suite/launcher.h"

namespace {

constexpr const char* kTitle = "echo-check";
constexpr int kMoves = 10;

// The launcher in a window, then the number of pictures it showed.
int childRun() {
    WindowProbe probe;
    try {
        WindowBackend backend(kTitle, Settings{}, &probe);
        Console console(backend);
        runProgram(console, launcher);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("pictures %lld\n", static_cast<long long>(probe.presents.load()));
    return 0;
}

// A session of `moves` alternate Down and Up keys, then Esc: the pictures shown, -1 on failure.
long long session(const char* self, int moves) {
    int output = -1;
    pid_t child = startChild(self, &output);
    if (child < 0) return -1;
    std::string windowId = waitForWindow(child);
    if (!windowId.empty()) {
        run({"xdotool", "windowfocus", "--sync", windowId});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int k = 0; k < moves; ++k) {
            run({"xdotool", "key", k % 2 ? "Up" : "Down"});
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run({"xdotool", "key", "Escape"});
    }
    int status = endOf(child, 5);
    long long pictures = -1;
    std::sscanf(readAll(output).c_str(), "pictures %lld", &pictures);
    return status == 0 && !windowId.empty() ? pictures : -1;
}

int driver(const char* self) {
    if (int skip = skipUnlessReady({"xdotool"})) return skip;
    long long without = session(self, 0), with = session(self, kMoves);
    bool ok = without > 0 && with - without == kMoves;
    std::printf("%s: %d moves of the mark gave %lld pictures more (%lld against %lld without them)\n",
                ok ? "ok" : "FAILED", kMoves, with - without, with, without);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return childRun();
    return driver(argv[0]);
}
