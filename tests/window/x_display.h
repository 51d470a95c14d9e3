// Helpers of the window checks on an X display: running a tool without a shell, screenshots of a
// window as pictures, and a picture against the headless run's screen.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"

extern char** environ;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Runs a command (a fixed argument list, no shell) and returns its exit status.
inline int run(const std::vector<std::string>& args, std::string* output = nullptr) {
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
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) close(pipeFds[1]);
    if (rc != 0) {
        if (output) close(pipeFds[0]);
        return -1;
    }
    if (output) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<std::size_t>(n));
        close(pipeFds[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

// The source pixels whose colour the window does not show; the window shows the frame as a 4:3
// picture filling it.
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

// A screenshot of the window through ImageMagick's import.
inline bool grabWindow(const std::string& windowId, const std::filesystem::path& file, Picture& picture) {
    return run({"import", "-silent", "-window", windowId, "-depth", "8", "ppm:" + file.string()}) == 0 &&
           readPpm(file, picture);
}
