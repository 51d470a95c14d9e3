// A program in a window that waits for a key costs nothing: no thread of it wakes while it polls
// the keys after a screen (before its first sound it has one thread: the sound card is not open),
// nor after a tone once the speaker is silent (the sound card is closed);
// a key still ends each wait, and a poll loop that watches the clock still sees every second.
// Run as `idle_check`; it starts itself again as `idle_check --child`. Exit status 0 when all
// is as it should be, 1 when not, 77 without a display or xdotool.
#include <csignal>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/backends/window/window.h"
#include "tests/window/process_cost.h"
#include "tests/window/x_display.h"

namespace {

constexpr const char* kTitle = "idle-check";
constexpr double kSettleSeconds = 2.5;  // longer than the sound card stays open after a sound
constexpr double kWatchSeconds = 5;
constexpr long kMostWakeups = 2;        // a stray event of the window system, at most

void idleProgram(Console& con) {
    con.setMode(12);
    con.setCursor(2, 2);
    con.print("Pritisnite SPACE");
    // The space wait of the programs: a poll loop that does nothing else.
    while (con.pollKey() != " ") {
    }
    con.tone(880, 2);
    con.setCursor(4, 2);
    con.print("Nakon tona: pritisnite SPACE");
    while (con.pollKey() != " ") {
    }
    // A poll loop that watches the clock keeps running while it waits.
    std::string last = con.timeText();
    int changes = 0;
    con.setCursor(6, 2);
    con.print("Sat: pritisnite Esc");
    while (con.pollKey() != "\x1b") {
        std::string now = con.timeText();
        if (now != last) ++changes, last = now;
    }
    std::printf("clock changes %d\n", changes);
    std::fflush(stdout);
}

bool watchIdle(pid_t child, const char* what) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    ProcessCost before = processCost(child);
    std::this_thread::sleep_for(std::chrono::duration<double>(kWatchSeconds));
    ProcessCost after = processCost(child);
    long wakeups = after.wakeups - before.wakeups, ticks = after.ticks - before.ticks;
    bool ok = wakeups <= kMostWakeups && after.threads == before.threads;
    std::printf("%s: %s: %ld wake-ups and %ld ticks over %.0f s (%d threads)\n", ok ? "ok" : "FAILED", what, wakeups,
                ticks, kWatchSeconds, after.threads);
    return ok;
}

int driver(const char* self) {
    if (int skip = skipUnlessReady({"xdotool"})) return skip;
    int childOutput = -1;
    pid_t child = startChild(self, &childOutput);
    if (child < 0) {
        std::printf("FAILED: cannot start the window\n");
        return 1;
    }

    std::string windowId = waitForWindow(child);
    bool ok = !windowId.empty();
    if (!ok) std::printf("FAILED: no window appeared\n");
    if (ok) {
        run({"xdotool", "windowfocus", "--sync", windowId});
        // No sound yet: the sound card is not open, and no sound thread runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int threads = processCost(child).threads;
        std::printf("%s: before its first sound the program has %d thread(s)\n", threads == 1 ? "ok" : "FAILED", threads);
        ok = watchIdle(child, "a key poll after the first screen") && threads == 1;
        run({"xdotool", "key", "space"});
    }
    if (ok) {
        ok = watchIdle(child, "a key poll after a tone");
        run({"xdotool", "key", "space"});
    }
    if (ok) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        run({"xdotool", "key", "Escape"});
    }

    int status = endOf(child, 2);
    if (status < 0) {
        if (ok) std::printf("FAILED: the program did not end on its last key\n");
        ok = false;
    }
    std::string out = readAll(childOutput);
    int changes = -1;
    std::sscanf(out.c_str(), "clock changes %d", &changes);
    if (ok && changes < 2) {
        std::printf("FAILED: the clock-watching loop saw %d changes of the time in 2.5 s\n", changes);
        ok = false;
    } else if (ok) {
        std::printf("ok: the clock-watching loop saw %d changes of the time in 2.5 s\n", changes);
    }
    if (status > 0) {
        std::printf("FAILED: the program's exit status is %d\n", status);
        ok = false;
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return runInWindow(kTitle, idleProgram, argc, argv);
    return driver(argv[0]);
}
