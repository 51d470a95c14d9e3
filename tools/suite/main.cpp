// The `suite` command: lists the programs, runs one in a window, or runs one headless with a
// keyboard script and writes what it showed, played and printed.
#include <algorithm>
#include <cerrno>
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

#include <unistd.h>

#include "platform/backends/headless/headless.h"
#include "platform/backends/headless/script.h"
#include "platform/backends/headless/working_copy.h"
#include "platform/files/paths.h"
#include "platform/keyboard/keyboard.h"
#include "platform/termination.h"
#include "platform/video/video.h"
#include "tools/suite/catalogue.h"
#include "tools/suite/launcher.h"
#include "tools/suite/registry.h"
#include "tools/suite/terminal.h"
#include "tools/suite/workfolder.h"
#ifdef SUITE_WINDOW
#include "platform/backends/window/window.h"
#endif

namespace {


// One row of the option table, which has two readers: help() prints it and main() accepts an
// option only if its text equals a name here. A new row therefore also needs its own branch in
// main()'s parse loop.
struct Option {
    const char* name;
    // The null also steers help(), which appends a blank and the value only when there is one:
    // "--script FILE" but plain "--on-copy".
    const char* value;  // nullptr for a flag
    // Printed after a column of 38 characters with two blanks before it and one after, so a
    // meaning that runs over a line break carries 41 blanks of its own to stay aligned.
    const char* meaning;
};
// The options of a run; all but --documents need --headless.
constexpr Option kOptions[] = {
    {"--documents", nullptr, "work in Suite in the documents folder, as the desktop menu's entry does"},
    {"--headless", nullptr, "run on the headless machine instead of a window"},
    {"--script", "FILE", "keyboard script (steps below); without it no key is ever pressed"},
    {"--out", "DIR", "where the results go, created if missing (default out/NAME)"},
    {"--cwd", "DIR", "the program's current folder (its files, DIR, FIND)"},
    {"--clock", "\"mm-dd-yyyy hh:mm:ss\"", "the virtual clock's start (default: the host's clock)"},
    {"--max-seconds", "N", "virtual seconds after which the run is stopped (default 3600)"},
    {"--max-real-seconds", "N", "wall-clock seconds after which the run is stopped (default 600)"},
    {"--settings", "FILE", "the settings file to read (a headless run reads none without it)"},
    {"--on-copy", nullptr, "work on a copy (files/ in the results) of the program's folder, the drive folders\n"
                           "                                         and the printer file the settings name: the originals are only read"},
    {"--video", "FILE", "also write the run as a video: .webm (VP9, Opus), .mp4 (H.264, AAC) or .apng"},
};

// Each pair is a step as written in a script and its explanation. help() pads the step to 27
// characters between two blanks and one, so continuation lines inside a meaning begin with 30
// blanks. The table is only help text: adding a row here teaches the script reader nothing.
constexpr std::pair<const char*, const char*> kSteps[] = {
    {"type TEXT", "press the keys for TEXT (everything after the first blank, literally,\n"
                  "                              UTF-8); a type with no text is refused (a space is key space)"},
    {"line TEXT", "type TEXT, then Enter (line alone is just Enter)"},
    {"key NAME", "one key by its name (below), in any case"},
    {"wait TEXT", "hold the script until TEXT appears within one row of the screen\n"
                  "                              (as screen.txt reads it); 60 virtual seconds at most,\n"
                  "                              then exit status 3"},
    {"sleep SECONDS", "hold the script for that many virtual seconds (a decimal number)"},
    {"snap NAME", "write NAME.txt and NAME.png into the output folder, of the settled screen"},
    {"clock mm-dd-yyyy hh:mm:ss", "set the virtual clock to that date and time now"},
};

// The programs in the order of the README, then any others the build has.
std::vector<const ProgramEntry*> programsInOrder() {
    // The result holds pointers, not copies, and the second pass compares addresses. Both depend
    // on suitePrograms() handing out the same stored entries at each call.
    std::vector<const ProgramEntry*> ordered;
    // The catalogue drives the outer loop, so its order decides the result; a catalogue name that
    // this build has no program for simply adds nothing.
    for (const ProgramInfo& info : programCatalogue())
        for (const ProgramEntry& p : suitePrograms())
            if (std::string_view(p.name) == info.name) ordered.push_back(&p);
    // The second pass appends whatever the catalogue does not name, so such a program is still
    // listed. Its programInfo() may then be null, which is why the printing code falls back to an
    // empty description.
    for (const ProgramEntry& p : suitePrograms())
        if (std::find(ordered.begin(), ordered.end(), &p) == ordered.end()) ordered.push_back(&p);
    return ordered;
}

// The stream is a parameter because the same text is an answer on standard output for help() and
// part of a complaint on standard error for usage().
void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: suite                      the launcher in a window (the list without a display)\n"
                 "       suite [--documents] [NAME] run a program (or the launcher) in a window\n"
                 "       suite --headless [options] run the launcher headless\n"
                 "       suite NAME --headless [--script FILE] [--out DIR] [--cwd DIR]\n"
                 "                  [--clock \"mm-dd-yyyy hh:mm:ss\"] [--max-seconds N]\n"
                 "                  [--max-real-seconds N] [--settings FILE] [--on-copy] [--video FILE]\n"
                 "       suite --help | NAME --help | --version\n");
}

// Returns the status for bad arguments, 2, so that a caller can report and leave in one statement:
// return usage(...).
int usage(const std::string& why) {
    std::fprintf(stderr, "suite: %s\n", why.c_str());
    printUsage(stderr);
    return 2;
}

// The edit distance of two short names.
std::size_t distance(std::string_view a, std::string_view b) {
    // One row of the usual edit-distance table is enough: before round i, row[j] holds the cost of
    // turning the first i - 1 characters of a into the first j of b. The starting row is 0, 1, 2
    // and so on, the cost of inserting j characters into nothing.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the upper-left neighbour, which the next assignment overwrites. Without it the
        // price of a replacement could not be worked out from a single row.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] must be saved before it is replaced, since it is the upper-left
            // neighbour of the next column.
            std::size_t above = row[j];
            // The cheapest of deleting from a, inserting from b, and replacing or keeping a
            // character. For "hangmn" and "hangman" all letters but one are kept and one "a" is
            // inserted, so the result is 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string lowerAscii(std::string_view text) {
    // Changes the letters A to Z alone, whatever the locale, so the bytes of a UTF-8 name outside
    // ASCII pass through untouched.
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// " (did you mean payroll?)" when one of `known` is close to `given`, in any case.
std::string nearest(std::string_view given, const std::vector<std::string_view>& known) {
    std::string_view best;
    // Starts above every possible distance, so the first candidate is taken; afterwards the strict
    // comparison lets the earlier of two equally close names win.
    std::size_t bestDistance = SIZE_MAX;
    for (std::string_view k : known) {
        std::size_t d = distance(lowerAscii(given), lowerAscii(k));
        if (d < bestDistance) bestDistance = d, best = k;
    }
    // The allowance grows with the name found, in whole numbers: up to 8 characters it is 2, for 9
    // to 11 it is 3. So "payrol" suggests payroll at distance 1, while a name further off gets no
    // suggestion. An empty list leaves best empty and ends here too.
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
    std::printf("\nOptions (before or after the program's name):\n");
    for (const Option& o : kOptions) {
        // Name and value are joined first so that the padding applies to both together: "--script
        // FILE" is 13 characters, filled up to 38.
        std::string left = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
        std::printf("  %-38s %s\n", left.c_str(), o.meaning);
    }
    std::printf("\nScript steps (one a line; blank lines and lines starting with # are ignored):\n");
    for (auto [step, meaning] : kSteps) std::printf("  %-27s %s\n", step, meaning);
    std::printf("\nThe settled screen: when keys typed by the script are still unread, a snap, a wait's first look\n"
                "and the end of the script first let the program run until it has read all of them and then\n"
                "asks for a key it does not have, sleeps or ends (60 virtual seconds at most, then exit status\n"
                "3); with no unread keys they act at once. Keys stay in the keyboard buffer until the program\n"
                "reads them; once the script has run out, a program that has waited 10 virtual seconds for a\n"
                "key is stopped.\n");
    std::printf("\nKey names:");
    for (const std::string& k : scriptKeyNames()) std::printf(" %s", k.c_str());
    // This text is a printf format whose one conversion, the %d, takes kCannotStartStatus. A
    // percent sign added to the prose has to be doubled.
    std::printf("\n\nExit status: 0 ended (or stopped after the script ran out), 2 bad arguments or script\n"
                "(or a copy that --on-copy refuses), 3 a wait or a settling step timed out, or the program ended\n"
                "or a limit stopped it with script steps pending (standard error names the first with its script\n"
                "line), 4 a run-time error, 5 the results (or the copy to work on) could not be written (each is\n"
                "whole or not there), 128 + N ended by signal N.\n"
                "1 a run-time error in a window; %d no window could open (no display, or one that does not\n"
                "answer), or the Suite folder could not be made.\n"
                "Results (in --out DIR, by default out/NAME): screen.txt, screen.png, sound.wav (its first\n"
                "10 minutes), printer.txt, events.jsonl, the snaps, and results.json, the run's list: the\n"
                "program, the command line, the exit status and every file the run wrote. The next run into\n"
                "the folder removes the files an earlier list names that it does not write again, and no other.\n"
                "The video that --video names is written where it names it, and listed too. With --on-copy\n"
                "the run works on a copy in files/ of the results (files/current/ the program's folder,\n"
                "files/drive-X/ a drive's folder outside it, files/printer/ the printer file outside them), at\n"
                "most 256 MiB and 10000 files and folders, listed as files/ and replaced by the next run; a\n"
                "printer command is not started, a symbolic link that leads out of its folder is left out.\n",
                kCannotStartStatus);
    std::printf("\nFiles: a program reads and writes its files in the current folder. Started from the desktop\n"
                "menu (or as suite alone, away from a terminal, or with --documents) the suite works in Suite in\n"
                "the documents folder (XDG_DOCUMENTS_DIR, else ~/Documents), which gets a copy of each sample\n"
                "it lacks (music1.txt and music2.txt for toneplayer, primjer.muz for keypiano).\n");
    return 0;
}

// Without a display, plain `suite` tells what there is and how to run it.
int listWithoutDisplay() {
    std::printf("No display here, so the launcher's window cannot open. The programs of the suite:\n\n");
    for (const ProgramEntry* p : programsInOrder()) {
        const ProgramInfo* info = programInfo(p->name);
        std::printf("  %-13s %s\n", p->name, info ? info->description : "");
    }
    std::printf("\nRun one headless, with a keyboard script, its screen, sound and printer written into a folder:\n"
                "  suite NAME --headless --script FILE --out DIR\n"
                "On a desktop, suite opens the launcher and suite NAME runs one program in a window.\n"
                "suite --help tells every option, script step and key name.\n");
    return 0;
}

// A program finds its name in any case: HANGMAN is hangman.
const ProgramEntry* findProgram(std::string_view name) {
    // An exact match is looked for first, so that of two names differing only in case each can
    // still be reached. The result points into suitePrograms() and is null when nothing matches.
    for (const ProgramEntry& p : suitePrograms())
        if (name == p.name) return &p;
    for (const ProgramEntry& p : suitePrograms())
        if (lowerAscii(name) == lowerAscii(p.name)) return &p;
    return nullptr;
}

#ifdef SUITE_WINDOW
// Whether a person may be reading what the suite says: a terminal on one of its standard streams.
bool onTerminal() { return isatty(0) || isatty(1) || isatty(2); }
#endif

// The documents folder's Suite, made and given the samples it lacks; empty after a failure, said.
std::filesystem::path suiteFolder() {
    try {
        std::filesystem::path folder = documentsFolder() / "Suite";
        std::vector<std::string> copied = prepareWorkFolder(folder, suiteSharedFolder());
        if (!copied.empty()) {
            std::string names;
            // Joins the names as a sentence does: one stands alone, two give "a and b", three give
            // "a, b and c", because only the last of several is preceded by "and".
            for (std::size_t i = 0; i < copied.size(); ++i)
                names += (i == 0 ? "" : i + 1 == copied.size() ? " and " : ", ") + copied[i];
            std::fprintf(stderr, "suite: your files are in %s; the samples %s were copied there\n", folder.c_str(),
                         names.c_str());
        }
        return folder;
    } catch (const std::exception& e) {
        // The failure is reported here and the empty path is the only sign of it, so a caller has
        // to test for empty before using the folder and need not print anything more.
        std::fprintf(stderr, "suite: %s\n", e.what());
        return {};
    }
}

int programHelp(const ProgramEntry& entry) {
    const ProgramInfo* info = programInfo(entry.name);
    std::printf("usage: suite %s [--headless [options]]\n\n", entry.name);
    if (info) std::printf("%s", programHelpText(*info).c_str());
    std::printf("\nWithout --headless it opens a window; see suite --help for the headless options.\n\n%s", kWindowKeysHelp);
    return 0;
}

// Reads a script: a regular file of a sensible size (a folder, a pipe or a device is no script).
bool readScript(const char* file, std::string& script, std::string& why) {
    // On false, why holds a complete message for usage(); on true, script holds the whole file as
    // raw bytes.
    std::error_code ec;
    if (why = notAFileMessage("the script", file); !why.empty()) return false;
    if (std::filesystem::file_size(file, ec) > kMaxScriptBytes || ec)
        return why = std::string("the script ") + file + " is larger than 16 MiB", false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return why = std::string("cannot read the script ") + file + ": " + std::strerror(errno), false;
    // Read in one piece of its size; a file that grows meanwhile is read on, to the limit.
    script.clear();
    // The one byte beyond the size makes the first read run into the end of the file: for 100
    // bytes it asks for 101, gets 100, and the stream's failed state ends the loop after a single
    // pass.
    std::size_t piece = static_cast<std::size_t>(std::filesystem::file_size(file, ec)) + 1;
    while (in && script.size() <= kMaxScriptBytes) {
        std::size_t have = script.size();
        // The string is grown to give read() room and then cut back to what gcount() says arrived,
        // so a short last read leaves no zero bytes at the end of the script.
        script.resize(have + piece);
        in.read(script.data() + have, static_cast<std::streamsize>(piece));
        script.resize(have + static_cast<std::size_t>(in.gcount()));
        // Later passes happen only when the file held more than its size promised; they go on in
        // pieces of 65536 bytes.
        piece = 1 << 16;
    }
    // Checked again after reading because the size tested above was only the size at that moment.
    // The loop stops once the limit is passed, so the excess held in memory is at most one piece.
    if (script.size() > kMaxScriptBytes) return why = std::string("the script ") + file + " is larger than 16 MiB", false;
    return true;
}

}  // namespace

// Works in stages: the arguments are parsed completely, conflicts between them are refused, and
// then the run goes either to a window or to the headless machine. Most argument mistakes thus end
// with status 2 before any folder is made or program started.
int main(int argc, char** argv) {
    useTerminalCharset();
    // The launcher is the suite's own program: in a window where one can open, and headless when
    // options come without a program's name.
    ProgramEntry launcherEntry{"suite", launcher};
    // Stays null while parsing, which is how a second name is noticed and how --help tells the
    // suite's help from a program's. Afterwards it points at launcherEntry if no name came, and
    // comparing with that address recognises the launcher.
    const ProgramEntry* entry = nullptr;
    bool headless = false, documents = false, onCopy = false, wantsHelp = false;
    std::string headlessOnly;  // the first option given that needs --headless
    HeadlessOptions options;
    std::filesystem::path videoFile;
    options.snapPixels = false;  // the snaps only go into their files
    // --help and --version are not in kOptions, so they are put in by hand to let a mistyped one
    // be suggested as well.
    std::vector<std::string_view> names, optionNames{"--help", "--version"};
    for (const ProgramEntry& p : suitePrograms()) names.emplace_back(p.name);
    for (const Option& o : kOptions) optionNames.emplace_back(o.name);

    // Options and the program's name in any order: `suite --headless hangman` as `suite hangman --headless`.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Only noted here, because the program's name may still follow: "suite --help hangman" and
        // "suite hangman --help" both give the program's help.
        if (arg == "--help" || arg == "-h") {
            wantsHelp = true;
            continue;
        }
        if (arg == "--version") return std::printf("suite %s\n", suiteVersion().c_str()), 0;
        if (arg.empty() || arg[0] != '-') {
            const ProgramEntry* named = findProgram(arg);
            if (!named) return usage("no program named " + arg + nearest(arg, names));
            // Any second name is refused, even the same one given twice, rather than letting the
            // last one win.
            if (entry) return usage(std::string("one program at a time: ") + entry->name + " or " + named->name);
            entry = named;
            continue;
        }
        const Option* option = nullptr;
        for (const Option& o : kOptions)
            if (arg == o.name) option = &o;
        if (!option) return usage("unknown option " + arg + nearest(arg, optionNames));
        if (arg == "--documents") {
            documents = true;
            continue;
        }
        if (arg == "--headless") {
            headless = true;
            continue;
        }
        // --documents and --headless have already left the loop, so they are not recorded. Whether
        // the recorded option is a mistake can be judged only after the loop, since --headless may
        // come later.
        if (headlessOnly.empty()) headlessOnly = arg;
        if (arg == "--on-copy") {
            onCopy = true;
            continue;
        }
        // From here on an option takes a value, and option->value is not null because the three
        // flags were dealt with above. A new flag needs its own branch before this line, or it
        // would swallow the next argument.
        if (i + 1 >= argc) return usage(arg + " needs a value: " + option->value);
        const char* v = argv[++i];
        std::string why;
        if (arg == "--script") {
            // The script is read during parsing, so an unreadable one stops the command before
            // anything is started or written.
            if (!readScript(v, options.script, why)) return usage(why);
        } else if (arg == "--settings") {
            options.settings = v;
        } else if (arg == "--video") {
            if (!videoFormatOf(v)) return usage(std::string("a video's name ends in ") + kVideoExtensions + ": " + v);
            // Only the name is kept for now; the video is opened just before the run, so an
            // argument refused later on leaves no video begun.
            videoFile = v;
        } else if (arg == "--out") {
            options.out = v;
        } else if (arg == "--cwd") {
            std::error_code ec;
            if (!std::filesystem::is_directory(v, ec))
                return usage(std::string("the folder ") + v +
                             (std::filesystem::exists(v, ec) ? " is not a folder" : " does not exist"));
            options.cwd = std::filesystem::absolute(v, ec);
        } else if (arg == "--clock") {
            options.clock = v;
        } else {
            // The two time limits are the only options left for this branch; a new option with a
            // value needs a branch of its own above it.
            char* end = nullptr;
            double seconds = std::strtod(v, &end);
            // The rest after the number catches "10s". An empty value parses as 0 and fails the
            // comparison, as does "nan", which is why it is written as a negation; "inf" is
            // greater than 0 and needs the separate test.
            if (*end != '\0' || !(seconds > 0) || !std::isfinite(seconds)) return usage(arg + " needs a positive number");
            (arg == "--max-seconds" ? options.maxSeconds : options.maxRealSeconds) = seconds;
        }
    }
    // Comes before the checks on combinations, so asking for help works even beside options that
    // would be refused together.
    if (wantsHelp) return entry ? programHelp(*entry) : help();
    if (!headless && !headlessOnly.empty()) return usage(headlessOnly + " works only with --headless");
    if (documents && options.cwd) return usage("--documents and --cwd each name the program's folder: give one");
    if (!entry) entry = &launcherEntry;

    if (!headless) {
#ifdef SUITE_WINDOW
        // Bare "suite" without a display is answered with the list and status 0; a command with
        // arguments asked for something that cannot be done and gets kCannotStartStatus.
        if (!displayNamed()) {
            if (argc < 2) return listWithoutDisplay();
            std::fprintf(stderr, "%s\n", noDisplayMessage("suite", entry == &launcherEntry ? "" : entry->name).c_str());
            return kCannotStartStatus;
        }
        WindowStart start;
        std::string program = entry == &launcherEntry ? "" : entry->name;
        start.cannotOpen = [program](const std::string& cause) { return noDisplayMessage("suite", program, cause); };
        // Started from the desktop's menu, the suite keeps a person's files in a folder of its own,
        // made once the window is open.
        if (documents || (argc < 2 && !onTerminal())) {
            start.opened = [] {
                std::filesystem::path folder = suiteFolder();
                std::error_code ec;
                // Returns false without a message because suiteFolder() has already printed the
                // reason.
                if (folder.empty()) return false;
                // Moves the whole process into the folder, so the relative file names a program
                // uses resolve there.
                std::filesystem::current_path(folder, ec);
                if (ec) std::fprintf(stderr, "suite: cannot work in %s: %s\n", folder.c_str(), ec.message().c_str());
                return !ec;
            };
        }
        return runInWindow(entry->name, entry->function, argc, argv, start);
#else
        if (argc < 2) return listWithoutDisplay();
        return usage("this build has no window backend");
#endif
    }
    // A run on a copy writes nothing of a person's: the documents folder's Suite is read as it is.
    if (documents && onCopy) {
        // suiteFolder() is avoided on purpose: it would make the folder and copy samples into it,
        // whereas here the folder must already exist and is only named as the source of the copy.
        std::filesystem::path folder;
        try {
            folder = documentsFolder() / "Suite";
        } catch (const std::exception& e) {
            return usage(e.what());
        }
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            std::fprintf(stderr, "suite: no copy: the folder %s does not exist yet\n", folder.c_str());
            return 2;
        }
        options.cwd = folder;
    } else if (documents) {
        std::filesystem::path folder = suiteFolder();
        if (folder.empty()) return kCannotStartStatus;
        options.cwd = folder;
    }

    // Remembered before the default is filled in, since afterwards a chosen folder and the default
    // look alike; the note on where the results go is printed only for the default.
    bool defaultOut = !options.out;
    if (defaultOut) options.out = std::filesystem::path("out") / entry->name;
    HeadlessResult result;
    watchTerminationSignals();
    // A video that cannot be made is said at once; the run and its other results go on without it,
    // and it fails with them.
    if (!videoFile.empty()) {
        try {
            options.video = openVideo(videoFile);
        } catch (const VideoError& e) {
            std::fprintf(stderr, "suite: no video: %s\n", e.what());
            options.video = unwritableVideo(videoFile, e.what());
        }
    }
    ResultsList list(*options.out, RunDescription{entry->name, std::vector<std::string>(argv, argv + argc)});
    // Hands over the address of a local object, so list has to be declared before the run and
    // outlive it.
    if (onCopy) options.onCopy = &list;
    try {
        result = runHeadless(entry->function, options);
    } catch (const CopyRefused& e) {
        std::fprintf(stderr, "suite: %s\n", e.what());
        return 2;
    } catch (const std::invalid_argument& e) {
        return usage(e.what());
    } catch (const ResultsError& e) {
        // The copy to work on could not be made: the program did not start, and the list says so.
        std::fprintf(stderr, "suite: %s\n", e.what());
        // runHeadless() threw before anything was assigned, so result is still as first
        // constructed; the true says that writing failed.
        int status = resultsExitStatus(result, true);
        try {
            // A second failure is swallowed because the first has been reported and the status is
            // already settled.
            list.finish(status);
        } catch (const ResultsError&) {
        }
        return status;
    }
    if (defaultOut) std::fprintf(stderr, "suite: the results go to %s\n", options.out->c_str());
    std::string failure;
    try {
        writeResults(result, list);
    } catch (const std::exception& e) {
        // Kept instead of returned at once, so that the exit status can take both the run and the
        // failed writing into account, and the run's own message is printed before this one.
        failure = e.what();
    }
    // A signal that came while they were written ends the run as a signal does.
    int status = resultsExitStatus(result, !failure.empty());
    // Status 3 is read from the run itself, so its message appears even if failed writing changes
    // the final status; a signal shows in the final one, as 128 + N: 130 for signal 2.
    if (result.exitStatus == 3 || status > 128) std::fprintf(stderr, "suite: %s\n", result.outcome.message.c_str());
    if (!failure.empty()) std::fprintf(stderr, "suite: the results could not all be written: %s\n", failure.c_str());
    return status;
}
