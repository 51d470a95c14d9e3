// The suite's own words about its programs, for `--help`, the launcher and the deliverables' mains.
#include "tools/suite/catalogue.h"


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
