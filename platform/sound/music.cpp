// The music-string interpreter: note letters with lengths, the octave command and the two octave
// steps. Blanks are ignored and letters are read without regard to case.
//
// Outside the subset: a letter or sign the interpreter does not know is skipped together with the
// digits that follow it; an octave digit above 6 counts as 6; a note length outside 1 to 64 ends the
// program with a run-time error before any note of the string sounds.
#include "platform/sound/music.h"

#include <cctype>
#include <cmath>
#include <string>

#include "platform/machine.h"

namespace {

constexpr int kLowestOctave = 0;
constexpr int kHighestOctave = 6;
constexpr int kShortestLength = 64;
constexpr double kArticulation = 7.0 / 8.0;  // normal: a note sounds for seven eighths of its length

// Semitones above the octave's c for the letters a to g.
constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};

// Reads the run of digits at text[i], advancing i; `digits` tells whether there were any. Values
// beyond a few digits saturate rather than overflow.
long readNumber(std::string_view text, std::size_t& i, bool& digits) {
    long value = 0;
    digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        if (value < 1000000) value = value * 10 + (text[i] - '0');
        digits = true;
        ++i;
    }
    return value;
}

// Equal temperament with a in octave 3 at 440 Hz.
double noteFrequency(int octave, int semitone) {
    return 440.0 * std::pow(2.0, (12.0 * (octave - 3) + semitone - 9) / 12.0);
}

}  // namespace

std::vector<Note> parseMusic(std::string_view music, MusicState& state) {
    // The string is read whole before anything changes, so a bad length leaves the state as it was.
    MusicState s = state;
    std::vector<Note> notes;
    std::size_t i = 0;
    while (i < music.size()) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(music[i++])));
        bool digits = false;
        if (c >= 'a' && c <= 'g') {
            long length = readNumber(music, i, digits);
            if (!digits) length = s.defaultLength;
            if (length < 1 || length > kShortestLength)
                throw RuntimeError("Illegal function call: note length " + std::to_string(length) +
                                   " in a music string (1 to 64)");
            Note note;
            note.hz = noteFrequency(s.octave, kSemitone[c - 'a']);
            note.seconds = 4.0 * 60.0 / s.tempo / static_cast<double>(length);
            note.soundSeconds = note.seconds * kArticulation;
            notes.push_back(note);
        } else if (c == 'o') {
            long octave = readNumber(music, i, digits);
            if (digits) s.octave = octave > kHighestOctave ? kHighestOctave : static_cast<int>(octave);
        } else if (c == '>') {
            if (s.octave < kHighestOctave) ++s.octave;
        } else if (c == '<') {
            if (s.octave > kLowestOctave) --s.octave;
        } else {
            // Blanks, and anything outside the subset with the digits that belong to it.
            readNumber(music, i, digits);
        }
    }
    state = s;
    return notes;
}
