// Measurements of the window backend on a real (or virtual) X display: processor time while a
// program sits at a key poll and while it plays a long tune, the time from start to the first
// picture, the time from a key to the first sample of its tone leaving the audio callback, and the
// processor time of the large-digit clock over ten seconds.
// Run `bench_window` (under xvfb-run with SDL_AUDIODRIVER=dummy where there is no sound card); it
// starts itself again as `bench_window --child SCENARIO` for each measurement and prints a table.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/window/window_backend.h"
#include "platform/console.h"
#include "platform/runner.h"

extern char** environ;

void bigclock(Console& con);
void ripple(Console& con);

namespace {

constexpr const char* kTitle = "bench-window";
constexpr double kPollSeconds = 10;
constexpr int kStartRuns = 5;
constexpr int kKeyPresses = 20;
// The clock runs this long before a key ends it; a child that a key does not end is stopped.
constexpr double kClockSeconds = 10;
constexpr double kClockEndSeconds = 5;

// The anthem of the suite joined into one 30.75-second string.
const std::string kAnthem = std::string("o3b4b4b4a8a8g8g4d2") + "o3c8o2b8o3c8d8e2d8c8o2b8o3c8d2" +
                            "o3b4b4b4a8a8g8g4d2" + "o3c8o2b8o3c8d8e2b8f8a4g2" + "o3f4f4f4e8f4f8g8a4f8" +
                            "o3a8a8a8a8a4g4f4e4d2" + "o3b4b4b4a8a8g8g4d2" + "o3c8o2b8o3c8d8e2b8f8a4g2";

WindowProbe gProbe;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void title(Console& con, const char* what) {
    con.clear();
    con.setCursor(2, 5);
    con.print(std::string("bench-window: ") + what);
}

// A program at its key poll for ten seconds.
void pollProgram(Console& con) {
    title(con, "key poll");
    double wall = wallSeconds(), cpu = cpuSeconds();
    while (wallSeconds() - wall < kPollSeconds) con.pollKey();
    std::printf("poll %.3f %.3f\n", cpuSeconds() - cpu, wallSeconds() - wall);
}

void tuneProgram(Console& con) {
    title(con, "anthem");
    double wall = wallSeconds(), cpu = cpuSeconds();
    con.playMusic(kAnthem);
    std::printf("tune %.3f %.3f\n", cpuSeconds() - cpu, wallSeconds() - wall);
}

// The first picture, then the program ends.
void startProgram(Console& con) {
    title(con, "start");
    while (gProbe.firstPresent.load() == 0) con.pause(0.001);
    std::printf("start %lld\n", static_cast<long long>(gProbe.firstPresent.load()));
}

// Each key plays a short note, as the keyboard piano does; Esc ends.
void keyProgram(Console& con) {
    title(con, "keys");
    con.setCursor(4, 5);
    con.print("ready");
    for (;;) {
        std::string key = con.pollKey();
        if (key.empty()) continue;
        if (key == "\x1b") break;
        gProbe.soundOut = 0;
        int64_t received = gProbe.lastKey.load();
        con.playMusic("o3 c16");
        std::printf("key %lld %lld\n", static_cast<long long>(received), static_cast<long long>(gProbe.soundOut.load()));
        std::fflush(stdout);
    }
}

// A page-flipping animation: each frame drawn on the hidden page and copied onto the shown one.
void animateProgram(Console& con) {
    con.setMode(9);
    con.setPages(1, 0);
    double wall = wallSeconds(), cpu = cpuSeconds();
    int64_t presents = gProbe.presents.load();
    int frames = 0;
    while (wallSeconds() - wall < kPollSeconds) {
        con.setPages(1, 0);
        con.clear();
        for (int k = 0; k < 20; ++k) con.drawLine(0, 10 * k + frames % 100, 639, 349 - 10 * k, 1 + k % 15);
        con.setCursor(2, 10);
        con.print("frame " + std::to_string(frames));
        con.copyPage(1, 0);
        ++frames;
    }
    double seconds = wallSeconds() - wall;
    std::printf("animate %.3f %.3f %d %lld\n", cpuSeconds() - cpu, seconds, frames,
                static_cast<long long>(gProbe.presents.load() - presents));
}

int child(const std::string& scenario) {
    Program program = scenario == "animate" ? animateProgram
                      : scenario == "poll"    ? pollProgram
                      : scenario == "tune"  ? tuneProgram
                      : scenario == "start" ? startProgram
                      : scenario == "keys"  ? keyProgram
                                            : nullptr;
    if (scenario == "bigclock") program = bigclock;
    if (scenario == "ripple") program = ripple;
    if (!program) return 2;
    try {
        WindowBackend backend(kTitle, Settings::load(), &gProbe);
        if (scenario == "tune" || scenario == "keys")
            std::fprintf(stderr, "sound card: %s\n", backend.audioOpen() ? SDL_GetCurrentAudioDriver() : "none");
        Console console(backend);
        double wall = wallSeconds(), cpu = cpuSeconds();
        int64_t presents = gProbe.presents.load();
        RunOutcome outcome = runProgram(console, program);
        // The clock and the wave text run until a key: their whole run is measured from outside.
        if (scenario == "bigclock" || scenario == "ripple")
            std::printf("%s %.3f %.3f %lld\n", scenario.c_str(), cpuSeconds() - cpu, wallSeconds() - wall,
                        static_cast<long long>(gProbe.presents.load() - presents));
        std::fflush(stdout);
        return outcome.how == RunOutcome::error ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// ---------------------------------------------------------------- The driver

struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child start(const char* self, const std::string& scenario) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string flag = "--child";
    char* args[] = {const_cast<char*>(self), flag.data(), const_cast<char*>(scenario.c_str()), nullptr};
    Child c;
    if (posix_spawn(&c.pid, "/proc/self/exe", &actions, nullptr, args, environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    c.out = fds[0];
    return c;
}

std::string finish(Child& c) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(c.out, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(c.out);
    int status;
    waitpid(c.pid, &status, 0);
    return text;
}

int runTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int driver(const char* self) {
    if (!std::getenv("DISPLAY")) {
        std::printf("no X display: run under xvfb-run\n");
        return 77;
    }
    std::printf("%-44s %10s %10s\n", "measurement", "result", "target");

    {
        Child c = start(self, "poll");
        std::istringstream in(finish(c));
        std::string word;
        double cpu = 0, wall = 1;
        in >> word >> cpu >> wall;
        std::printf("%-44s %9.2f%% %10s\n", "processor time at a key poll (10 s)", 100 * cpu / wall, "< 2 %");
    }
    {
        Child c = start(self, "tune");
        std::istringstream in(finish(c));
        std::string word;
        double cpu = 0, wall = 1;
        in >> word >> cpu >> wall;
        std::printf("%-44s %9.2f%% %10s\n", "processor time playing a 30.75 s tune", 100 * cpu / wall, "< 3 %");
        std::printf("%-44s %9.3fs %10s\n", "  the tune's length on the clock", wall, "30.750 s");
    }
    {
        Child c = start(self, "animate");
        std::istringstream in(finish(c));
        std::string word;
        double cpu = 0, wall = 1;
        int frames = 0, presents = 0;
        in >> word >> cpu >> wall >> frames >> presents;
        std::printf("%-44s %9.2f%% %10s\n", "processor time, page-flip animation (10 s)", 100 * cpu / wall, "");
        std::printf("%-44s %7.1f/s %10s\n", "  frames drawn and shown", frames / wall, "");
        std::printf("%-44s %7.1f/s %10s\n", "  pictures presented", presents / wall, "");
    }
    {
        // The clock for ten seconds, then a key ends it (or, failing that, a SIGTERM closes it).
        Child c = start(self, "bigclock");
        std::this_thread::sleep_for(std::chrono::duration<double>(kClockSeconds));
        runTool({"xdotool", "key", "space"});
        bool ended = false;
        for (int k = 0; k < 100 * kClockEndSeconds && !ended; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ended = waitpid(c.pid, nullptr, WNOHANG) == c.pid;
        }
        if (!ended) kill(c.pid, SIGTERM);
        std::istringstream in(finish(c));
        std::string word;
        double cpu = 0, wall = 1;
        long long presents = 0;
        in >> word >> cpu >> wall >> presents;
        std::printf("%-44s %9.2f%% %10s\n", "processor time, bigclock (10 s)", 100 * cpu / wall, "< 3 %");
        std::printf("%-44s %7.1f/s %10s\n", "  pictures presented", presents / wall, "");
        std::printf("%-44s %10s\n", "  ended by its key", ended ? "yes" : "no");
    }
    {
        // The wave text for ten seconds, then a key ends it (or, failing that, a SIGTERM closes it).
        Child c = start(self, "ripple");
        std::this_thread::sleep_for(std::chrono::duration<double>(kClockSeconds));
        runTool({"xdotool", "key", "space"});
        bool ended = false;
        for (int k = 0; k < 100 * kClockEndSeconds && !ended; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ended = waitpid(c.pid, nullptr, WNOHANG) == c.pid;
        }
        if (!ended) kill(c.pid, SIGTERM);
        std::istringstream in(finish(c));
        std::string word;
        double cpu = 0, wall = 1;
        long long presents = 0;
        in >> word >> cpu >> wall >> presents;
        std::printf("%-44s %9.2f%% %10s\n", "processor time, ripple (10 s)", 100 * cpu / wall, "< 10 %");
        std::printf("%-44s %7.1f/s %10s\n", "  pictures presented", presents / wall, "60/s");
        std::printf("%-44s %10s\n", "  ended by its key", ended ? "yes" : "no");
    }
    {
        std::vector<double> ms;
        for (int k = 0; k < kStartRuns; ++k) {
            int64_t before = steadyNanoseconds();
            Child c = start(self, "start");
            std::istringstream in(finish(c));
            std::string word;
            long long shown = 0;
            in >> word >> shown;
            if (shown > 0) ms.push_back((shown - before) / 1e6);
        }
        std::printf("%-44s %8.1fms %10s\n", "start to the first picture (median of 5)", median(ms), "< 150 ms");
        std::printf("%-44s %8.1fms\n", "  slowest of 5", ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()));
    }
    {
        Child c = start(self, "keys");
        std::string windowId;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<int64_t> sent;
        for (int k = 0; k < kKeyPresses; ++k) {
            sent.push_back(steadyNanoseconds());
            runTool({"xdotool", "key", "a"});
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        runTool({"xdotool", "key", "Escape"});
        std::istringstream in(finish(c));
        std::vector<double> fromEvent, fromSend;
        std::string word;
        long long received, out;
        for (std::size_t k = 0; in >> word >> received >> out; ++k) {
            if (out <= 0) continue;
            fromEvent.push_back((out - received) / 1e6);
            if (k < sent.size()) fromSend.push_back((out - sent[k]) / 1e6);
        }
        std::printf("%-44s %8.1fms %10s\n", "key event to its tone's first sample (median)", median(fromEvent), "< 25 ms");
        std::printf("%-44s %8.1fms\n", "  slowest",
                    fromEvent.empty() ? 0 : *std::max_element(fromEvent.begin(), fromEvent.end()));
        std::printf("%-44s %8.1fms\n", "  from starting xdotool (median)", median(fromSend));
        std::printf("%-44s %10zu\n", "  keys measured", fromEvent.size());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0) return child(argv[2]);
    return driver(argv[0]);
}
