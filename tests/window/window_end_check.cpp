// How a program in a window ends: by its own end after a key (many times over, since a fault in the
// window system's shutdown shows only now and then), by Ctrl+Break, which ends it as its own end
// would, and by SIGINT and SIGTERM, which close the window as its close button does: a file the
// program was still writing replaces nothing, so the old one stays whole. Exit status 0 when
// every end is as it should be, 1 when one is not, 77 when there is no display or no xdotool.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>

#include "platform/backends/window/window.h"
#include "tests/window/x_display.h"

namespace {

constexpr const char* kTitle = "window-end-check";
constexpr int kOwnEnds = 50;

// Writes one line, sounds, waits for a key with the file still open, sounds again, then writes the
// second line and ends.
void endProgram(Console& con) {
    TextFile f = con.openText("kraj.txt", TextMode::output);
    f.writeLine("prvi red");
    con.print("Pritisni tipku"_cp);
    con.tone(880, 1);
    con.waitKey();
    // A program that ends right after a sound ends while the sound card's thread is busy.
    con.tone(660, 0.5);
    f.writeLine("drugi red");
}

// Starts the program in its window and waits until the window is on view.
pid_t startInWindow(const char* self, std::string& windowId) {
    pid_t child = startChild(self);
    windowId = child < 0 ? std::string() : waitForWindow(child, 5);
    return child;
}

int driver(const char* self) {
    if (int skip = skipUnlessReady({"xdotool"})) return skip;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("window-end-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);

    std::error_code ec;
    bool ok = true;
    int ownEndsOk = 0;
    for (int n = 0; n < kOwnEnds && ok; ++n) {
        std::string windowId;
        pid_t child = startInWindow(self, windowId);
        if (child < 0 || windowId.empty()) {
            std::printf("FAILED: run %d: no window appeared\n", n + 1);
            if (child > 0) endOf(child, 0);
            ok = false;
            break;
        }
        // The key goes in once the program waits for it (after its tone).
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        run({"xdotool", "windowfocus", "--sync", windowId});
        run({"xdotool", "key", "space"});
        int status = endOf(child, 5);
        if (status != 0) {
            std::printf("FAILED: run %d of %d ended by its own key with status %d\n", n + 1, kOwnEnds, status);
            ok = false;
        } else if (slurp(dir / "kraj.txt") != "prvi red\r\ndrugi red\r\n") {
            std::printf("FAILED: run %d: the file holds \"%s\"\n", n + 1, slurp(dir / "kraj.txt").c_str());
            ok = false;
        } else {
            ++ownEndsOk;
        }
    }
    std::printf("%s: %d of %d runs ended by their own key with status 0\n", ok ? "ok" : "FAILED", ownEndsOk, kOwnEnds);

    // Ctrl+Break and the two signals; 0 stands for Ctrl+Break.
    for (auto [sig, name, want] : {std::tuple{0, "Ctrl+Break", 0}, std::tuple{SIGINT, "SIGINT", 130}, std::tuple{SIGTERM, "SIGTERM", 143}}) {
        std::ofstream(dir / "kraj.txt", std::ios::binary) << "stari red\r\n";
        std::string windowId;
        pid_t child = startInWindow(self, windowId);
        if (child < 0 || windowId.empty()) {
            std::printf("FAILED: %s: no window appeared\n", name);
            if (child > 0) endOf(child, 0);
            ok = false;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (sig == 0) {
            run({"xdotool", "windowfocus", "--sync", windowId});
            run({"xdotool", "key", "ctrl+Pause"});
        } else {
            kill(child, sig);
        }
        int status = endOf(child, 1);
        std::string file = slurp(dir / "kraj.txt");
        if (status != want || file != "stari red\r\n") {
            std::printf("FAILED: %s: status %d (want %d), the file holds \"%s\"\n", name, status, want, file.c_str());
            ok = false;
        } else {
            std::printf("ok: %s ends with %d within a second; the unfinished file replaced nothing\n", name, status);
        }
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return runInWindow(kTitle, endProgram, argc, argv);
    return driver(argv[0]);
}
