// The machine of one running program, and its reset on a restart.
#include "platform/machine.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

Machine::Machine(Backend& b) : backend(b) {
    std::error_code ec;
    // The error_code overload does not throw; if the folder cannot be read, the path is left
    // empty.
    disks.current = std::filesystem::current_path(ec);
}

void Machine::restart() {
    drawState = DrawState{};
    // Must follow the line above, which would overwrite it; the screen outlives a restart, so
    // drawing takes up its present foreground.
    drawState.color = screen.foreground;
    musicState = MusicState{};
    random.reset();
    printerLine.clear();
    // A screen held when the program restarted shows what was drawn on it.
    screenHeld = false;
    // The hold is lifted first, since changed() would otherwise just set heldChange again.
    if (heldChange) {
        heldChange = false;
        changed();
    }
}

void Machine::reset() {
    // Comes before restart(), which copies the screen's foreground into the drawing state.
    screen.setMode(0);
    record(Event{Event::mode, 0, {}, {}});
    restart();
    changed();
}

void Machine::applySettings(const Settings& s) {
    settings = s;
    // Letters the settings do not name keep their entries.
    for (const auto& [letter, folder] : s.driveFolders(disks.current)) disks.drives[letter] = folder;
}

void Machine::changed(bool urgent) {
    if (screenHeld) {
        heldChange = true;
        return;
    }
    backend.screenChanged(urgent);
}

double Backend::wallClock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count() % 1000000;
    // Adding the zone's offset makes the count read as local time: at UTC+1, epoch second 0 gives
    // 3600, or 01:00.
    return static_cast<double>(now + local.tm_gmtoff) + micros / 1e6;
}

std::string windowTitle(std::string_view program) {
    if (program.empty() || program == "suite") return "Suite";
    return std::string(program) + " \u2014 Suite";
}
