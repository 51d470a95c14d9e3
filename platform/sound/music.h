// Music strings: note letters with lengths, the octave command and the two octave steps, turned
// into the notes the speaker plays.
#pragma once

#include <string_view>
#include <vector>

// The interpreter's state, kept per running program; a restart resets it.
struct MusicState {
    int octave = 4;
    int defaultLength = 4;
    int tempo = 120;  // quarter notes per minute
};

struct Note {
    double hz = 0;            // 0 for a rest
    double seconds = 0;       // whole length
    double soundSeconds = 0;  // the part that sounds (seven eighths)
};

// The notes of one string, in order; the octave the string leaves stays in `state`.
std::vector<Note> parseMusic(std::string_view music, MusicState& state);
