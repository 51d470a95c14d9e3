// How a program in a window ends: by its own end after a key (many times over, since a fault in the
// window system's shutdown shows only now and then), and by SIGINT and SIGTERM, which close the
// window as its close button does: a file the program was still writing replaces nothing, so the
// old one stays whole. Exit status 0 when
// every end is as it should be, 1 when one is not, 77 when there is no display or no xdotool.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Starts the program in its window and waits until the window is on view and has the file open.
pid_t start(const char* self, std::string& windowId) {
    pid_t child;
    char childFlag[] = "--child";
    char* childArgs[] = {const_cast<char*>(self), childFlag, nullptr};
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, childArgs, environ) != 0) return -1;
    windowId.clear();
    for (int tries = 0; tries < 200 && windowId.empty(); ++tries) {
        std::string out;
        run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(child)}, &out);
        windowId = out.substr(0, out.find('\n'));
        if (windowId.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return child;
}

// The exit status of the child within `seconds`, or -1 (the child is then killed).
int endOf(pid_t child, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

int driver(const char* self) {
    if (run({"sh", "-c", "command -v xdotool >/dev/null"}) != 0) {
        std::printf("skipped: xdotool is missing\n");
        return 77;
    }
    if (!std::getenv("DISPLAY")) {
        std::printf("skipped: no X display\n");
        return 77;
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("window-end-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);

    std::error_code ec;
    bool ok = true;
    int ownEndsOk = 0;
    for (int n = 0; n < kOwnEnds && ok; ++n) {
        std::string windowId;
        pid_t child = start(self, windowId);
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

    for (auto [sig, name, want] : {std::tuple{SIGINT, "SIGINT", 130}, std::tuple{SIGTERM, "SIGTERM", 143}}) {
        std::ofstream(dir / "kraj.txt", std::ios::binary) << "stari red\r\n";
        std::string windowId;
        pid_t child = start(self, windowId);
        if (child < 0 || windowId.empty()) {
            std::printf("FAILED: %s: no window appeared\n", name);
            if (child > 0) endOf(child, 0);
            ok = false;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(child, sig);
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
