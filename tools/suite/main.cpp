// The `suite` command: lists the programs, runs one in a window, or runs one headless with a
// keyboard script and writes what it showed, played and printed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/files/paths.h"
#include "platform/termination.h"
#include "tools/suite/catalogue.h"
#include "tools/suite/launcher.h"
#include "tools/suite/registry.h"
#ifdef SUITE_WINDOW
#include "platform/backends/window/window.h"
#endif

namespace {

constexpr std::uintmax_t kMaxScriptBytes = 16u << 20;

// Whether a window could open here: an X or Wayland display is named.
bool displayAvailable() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return true;
    }
    return false;
}

struct Option {
    const char* name;
    const char* value;  // nullptr for a flag
    const char* meaning;
};
constexpr Option kOptions[] = {
    {"--headless", nullptr, "run on the headless machine instead of a window"},
    {"--script", "FILE", "keyboard script (steps below); without it no key is ever pressed"},
    {"--out", "DIR", "where the results go, created if missing (default out/NAME)"},
    {"--cwd", "DIR", "the program's current folder (its files, DIR, FIND)"},
    {"--clock", "\"mm-dd-yyyy hh:mm:ss\"", "the virtual clock's start (default: the host's clock)"},
    {"--max-seconds", "N", "virtual seconds after which the run is stopped (default 3600)"},
    {"--max-real-seconds", "N", "wall-clock seconds after which the run is stopped (default 600)"},
    {"--settings", "FILE", "the settings file to read (a headless run reads none without it)"},
};

constexpr std::pair<const char*, const char*> kSteps[] = {
    {"type TEXT", "press the keys for TEXT (everything after the first blank, UTF-8)"},
    {"line TEXT", "type TEXT, then Enter (line alone is just Enter)"},
    {"key NAME", "one key by its name (below), in any case"},
    {"wait TEXT", "hold the script until TEXT appears within one row of the screen (60 s at most)"},
    {"sleep SECONDS", "hold the script for that many virtual seconds"},
    {"snap NAME", "write NAME.txt and NAME.png into the output folder now"},
    {"clock mm-dd-yyyy hh:mm:ss", "set the virtual clock now"},
};

// The programs in the order of the README, then any others the build has.
std::vector<const ProgramEntry*> programsInOrder() {
    std::vector<const ProgramEntry*> ordered;
    for (const ProgramInfo& info : programCatalogue())
        for (const ProgramEntry& p : suitePrograms())
            if (std::string_view(p.name) == info.name) ordered.push_back(&p);
    for (const ProgramEntry& p : suitePrograms())
        if (std::find(ordered.begin(), ordered.end(), &p) == ordered.end()) ordered.push_back(&p);
    return ordered;
}

void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: suite                      the launcher in a window (the list without a display)\n"
                 "       suite NAME                 run a program in a window\n"
                 "       suite --headless [options] run the launcher headless\n"
                 "       suite NAME --headless [--script FILE] [--out DIR] [--cwd DIR]\n"
                 "                  [--clock \"mm-dd-yyyy hh:mm:ss\"] [--max-seconds N]\n"
                 "                  [--max-real-seconds N] [--settings FILE]\n"
                 "       suite --help | NAME --help | --version\n");
}

int usage(const std::string& why) {
    std::fprintf(stderr, "suite: %s\n", why.c_str());
    printUsage(stderr);
    return 2;
}

// The edit distance of two short names.
std::size_t distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " (did you mean payroll?)" when one of `known` is close to `given`.
std::string nearest(std::string_view given, const std::vector<std::string_view>& known) {
    std::string_view best;
    std::size_t bestDistance = SIZE_MAX;
    for (std::string_view k : known) {
        std::size_t d = distance(given, k);
        if (d < bestDistance) bestDistance = d, best = k;
    }
    if (best.empty() || bestDistance > std::max<std::size_t>(2, best.size() / 3)) return {};
    return " (did you mean " + std::string(best) + "?)";
}

int help() {
    std::printf("Suite %s: fourteen DOS-era programs and the console they run on.\n\n", suiteVersion().c_str());
    printUsage(stdout);
    std::printf("\nPrograms:\n");
    for (const ProgramEntry* p : programsInOrder()) {
        const ProgramInfo* info = programInfo(p->name);
        std::printf("  %-13s %s\n", p->name, info ? info->description : "");
    }
    std::printf("\n%s", kWindowKeysHelp);
    std::printf("\nOptions:\n");
    for (const Option& o : kOptions) {
        std::string left = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
        std::printf("  %-38s %s\n", left.c_str(), o.meaning);
    }
    std::printf("\nScript steps (one a line; blank lines and lines starting with # are ignored):\n");
    for (auto [step, meaning] : kSteps) std::printf("  %-27s %s\n", step, meaning);
    std::printf("\nKey names:");
    for (const std::string& k : scriptKeyNames()) std::printf(" %s", k.c_str());
    std::printf("\n\nExit status: 0 ended (or stopped after the script ran out), 2 bad arguments or script,\n"
                "3 a wait timed out or a limit stopped the run with steps pending, 4 a run-time error,\n"
                "5 the results could not be written (each is whole or not there), 128 + N ended by signal N.\n"
                "Results: screen.txt, screen.png, sound.wav (its first 10 minutes), printer.txt, events.jsonl.\n");
    return 0;
}

int programHelp(const ProgramEntry& entry) {
    const ProgramInfo* info = programInfo(entry.name);
    std::printf("usage: suite %s [--headless [options]]\n\n", entry.name);
    if (info) std::printf("%s\n\n%s\n", info->description, info->help);
    std::printf("\nWithout --headless it opens a window; see suite --help for the headless options.\n\n%s", kWindowKeysHelp);
    return 0;
}

// Reads a script: a regular file of a sensible size (a folder, a pipe or a device is no script).
bool readScript(const char* file, std::string& script, std::string& why) {
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return why = std::string("the script ") + file + " is not a regular file", false;
    if (std::filesystem::file_size(file, ec) > kMaxScriptBytes || ec)
        return why = std::string("the script ") + file + " is larger than 16 MiB", false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return why = std::string("cannot read the script ") + file, false;
    // Read in one piece of its size; a file that grows meanwhile is read on, to the limit.
    script.clear();
    std::size_t piece = static_cast<std::size_t>(std::filesystem::file_size(file, ec)) + 1;
    while (in && script.size() <= kMaxScriptBytes) {
        std::size_t have = script.size();
        script.resize(have + piece);
        in.read(script.data() + have, static_cast<std::streamsize>(piece));
        script.resize(have + static_cast<std::size_t>(in.gcount()));
        piece = 1 << 16;
    }
    if (script.size() > kMaxScriptBytes) return why = std::string("the script ") + file + " is larger than 16 MiB", false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The launcher is the suite's own program: in a window where one can open, and headless when
    // options come without a program's name.
    ProgramEntry launcherEntry{"suite", launcher};
    if (argc < 2) {
#ifdef SUITE_WINDOW
        if (displayAvailable()) return runInWindow(launcherEntry.name, launcherEntry.function, argc, argv);
#endif
        for (const ProgramEntry* p : programsInOrder()) std::printf("%s\n", p->name);
        return 0;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h") return help();
    if (name == "--version") return std::printf("suite %s\n", suiteVersion().c_str()), 0;
    const bool launcherRun = name == "--headless";
    const ProgramEntry* entry = launcherRun ? &launcherEntry : nullptr;
    std::vector<std::string_view> names;
    for (const ProgramEntry& p : suitePrograms()) {
        names.emplace_back(p.name);
        if (name == p.name) entry = &p;
    }
    if (!entry) {
        if (name.rfind("-", 0) == 0) return usage("unknown option " + name);
        return usage("no program named " + name + nearest(name, names));
    }

    bool headless = false;
    HeadlessOptions options;
    for (int i = launcherRun ? 1 : 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return launcherRun ? help() : programHelp(*entry);
        const Option* option = nullptr;
        std::vector<std::string_view> optionNames;
        for (const Option& o : kOptions) {
            optionNames.emplace_back(o.name);
            if (arg == o.name) option = &o;
        }
        if (!option) return usage("unknown option " + arg + nearest(arg, optionNames));
        if (!option->value) {
            headless = true;
            continue;
        }
        if (i + 1 >= argc) return usage(arg + " needs a value: " + option->value);
        const char* v = argv[++i];
        std::string why;
        if (arg == "--script") {
            if (!readScript(v, options.script, why)) return usage(why);
        } else if (arg == "--settings") {
            options.settings = v;
        } else if (arg == "--out") {
            options.out = v;
        } else if (arg == "--cwd") {
            std::error_code ec;
            if (!std::filesystem::is_directory(v, ec)) return usage(std::string("no folder ") + v);
            options.cwd = std::filesystem::absolute(v, ec);
        } else if (arg == "--clock") {
            options.clock = v;
        } else {
            char* end = nullptr;
            double seconds = std::strtod(v, &end);
            if (*end != '\0' || !(seconds > 0) || !std::isfinite(seconds)) return usage(arg + " needs a positive number");
            (arg == "--max-seconds" ? options.maxSeconds : options.maxRealSeconds) = seconds;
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

    bool defaultOut = !options.out;
    if (defaultOut) options.out = std::filesystem::path("out") / entry->name;
    // The suite command's runs read the samples installed beside it, as its programs in a window do.
    options.shared = suiteSharedFolder();
    HeadlessResult result;
    watchTerminationSignals();
    try {
        result = runHeadless(entry->function, options);
    } catch (const std::invalid_argument& e) {
        return usage(e.what());
    }
    if (defaultOut) std::fprintf(stderr, "suite: the results go to %s\n", options.out->c_str());
    try {
        writeResults(result, *options.out);
    } catch (const std::exception& e) {
        if (result.exitStatus == 3 || result.exitStatus > 128) std::fprintf(stderr, "suite: %s\n", result.outcome.message.c_str());
        std::fprintf(stderr, "suite: the results could not all be written: %s\n", e.what());
        // A signal that came while they were written ends the run as a signal does.
        return terminationSignal() ? 128 + terminationSignal() : 5;
    }
    if (terminationSignal()) result.exitStatus = 128 + terminationSignal();
    if (result.exitStatus == 3 || result.exitStatus > 128) std::fprintf(stderr, "suite: %s\n", result.outcome.message.c_str());
    return result.exitStatus;
}
