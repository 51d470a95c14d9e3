// The suite's own words about its programs, for `--help`, the launcher and the deliverables' mains.
#include "tools/suite/catalogue.h"

#include <cstdlib>

namespace {

// The tour of the console, which the suite has beside the fourteen.
constexpr ProgramInfo kTour = {"demo", "Obilazak načina rada zaslona, boja i crteža",
     "A tour of the text and graphics modes with coloured Croatian text and drawings; the space\n"
     "bar moves on. Reads and writes no file."};

}  // namespace

std::span<const ProgramInfo> programCatalogue() { return kSuitePrograms; }

const ProgramInfo* programInfo(std::string_view name) {
    for (const ProgramInfo& p : kSuitePrograms)
        if (name == p.name) return &p;
    return name == kTour.name ? &kTour : nullptr;
}

std::string suiteVersion() { return SUITE_VERSION; }

bool displayNamed() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return true;
    }
    return false;
}

std::string noDisplayMessage(std::string_view command, std::string_view program) {
    std::string text = std::string(command) + ": cannot open a window: no display here. ";
    if (program.empty()) return text + "Run it on a desktop, or type suite alone for the programs and how to run one headless";
    return text + "Run it on a desktop, or headless: suite " + std::string(program) + " --headless --script FILE --out DIR";
}
