// The speaker operations of the console: tones, the beep and music strings. Every sound starts when
// the previous one ends (or now, if the speaker is quiet), so sounds follow one another without
// gaps or drift, and each operation returns when its sound is over.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/sound/speaker.h"

namespace {

constexpr double kTicksPerSecond = 18.2;
constexpr double kHighestToneHz = 32767;
constexpr double kBeepHz = 800;
constexpr double kBeepSeconds = 0.25;

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Starts `hz` for `soundSeconds` of a sound `seconds` long, after whatever the speaker plays now.
void startSound(Machine& machine, double hz, double soundSeconds, double seconds) {
    Backend& backend = machine.backend;
    Sound s;
    s.hz = hz;
    s.speakerHz = speakerFrequency(hz);
    s.start = std::max(backend.now(), machine.soundEnd);
    s.soundSeconds = s.speakerHz > 0 ? soundSeconds : 0;
    s.seconds = seconds;
    machine.soundEnd = s.start + s.seconds;
    backend.sound(s);
}

// Sounds it and waits until it is over.
void sound(Machine& machine, double hz, double soundSeconds, double seconds) {
    startSound(machine, hz, soundSeconds, seconds);
    machine.backend.waitForSound(machine.soundEnd);
}

}  // namespace

void Console::tone(double hz, double ticks) {
    if (!(hz >= 0 && hz <= kHighestToneHz))
        throw RuntimeError("Illegal function call: tone frequency " + numberText(hz) + " (0 to 32767 Hz)");
    if (!(ticks >= 0) || std::isinf(ticks))
        throw RuntimeError("Illegal function call: tone length " + numberText(ticks) + " ticks");
    double seconds = ticks / kTicksPerSecond;
    sound(*machine_, hz, seconds, seconds);
}

void fullFieldBeep(Machine& machine) {
    if (machine.soundEnd <= machine.backend.now()) startSound(machine, kBeepHz, kBeepSeconds, kBeepSeconds);
}

void Console::beep() { sound(*machine_, kBeepHz, kBeepSeconds, kBeepSeconds); }

void Console::playMusic(std::string_view music) {
    for (const Note& note : parseMusic(music, machine_->musicState))
        sound(*machine_, note.hz, note.soundSeconds, note.seconds);
}
