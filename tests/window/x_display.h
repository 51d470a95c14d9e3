// Helpers of the window checks on an X display: running a tool without a shell, starting the
// program under test and finding its window, waiting for it to end, screenshots of a window as
// pictures, and a picture against the headless run's screen.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/headless/headless.h"

extern char** environ;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Starts `path` with the argument list `args` (no shell; a path without a slash is looked up in
// PATH). With `output`, its standard output goes to a pipe whose reading end is put there. -1 when
// it cannot be started.
inline pid_t start(const std::string& path, const std::vector<std::string>& args, int* output = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        if (pipe(pipeFds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    }
    pid_t pid;
    int rc = posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) close(pipeFds[1]);
    if (rc != 0) {
        if (output) close(pipeFds[0]);
        return -1;
    }
    if (output) *output = pipeFds[0];
    return pid;
}

// Everything left to read from `fd`, which is then closed.
inline std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Runs a command (a fixed argument list, no shell) and returns its exit status.
inline int run(const std::vector<std::string>& args, std::string* output = nullptr) {
    int fd = -1;
    pid_t pid = start(args[0], args, output ? &fd : nullptr);
    if (pid < 0) return -1;
    if (output) *output += readAll(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The check's own executable again as `self --child`: the program under test, in its window.
inline pid_t startChild(const char* self, int* output = nullptr) {
    return start("/proc/self/exe", {self, "--child"}, output);
}

// Waits up to `seconds` for `test` to hold, trying it every `every`.
template <class Test>
bool within(double seconds, Test test, std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (test()) return true;
        std::this_thread::sleep_for(every);
    }
    return test();
}

// 77, the status of a skipped check, when one of the tools or the X display is missing (said on
// standard output); 0 when everything is there.
inline int skipUnlessReady(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
        if (run({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}) != 0) {
            std::printf("skipped: %s is missing\n", tool);
            return 77;
        }
    if (!std::getenv("DISPLAY")) {
        std::printf("skipped: no X display\n");
        return 77;
    }
    return 0;
}

// Says how one part of a check went ("ok: ..." or "FAILED: ..."); returns `ok`.
inline bool check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    return ok;
}

// A key pressed in the window that has the focus (xdotool's name), then a moment for the program.
inline void key(const std::string& name, int settleMs = 150) {
    run({"xdotool", "key", name});
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
}

// UTF-8 text typed there at a person's pace, then a moment for the program.
inline void type(const std::string& text, int settleMs = 150) {
    run({"env", "LC_ALL=C.UTF-8", "xdotool", "type", "--delay", "30", text});
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
}

// The visible windows of a process, one id a line.
inline std::string windowsOf(pid_t pid) {
    std::string out;
    run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &out);
    return out;
}

// The window's title as the window manager shows it: the UTF-8 name.
inline std::string titleOf(const std::string& windowId) {
    std::string out;
    run({"xprop", "-id", windowId, "_NET_WM_NAME"}, &out);
    std::size_t from = out.find('"'), to = out.rfind('"');
    return from == std::string::npos || to <= from ? std::string() : out.substr(from + 1, to - from - 1);
}

// Waits up to `seconds` for a visible window of the process: its id, or "" when none appeared.
inline std::string waitForWindow(pid_t pid, double seconds = 10) {
    std::string windowId;
    within(seconds, [&] {
        std::string out = windowsOf(pid);
        windowId = out.substr(0, out.find('\n'));
        return !windowId.empty();
    }, std::chrono::milliseconds(25));
    return windowId;
}

// The child's exit status once it has ended, 200 + the signal when a signal ended it; -1 when it
// has not ended within `seconds`, and it is then killed.
inline int endOf(pid_t child, double seconds) {
    int status = 0;
    if (within(seconds, [&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::milliseconds(5)))
        return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

// A home of the check's own, `dir`, for the program in the window: its pictures folder
// `dir`/Pictures, its settings folder `dir`/config and the current folder `dir`/work.
inline void useHomeOfItsOwn(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "Pictures");
    std::filesystem::create_directories(dir / "work");
    setenv("HOME", dir.c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    std::filesystem::current_path(dir / "work");
}

// The check's exit status (0 when all held, 1 when not); its home is removed when all held, and
// named for a look when not.
inline int leaveHome(const std::filesystem::path& dir, bool ok) {
    std::error_code ec;
    std::filesystem::current_path("/");
    if (ok) std::filesystem::remove_all(dir, ec);
    else std::printf("the files are in %s\n", dir.c_str());
    return ok ? 0 : 1;
}

// The run time's settings for the window's process: `dir` becomes its configuration folder, with
// these lines in its settings file.
inline void useSettings(const std::filesystem::path& dir, const std::string& lines) {
    std::filesystem::create_directories(dir / "suite");
    std::ofstream(dir / "suite" / "console.conf") << lines;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
}

inline bool readPpm(const std::filesystem::path& file, Picture& picture) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture.width >> picture.height >> maxValue;
    in.get();
    if (!in || magic != "P6" || maxValue != 255 || picture.width <= 0 || picture.height <= 0) return false;
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    return static_cast<bool>(in);
}

// Whether the window shows `want` for source pixel (x, y) of `shot`: each source pixel covers a
// patch of window pixels, and at least one window pixel near the middle of that patch must have the
// colour (the enlargement may blend at the patch's edges).
inline bool showsColor(const Picture& window, const ScreenShot& shot, int x, int y, Rgb want) {
    double sx = static_cast<double>(window.width) / shot.width, sy = static_cast<double>(window.height) / shot.height;
    int x0 = static_cast<int>((x + 0.25) * sx), x1 = static_cast<int>((x + 0.75) * sx);
    int y0 = static_cast<int>((y + 0.25) * sy), y1 = static_cast<int>((y + 0.75) * sy);
    for (int wy = y0; wy <= y1; ++wy)
        for (int wx = x0; wx <= x1; ++wx) {
            const uint8_t* p = &window.rgb[(static_cast<std::size_t>(wy) * window.width + wx) * 3];
            if (std::abs(p[0] - want.r) <= 24 && std::abs(p[1] - want.g) <= 24 && std::abs(p[2] - want.b) <= 24)
                return true;
        }
    return false;
}

// Source pixels inside `skip` are not looked at.
struct SourceRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1 and y1 excluded
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The source pixels whose colour the window does not show (the window shows the frame as a 4:3
// picture filling it); -1 with the reason in `why` when the window is not 4:3.
inline long mismatches(const Picture& window, const ScreenShot& shot, std::string& why, SourceRect skip = {}) {
    if (window.width * 3 != window.height * 4) {
        why = "the window is " + std::to_string(window.width) + "x" + std::to_string(window.height) + ", not 4:3";
        return -1;
    }
    long bad = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (skip.holds(x, y)) continue;
            if (!showsColor(window, shot, x, y, shot.palette[shot.pixel(x, y) & 15])) ++bad;
        }
    }
    return bad;
}

// A file's bytes ("" when it cannot be read).
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files in `dir` with this extension, in name order (none when `dir` cannot be read).
inline std::vector<std::filesystem::path> filesOf(const std::filesystem::path& dir, const std::string& extension) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == extension) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// A screenshot of the window through ImageMagick's import.
inline bool grabWindow(const std::string& windowId, const std::filesystem::path& file, Picture& picture) {
    return run({"import", "-silent", "-window", windowId, "-depth", "8", "ppm:" + file.string()}) == 0 &&
           readPpm(file, picture);
}

// The last screenshot of a wait for a picture, and how many of its pixels differ from the picture
// (-1 when there was no screenshot, or with the reason in `why`).
struct ShotMatch {
    Picture window;
    long bad = -1;
    std::string why;
};

// Takes screenshots of the window into `file` until one shows `shot` (outside `skip`) or `seconds`
// have passed.
inline ShotMatch waitForShot(const std::string& windowId, const ScreenShot& shot, const std::filesystem::path& file,
                             double seconds, SourceRect skip = {}) {
    ShotMatch match;
    within(seconds, [&] {
        Picture window;
        if (!grabWindow(windowId, file, window)) return false;
        match.window = std::move(window);
        match.why.clear();
        match.bad = mismatches(match.window, shot, match.why, skip);
        return match.bad == 0;
    });
    return match;
}
