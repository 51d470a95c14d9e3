// The main of every deliverable: its help and version, or the program in a window.
#include <cstdio>
#include <cstring>

#include "platform/backends/window/window.h"
#include "tools/suite/catalogue.h"
#include "tools/suite/terminal.h"

// Answers a first argument on the terminal and returns; with none, it checks that a display is
// named and hands the program to the window.
static_assert(kCannotStartStatus == kNoWindowStatus, "one status for a window that cannot open");

int deliverableMain(const char* name, Program program, int argc, char** argv) {
    useTerminalCharset();
    // Every path through the body returns, so only the first argument counts: --help --version
    // prints the help and gives 0.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s (Suite) %s\n", name, suiteVersion().c_str());
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            const ProgramInfo* info = programInfo(name);
            std::printf("usage: %s\n\n", name);
            // For a name the catalogue lacks, the usage and window keys still print.
            if (info) std::printf("%s", programHelpText(*info).c_str());
            std::printf("\nIt opens a window. To run it headless with a keyboard script, use:\n"
                        "suite %s --headless --script FILE --out DIR\n\n%s", name, kWindowKeysHelp);
            return 0;
        }
        std::fprintf(stderr, "%s: unknown option %s\nusage: %s [--help] [--version]\n", name, argv[i], name);
        return 2;
    }
    if (!displayNamed()) {
        std::fprintf(stderr, "%s\n", noDisplayMessage(name, name).c_str());
        return kCannotStartStatus;
    }
    WindowStart start;
    // displayNamed only finds a non-empty environment variable, so opening can still fail; this
    // words that failure with its own cause.
    start.cannotOpen = [name](const std::string& cause) { return noDisplayMessage(name, name, cause); };
    return runInWindow(name, program, argc, argv, start);
}
