// The suite's own words about its programs, for `--help`, the launcher and the deliverables' mains.
#include "tools/suite/catalogue.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The tour of the console, which the suite has beside the fourteen.
constexpr ProgramInfo kTour = {"demo", "Obilazak načina rada zaslona, boja i crteža",
     "A tour of the text and graphics modes with coloured Croatian text and drawings; the space\n"
     "bar moves on. Reads and writes no file.",
     "A key ends it after the last picture."};

}  // namespace

std::span<const ProgramInfo> programCatalogue() { return kSuitePrograms; }

const ProgramInfo* programInfo(std::string_view name) {
    for (const ProgramInfo& p : kSuitePrograms)
        if (name == p.name) return &p;
    return name == kTour.name ? &kTour : nullptr;
}

namespace {

// The help's width, as its lines are written.
constexpr std::size_t kHelpColumns = 92;

// A sentence broken at blanks into lines of at most kHelpColumns.
std::string wrapped(std::string_view text) {
    std::string out, line;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t blank = std::min(text.find(' ', at), text.size());
        std::string_view word = text.substr(at, blank - at);
        if (!line.empty() && line.size() + 1 + word.size() > kHelpColumns) out += line + "\n", line.clear();
        line += (line.empty() ? "" : " ") + std::string(word);
        at = blank + 1;
    }
    return out + line + "\n";
}

}  // namespace

std::string programHelpText(const ProgramInfo& info) {
    return std::string(info.description) + "\n\n" + info.help + "\n\n" + wrapped(info.ends);
}

std::string suiteVersion() { return SUITE_VERSION; }

bool displayNamed() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return true;
    }
    return false;
}

std::string noDisplayMessage(std::string_view command, std::string_view program, std::string_view cause) {
    std::string text = std::string(command) + ": cannot open a window: " + std::string(cause) + ". ";
    if (program.empty()) return text + "Run it on a desktop, or type suite alone for the programs and how to run one headless";
    return text + "Run it on a desktop, or headless: suite " + std::string(program) + " --headless --script FILE --out DIR";
}
