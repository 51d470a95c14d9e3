// The `suite` command: lists the programs, runs one in a window, or runs one headless with a
// keyboard script and writes what it showed, played and printed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/backends/headless/headless.h"
#include "platform/termination.h"
#include "tools/suite/registry.h"
#ifdef SUITE_WINDOW
#include "platform/backends/window/window.h"
#endif

namespace {

constexpr std::uintmax_t kMaxScriptBytes = 16u << 20;

int usage(const char* why) {
    if (why) std::fprintf(stderr, "suite: %s\n", why);
    std::fprintf(stderr,
                 "usage: suite                      list the programs\n"
                 "       suite NAME                 run a program in a window\n"
                 "       suite NAME --headless [--script FILE] [--out DIR] [--cwd DIR]\n"
                 "                  [--clock \"mm-dd-yyyy hh:mm:ss\"] [--max-seconds N]\n"
                 "                  [--max-real-seconds N] [--settings FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const auto& programs = suitePrograms();
    if (argc < 2) {
        for (const ProgramEntry& p : programs) std::printf("%s\n", p.name);
        return 0;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h") return usage(nullptr), 0;
    const ProgramEntry* entry = nullptr;
    for (const ProgramEntry& p : programs)
        if (name == p.name) entry = &p;
    if (!entry) return usage(("no program named " + name).c_str());

    bool headless = false;
    HeadlessOptions options;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) return nullptr;
            return argv[++i];
        };
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--script" || arg == "--out" || arg == "--cwd" || arg == "--clock" || arg == "--max-seconds" ||
                   arg == "--max-real-seconds" || arg == "--settings") {
            const char* v = value();
            if (!v) return usage((arg + " needs a value").c_str());
            if (arg == "--script") {
                // Only a regular file of a sensible size: a folder, a pipe or a device is no script.
                std::error_code ec;
                auto status = std::filesystem::status(v, ec);
                if (ec || !std::filesystem::is_regular_file(status))
                    return usage((std::string("the script ") + v + " is not a regular file").c_str());
                if (std::filesystem::file_size(v, ec) > kMaxScriptBytes || ec)
                    return usage((std::string("the script ") + v + " is larger than 16 MiB").c_str());
                std::ifstream in(v, std::ios::binary);
                if (!in) return usage((std::string("cannot read the script ") + v).c_str());
                std::stringstream text;
                text << in.rdbuf();
                options.script = text.str();
            } else if (arg == "--settings") {
                options.settings = v;
            } else if (arg == "--out") {
                options.out = v;
            } else if (arg == "--cwd") {
                std::error_code ec;
                if (!std::filesystem::is_directory(v, ec)) return usage((std::string("no folder ") + v).c_str());
                options.cwd = std::filesystem::absolute(v, ec);
            } else if (arg == "--clock") {
                options.clock = v;
            } else {
                char* end = nullptr;
                double seconds = std::strtod(v, &end);
                if (*end != '\0' || !(seconds > 0) || !std::isfinite(seconds))
                    return usage((arg + " needs a positive number").c_str());
                (arg == "--max-seconds" ? options.maxSeconds : options.maxRealSeconds) = seconds;
            }
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }

    if (!headless) {
        if (argc > 2) return usage("options need --headless");
#ifdef SUITE_WINDOW
        return runInWindow(entry->name, entry->function, argc - 1, argv + 1);
#else
        return usage("this build has no window backend");
#endif
    }

    HeadlessResult result;
    watchTerminationSignals();
    try {
        result = runHeadless(entry->function, options);
    } catch (const std::invalid_argument& e) {
        return usage(e.what());
    }
    if (options.out) {
        try {
            writeResults(result, *options.out);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "suite: %s\n", e.what());
            return 2;
        }
    }
    if (result.exitStatus == 3 || result.exitStatus > 128) std::fprintf(stderr, "suite: %s\n", result.outcome.message.c_str());
    return result.exitStatus;
}
