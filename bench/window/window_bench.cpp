// Measurements of the window backend on a real (or virtual) X display: processor time and wake-ups
// while a program waits for a key, processor time while it plays a long tune, while it runs a
// page-flipping animation and while the large-digit clock and the wave text run, the time from
// start to the window's map (seen by an X client of its own) and to the first picture, and the time
// from a key to the first sample of its tone leaving the audio callback, with the sound card at
// rest and open. The suite's own executables are measured from outside, as an X client that
// watches their windows' damage: the first picture of meter-report and of the launcher over
// interleaved starts, and the launcher's echo of a key (from the key sent to its change on the
// screen, and how many pictures it took), both beside a DOS emulator's figures measured on this
// machine; and the processes of `suite --version` and of a headless run. Run `bench_window` (under
// xvfb-run with SDL_AUDIODRIVER=dummy where there is no sound card); it starts itself again as
// `bench_window --child SCENARIO` for each measurement and prints a table. `bench_window start
// keys` makes only the measurements named (wait, tune, animate, bigclock, ripple, ripple-video
// (ripple while Ctrl+F7 makes a video of it), start, keys, starts, echo, process); `--bin DIR`
// takes the executables from DIR (default: ../bin beside it).
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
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
#include "tests/window/process_cost.h"

extern char** environ;

// The damage and key-faking calls of the window system's DAMAGE and XTEST extensions (their
// libraries are linked; their headers need not be installed).
extern "C" {
using Damage = XID;
Bool XDamageQueryExtension(Display* display, int* eventBase, int* errorBase);
Damage XDamageCreate(Display* display, Drawable drawable, int level);
int XTestFakeKeyEvent(Display* display, unsigned int keycode, Bool press, unsigned long delay);
}

void bigclock(Console& con);
void ripple(Console& con);

namespace {

constexpr const char* kTitle = "bench-window";
constexpr double kPollSeconds = 10;
constexpr double kWaitSeconds = 20;     // watched while a program waits for a key
constexpr double kSettleSeconds = 2.5;  // before that: the sound card goes to rest
constexpr int kStartRuns = 10;
constexpr int kAnimateRuns = 5;
constexpr int kRestingKeys = 5;         // keys far enough apart for the sound card to rest between them
constexpr int kKeyPresses = 20;
// The clock runs this long before a key ends it; a child that a key does not end is stopped.
constexpr double kClockSeconds = 10;
constexpr double kClockEndSeconds = 5;

// The DOS emulator (DOSBox 0.74) at its own prompt on this machine, under the same virtual display.
constexpr double kEmulatorFirstPictureMs = 38;
constexpr double kEmulatorEchoMs = 12.4;
constexpr int kInterleavedStarts = 9;
constexpr int kEchoKeys = 20;
// Damage reported this close together comes from one picture handed to the window system.
constexpr double kOnePictureMs = 3;
constexpr double kEchoWatchMs = 150;
constexpr int kProcessRuns = 21;
// The damage extension's first event and its report of every rectangle drawn.
constexpr int kDamageNotify = 0;
constexpr int kDamageReportRawRectangles = 0;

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

// A program waiting for the space bar in a key poll, as the programs' space waits do; the driver
// watches it from outside and then presses the key.
void waitProgram(Console& con) {
    title(con, "waiting for a key");
    while (con.pollKey() != " ") {
    }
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
                      : scenario == "wait"    ? waitProgram
                      : scenario == "tune"  ? tuneProgram
                      : scenario == "start" ? startProgram
                      : scenario == "keys"  ? keyProgram
                                            : nullptr;
    if (scenario == "bigclock") program = bigclock;
    if (scenario == "ripple" || scenario == "ripple-video") program = ripple;
    if (!program) return 2;
    try {
        WindowBackend backend(kTitle, Settings::load(), &gProbe);
        Console console(backend);
        double wall = wallSeconds(), cpu = cpuSeconds();
        int64_t presents = gProbe.presents.load();
        RunOutcome outcome = runProgram(console, program);
        // The clock and the wave text run until a key: their whole run is measured from outside.
        if (scenario == "bigclock" || scenario == "ripple" || scenario == "ripple-video")
            std::printf("%s %.3f %.3f %lld\n", scenario.c_str(), cpuSeconds() - cpu, wallSeconds() - wall,
                        static_cast<long long>(gProbe.presents.load() - presents));
        if (scenario == "tune" || scenario == "keys")
            std::fprintf(stderr, "sound card: %s\n", backend.soundDriver().empty() ? "none" : backend.soundDriver().c_str());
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

// Starts `path` (looked up in PATH when it has no slash) with the argument list `args`, its
// standard output to a pipe the driver reads.
Child startReading(const char* path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    Child c;
    if (posix_spawnp(&c.pid, path, &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    c.out = fds[0];
    return c;
}

Child start(const char* self, const std::string& scenario) {
    return startReading("/proc/self/exe", {self, "--child", scenario});
}

std::string finish(Child& c) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(c.out, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(c.out);
    int status;
    if (c.pid > 0) waitpid(c.pid, &status, 0);
    return text;
}

// What a tool writes to its standard output ("" when it cannot be started).
std::string toolOutput(const std::vector<std::string>& args) {
    Child c = startReading(args[0].c_str(), args);
    return c.out >= 0 ? finish(c) : std::string();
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

// The id of the window with this title, as xdotool finds it ("" when there is none yet).
std::string windowNamed(const char* name) {
    for (int tries = 0; tries < 50; ++tries) {
        std::string out = toolOutput({"xdotool", "search", "--name", std::string("^") + name});
        std::string id = out.substr(0, out.find('\n'));
        if (!id.empty()) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A program that runs in its window for ten seconds until a key ends it (or, failing that, a SIGTERM
// closes it): its processor time and pictures a second, against the targets given. With `video`,
// Ctrl+F7 makes a video of it from its first picture to the key that ends it (which ends the video
// too); its processor time includes the video's thread and its finish.
void keyEndedProgram(const char* self, const char* name, const char* cpuTarget, const char* pictureTarget,
                     bool video = false) {
    std::filesystem::path pictures = std::filesystem::temp_directory_path() / ("bench-window-video-" + std::to_string(getpid()));
    if (video) {
        std::filesystem::create_directories(pictures);
        setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    }
    Child c = start(self, video ? (std::string(name) + "-video").c_str() : name);
    if (video) {
        std::string id = windowNamed(kTitle);
        if (!id.empty()) runTool({"xdotool", "windowfocus", "--sync", id});
        runTool({"xdotool", "key", "ctrl+F7"});
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kClockSeconds / 2));
    ProcessCost middle = processCost(c.pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(kClockSeconds / 2));
    ProcessCost late = processCost(c.pid);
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
    std::printf("%-44s %9.2f%% %10s\n", ("processor time, " + std::string(name) + " (10 s)").c_str(), 100 * cpu / wall,
                cpuTarget);
    std::printf("%-44s %7.1f/s %10s\n", "  pictures presented", presents / wall, pictureTarget);
    std::printf("%-44s %10s\n", "  ended by its key", ended ? "yes" : "no");
    if (!video) std::printf("%-44s %10d %10s\n", "  threads (silent: no sound card open)", late.threads, "1");
    std::printf("%-44s %8.0f/s\n", "  wake-ups of all threads", (late.wakeups - middle.wakeups) / (kClockSeconds / 2));
    if (!video) return;
    std::uintmax_t bytes = 0;
    int videos = 0;
    std::error_code ec;
    std::filesystem::path file;
    // It goes to the pictures folder's Suite.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(pictures, ec))
        if (entry.path().extension() == ".webm") bytes += entry.file_size(), ++videos, file = entry.path();
    std::printf("%-44s %7.0f kB %10s\n", "  the video written (WebM)", bytes / 1000.0, videos == 1 ? "" : "none!");
    // Its pictures a second, as FFmpeg's prober counts them (when it is there).
    std::string counted = toolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                      "stream=nb_read_frames:format=duration", "-of", "default=nw=1:nk=1", file.string()});
    double frames = 0, length = 0;
    if (videos == 1 && std::sscanf(counted.c_str(), "%lf %lf", &frames, &length) == 2 && length > 0)
        std::printf("%-44s %7.1f/s %10s\n", "  pictures in the video", frames / length, "60/s");
    std::filesystem::remove_all(pictures, ec);
    unsetenv("XDG_PICTURES_DIR");
}

// ---------------------------------------------------------------- The suite's executables, from outside

std::string gBinDir;  // where the suite's executables are

double milliseconds(int64_t from, int64_t to) { return (to - from) / 1e6; }

// The nearest-rank percentile of `v` (0 to 100).
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100 * v.size()));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

// Starts an executable with its output thrown away.
pid_t spawnQuiet(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// An X client that sees the windows made on the display and every picture drawn into them.
class DisplayWatch {
public:
    DisplayWatch() : display_(XOpenDisplay(nullptr)) {
        int errorBase = 0;
        if (display_ && !XDamageQueryExtension(display_, &damageBase_, &errorBase)) {
            XCloseDisplay(display_);
            display_ = nullptr;
        }
        if (!display_) return;
        XSetErrorHandler(ignoreXErrors);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, True);
    }
    ~DisplayWatch() {
        if (display_) XCloseDisplay(display_);
    }
    bool ready() const { return display_ != nullptr; }
    Display* display() const { return display_; }

    enum class Seen { none, created, mapped, drawn };
    struct Event {
        Seen what = Seen::none;
        Window window = 0;
        int64_t at = 0;
    };
    // The next window made, mapped or drawn into, within `ms`; a window made is watched for
    // drawing from then on.
    Event next(double ms) {
        int64_t until = steadyNanoseconds() + static_cast<int64_t>(ms * 1e6);
        for (;;) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                int64_t at = steadyNanoseconds();
                if (e.type == CreateNotify) {
                    XDamageCreate(display_, e.xcreatewindow.window, kDamageReportRawRectangles);
                    XFlush(display_);
                    return {Seen::created, e.xcreatewindow.window, at};
                }
                if (e.type == MapNotify) return {Seen::mapped, e.xmap.window, at};
                if (e.type == damageBase_ + kDamageNotify) return {Seen::drawn, e.xany.window, at};
            }
            int64_t left = until - steadyNanoseconds();
            if (left <= 0) return {};
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(std::max<int64_t>(1, left / 1000000)));
        }
    }
    // Waits for the first picture drawn into a window made from now on; its map and its picture.
    bool firstPicture(int64_t& mappedAt, int64_t& drawnAt, Window& window, double ms = 5000) {
        mappedAt = drawnAt = 0;
        for (;;) {
            Event e = next(ms);
            if (e.what == Seen::none) return false;
            if (e.what == Seen::mapped && !mappedAt) mappedAt = e.at;
            if (e.what == Seen::drawn) {
                drawnAt = e.at;
                window = e.window;
                return true;
            }
        }
    }
    // Everything drawn within `ms`: the moments.
    std::vector<int64_t> drawing(double ms) {
        std::vector<int64_t> moments;
        int64_t until = steadyNanoseconds() + static_cast<int64_t>(ms * 1e6);
        for (;;) {
            double left = (until - steadyNanoseconds()) / 1e6;
            if (left <= 0) return moments;
            Event e = next(left);
            if (e.what == Seen::drawn) moments.push_back(e.at);
        }
    }

private:
    Display* display_;
    int damageBase_ = 0;
};

// Ends a started program and waits for it.
void endProgram(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Interleaved starts of meter-report and of the launcher: from the start to the window's first
// picture, as the display sees it.
void measureStarts() {
    DisplayWatch watch;
    if (!watch.ready()) {
        std::printf("%-44s %10s\n", "first pictures", "no DAMAGE");
        return;
    }
    const std::vector<std::pair<const char*, std::vector<std::string>>> programs = {
        {"meter-report", {gBinDir + "/meter-report"}},
        {"the launcher (suite)", {gBinDir + "/suite"}},
    };
    std::vector<std::vector<double>> pictures(programs.size()), maps(programs.size());
    for (int run = 0; run < kInterleavedStarts; ++run) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            int64_t before = steadyNanoseconds();
            pid_t pid = spawnQuiet(programs[p].second);
            int64_t mappedAt = 0, drawnAt = 0;
            Window window = 0;
            bool seen = pid > 0 && watch.firstPicture(mappedAt, drawnAt, window);
            endProgram(pid);
            watch.drawing(50);  // what the ending draws
            if (!seen) continue;
            pictures[p].push_back(milliseconds(before, drawnAt));
            if (mappedAt) maps[p].push_back(milliseconds(before, mappedAt));
        }
    }
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const double m = median(pictures[p]);
        std::printf("%-44s %8.1fms %10s\n", ("first picture, " + std::string(programs[p].first)).c_str(), m,
                    "< 38 ms");
        std::printf("%-44s %10.2f %10s\n", "  against the emulator's 38 ms (ratio)", m / kEmulatorFirstPictureMs,
                    "< 1.0");
        std::printf("%-44s %8.1fms\n", "  start to the window's map (median)", median(maps[p]));
        std::string each;
        for (double v : pictures[p]) each += " " + std::to_string(static_cast<int>(std::lround(v)));
        std::printf("%-44s%s\n", ("  each of " + std::to_string(pictures[p].size()) + " starts (ms)").c_str(),
                    each.c_str());
    }
}

// The launcher's echo of Down and Up: from the key sent to the last picture it caused, and how
// many pictures each key took.
void measureEcho() {
    DisplayWatch watch;
    if (!watch.ready()) {
        std::printf("%-44s %10s\n", "launcher's echo", "no DAMAGE");
        return;
    }
    pid_t pid = spawnQuiet({gBinDir + "/suite"});
    int64_t mappedAt = 0, drawnAt = 0;
    Window window = 0;
    if (pid <= 0 || !watch.firstPicture(mappedAt, drawnAt, window)) {
        std::printf("%-44s %10s\n", "launcher's echo", "no window");
        endProgram(pid);
        return;
    }
    watch.drawing(300);
    Display* display = watch.display();
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    watch.drawing(100);
    std::vector<double> echoes;
    int late = 0, mostPictures = 0;
    for (int k = 0; k < kEchoKeys; ++k) {
        const KeyCode code = XKeysymToKeycode(display, k < kEchoKeys / 2 ? XK_Down : XK_Up);
        int64_t sent = steadyNanoseconds();
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        XFlush(display);
        std::vector<int64_t> drawn = watch.drawing(kEchoWatchMs);
        if (drawn.empty()) continue;
        int pictures = 1;
        for (std::size_t i = 1; i < drawn.size(); ++i) pictures += milliseconds(drawn[i - 1], drawn[i]) > kOnePictureMs;
        late += pictures > 1;
        mostPictures = std::max(mostPictures, pictures);
        echoes.push_back(milliseconds(sent, drawn.back()));
        watch.drawing(50);
    }
    endProgram(pid);
    std::printf("%-44s %8.1fms %10s\n", "launcher's echo of a key, 90th percentile", percentile(echoes, 90),
                "<= 6.2 ms");
    std::printf("%-44s %8.1fms %10s\n", "  median (the emulator's median: 12.4 ms)", median(echoes), "");
    std::printf("%-44s %10.2f %10s\n", "  90th percentile against the emulator's median", percentile(echoes, 90) / kEmulatorEchoMs,
                "<= 0.5");
    std::printf("%-44s %10d %10s\n", "  keys shown in more than one picture", late, "0");
    std::printf("%-44s %10d %10s\n", "  most pictures for one key", mostPictures, "1");
    std::printf("%-44s %6zu/%d\n", "  keys measured", echoes.size(), kEchoKeys);
}

// Whole processes that need no display: `suite --version`, and meter-report run headless until it
// has waited 10 virtual seconds for a key, with its results written.
void measureProcesses() {
    std::string out = "/tmp/bench-window-" + std::to_string(getpid());
    const std::vector<std::pair<const char*, std::vector<std::string>>> commands = {
        {"process: suite --version", {gBinDir + "/suite", "--version"}},
        {"process: suite meter-report --headless", {gBinDir + "/suite", "meter-report", "--headless", "--out", out}},
    };
    for (const auto& [what, args] : commands) {
        std::vector<double> times;
        for (int k = 0; k < kProcessRuns; ++k) {
            int64_t before = steadyNanoseconds();
            pid_t pid = spawnQuiet(args);
            if (pid > 0) waitpid(pid, nullptr, 0);
            times.push_back(milliseconds(before, steadyNanoseconds()));
        }
        std::printf("%-44s %8.1fms\n", (std::string(what) + " (median)").c_str(), median(times));
    }
    std::filesystem::remove_all(out);
}

// The measurements named on the command line, or all of them.
std::vector<std::string> gWanted;
bool wanted(const char* name) {
    return gWanted.empty() || std::find(gWanted.begin(), gWanted.end(), name) != gWanted.end();
}

int driver(const char* self) {
    if (!std::getenv("DISPLAY")) {
        std::printf("no X display: run under xvfb-run\n");
        return 77;
    }
    std::printf("%-44s %10s %10s\n", "measurement", "result", "target");

    if (wanted("wait")) {
        Child c = start(self, "wait");
        std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
        ProcessCost before = processCost(c.pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(kWaitSeconds));
        ProcessCost after = processCost(c.pid);
        std::string id = windowNamed(kTitle);
        if (!id.empty()) runTool({"xdotool", "windowfocus", "--sync", id});
        runTool({"xdotool", "key", "space"});
        finish(c);
        long ticks = after.ticks - before.ticks, wakeups = after.wakeups - before.wakeups;
        std::printf("%-44s %10ld %10s\n", "waiting for a key: ticks over 20 s", ticks, "0");
        std::printf("%-44s %10ld %10s\n", "  wake-ups of all threads over 20 s", wakeups, "0");
        std::printf("%-44s %9.3f%%\n", "  processor time",
                    100.0 * ticks / static_cast<double>(sysconf(_SC_CLK_TCK)) / kWaitSeconds);
        std::printf("%-44s %10d\n", "  threads", after.threads);
    }
    if (wanted("tune")) {
        Child c = start(self, "tune");
        std::istringstream in(finish(c));
        std::string word;
        double cpu = 0, wall = 1;
        in >> word >> cpu >> wall;
        std::printf("%-44s %9.2f%% %10s\n", "processor time playing a 30.75 s tune", 100 * cpu / wall, "< 3 %");
        std::printf("%-44s %9.3fs %10s\n", "  the tune's length on the clock", wall, "30.750 s");
    }
    if (wanted("animate")) {
        // The machine's own load moves a single figure by a point or more: the median of a few runs.
        std::vector<double> shares, frameRates, presentRates;
        for (int k = 0; k < kAnimateRuns; ++k) {
            Child c = start(self, "animate");
            std::istringstream in(finish(c));
            std::string word;
            double cpu = 0, wall = 1;
            int frames = 0, presents = 0;
            in >> word >> cpu >> wall >> frames >> presents;
            shares.push_back(100 * cpu / wall);
            frameRates.push_back(frames / wall);
            presentRates.push_back(presents / wall);
        }
        std::printf("%-44s %9.2f%% %10s\n", "processor time, page-flip animation (median)", median(shares), "< 8 %");
        std::string each;
        for (double share : shares) each += (each.empty() ? "" : " ") + std::to_string(share).substr(0, 4);
        std::printf("%-44s %s\n", "  each run of 10 s (%)", each.c_str());
        std::printf("%-44s %7.1f/s %10s\n", "  frames drawn and shown (median)", median(frameRates), "60/s");
        std::printf("%-44s %7.1f/s %10s\n", "  pictures presented (median)", median(presentRates), "60/s");
    }
    if (wanted("bigclock")) keyEndedProgram(self, "bigclock", "< 3 %", "");
    if (wanted("ripple")) keyEndedProgram(self, "ripple", "< 10 %", "60/s");
    if (wanted("ripple-video")) keyEndedProgram(self, "ripple", "", "60/s", true);
    if (wanted("start")) {
        // An X client of our own sees the window mapped; the program notes its first picture.
        Display* display = XOpenDisplay(nullptr);
        std::vector<double> mapped, shown, between;
        for (int k = 0; k < kStartRuns && display; ++k) {
            XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
            XSync(display, True);
            int64_t before = steadyNanoseconds();
            Child c = start(self, "start");
            int64_t mapAt = 0;
            while (!mapAt) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == MapNotify) mapAt = steadyNanoseconds();
            }
            std::istringstream in(finish(c));
            std::string word;
            long long firstPicture = 0;
            in >> word >> firstPicture;
            if (firstPicture <= 0) continue;
            mapped.push_back((mapAt - before) / 1e6);
            shown.push_back((firstPicture - before) / 1e6);
            between.push_back((firstPicture - mapAt) / 1e6);
        }
        if (display) XCloseDisplay(display);
        std::printf("%-44s %8.1fms\n", "start to the window's map (median of 10)", median(mapped));
        std::printf("%-44s %8.1fms %10s\n", "start to the first picture (median of 10)", median(shown), "< 51 ms");
        std::printf("%-44s %8.1fms %10s\n", "  map to the first picture (median)", median(between), "< 10 ms");
        std::printf("%-44s %8.1fms\n", "  slowest first picture",
                    shown.empty() ? 0 : *std::max_element(shown.begin(), shown.end()));
        std::printf("%-44s", "  each run, map / picture (ms)");
        for (std::size_t k = 0; k < shown.size(); ++k) std::printf(" %.0f/%.0f", mapped[k], shown[k]);
        std::printf("\n");
    }
    if (wanted("starts")) measureStarts();
    if (wanted("echo")) measureEcho();
    if (wanted("process")) measureProcesses();
    if (wanted("keys")) {
        Child c = start(self, "keys");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::string id = windowNamed(kTitle);
        if (!id.empty()) runTool({"xdotool", "windowfocus", "--sync", id});
        // The first keys come after the sound card has gone to rest, the others while it is open.
        for (int k = 0; k < kKeyPresses; ++k) {
            std::this_thread::sleep_for(std::chrono::duration<double>(k < kRestingKeys ? kSettleSeconds : 0.25));
            runTool({"xdotool", "key", "a"});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        runTool({"xdotool", "key", "Escape"});
        std::istringstream in(finish(c));
        std::vector<double> resting, open;
        std::string word;
        long long received, out;
        for (int k = 0; in >> word >> received >> out; ++k)
            if (out > 0) (k < kRestingKeys ? resting : open).push_back((out - received) / 1e6);
        std::printf("%-44s %8.1fms %10s\n", "key to its tone's first sample, at rest", median(resting), "< 15 ms");
        std::printf("%-44s %8.1fms\n", "  slowest at rest",
                    resting.empty() ? 0 : *std::max_element(resting.begin(), resting.end()));
        std::printf("%-44s %8.1fms %10s\n", "key to its tone's first sample, card open", median(open), "< 15 ms");
        std::printf("%-44s %8.1fms\n", "  slowest, card open", open.empty() ? 0 : *std::max_element(open.begin(), open.end()));
        std::printf("%-44s %6zu+%zu\n", "  keys measured (at rest + open)", resting.size(), open.size());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0) return child(argv[2]);
    std::error_code ec;
    gBinDir = (std::filesystem::canonical("/proc/self/exe", ec).parent_path().parent_path() / "bin").string();
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--bin") == 0 && k + 1 < argc) gBinDir = argv[++k];
        else gWanted.push_back(argv[k]);
    }
    return driver(argv[0]);
}
