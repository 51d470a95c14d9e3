// The headless machine's keyboard script: the steps its reader takes from a script's text, and the
// limits of a script. The page replays a recording, a file or a link, through this reader too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ScriptStep {
    enum Kind { keys, wait, sleep, snap, clock, end } kind;
    int number = 0;    // the script line's number; 0 for the end of the script
    std::string name;  // the step as a message names it: `snap after`, `wait "Ime"`
    std::string text;  // keys: the code page 852 bytes typed, one key each; wait: UTF-8; snap: name
    std::string key;   // keys: one key pressed after the text (Enter, a named key), or none
    double seconds = 0;  // sleep: how long; clock: the time set, as seconds since 1970
    uint64_t typedThrough = 0;  // keys: how many keys the script had typed with this step's
};

// A script holds at most this many bytes and this many steps (a step takes a hundred bytes or so
// of memory, whatever its line's length).
inline constexpr std::size_t kMaxScriptBytes = 16u << 20;
inline constexpr std::size_t kMaxScriptSteps = 1u << 18;
// How long a `wait` step holds before the run fails.
inline constexpr double kWaitStepSeconds = 60.0;

// The steps of a script, the end of the script last (a step of its own, which takes the settled
// screen). A bad step, or a script past either limit, throws std::invalid_argument with the line at
// fault ("script line 3: unknown step: tpye").
std::vector<ScriptStep> parseScript(const std::string& text);
// "script line 12: wait "nema toga"": where a step stands and what it is.
std::string stepPlace(const ScriptStep& step);
// "mm-dd-yyyy hh:mm:ss" as seconds since 1970, the fields taken as they stand; throws
// std::invalid_argument for any other form.
double parseClock(const std::string& text);
