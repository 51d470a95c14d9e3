// The PC speaker's wave: a band-limited square wave at the timer's frequency, phase-continuous from
// one sound to the next, with soft edges so that no sound clicks as it starts or ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/backend.h"

inline constexpr int kSampleRate = 44100;
inline constexpr double kTimerHz = 1193182.0;
inline constexpr double kDefaultVolume = 0.25;  // of full scale
inline constexpr double kSpeakerFadeSeconds = 0.003;

// The frequency the PC's timer makes of `hz`: the timer clock divided by the nearest whole divisor
// (1 to 65535). 0 for a rest.
double speakerFrequency(double hz);

// The speaker as a stream of samples, rendered in pieces as a sound card asks for them or all at
// once for a file. Sounds are placed at sample positions; between them the speaker is silent.
//
// Each sound fades in over kSpeakerFadeSeconds from its start and fades out over the same time
// from the end of its sounding part, so it keeps its whole length between its half-level points. A
// sound that begins where the previous one stops sounding takes over without a fade, in phase.
class SpeakerWave {
public:
    explicit SpeakerWave(double volume = kDefaultVolume, int sampleRate = kSampleRate);

    // A sound sounding at `speakerHz` from sample `start` to `soundEnd`, silent to `end`. Sounds are
    // added in time order; one that starts before the previous has ended cuts it short.
    void add(int64_t start, int64_t soundEnd, int64_t end, double speakerHz);
    // The same with the sound's times in seconds from sample 0.
    void add(const Sound& sound);

    // The next `count` samples from position().
    void render(int16_t* out, std::size_t count);
    int64_t position() const { return position_; }
    // No sound waiting and the last one faded out: everything from here on is silence.
    bool silent() const { return sounds_.empty() && gain_ == 0 && target_ == 0; }
    void setVolume(double volume) { volume_ = volume; }
    // Drops every sound waiting and the rest of the one sounding, which fades out as a sound ends.
    void cut() { sounds_.clear(); }
    int sampleRate() const { return rate_; }
    int64_t samples(double seconds) const;

private:
    struct Piece {
        int64_t start, soundEnd, end;
        double hz;
    };
    void oscillate(double* out, std::size_t count);

    std::deque<Piece> sounds_;
    double volume_;
    int rate_;
    int64_t position_ = 0;
    int fadeSamples_;
    double hz_ = 0;      // the oscillator's frequency; kept through a fade-out
    double phase_ = 0;   // 0 to 1, carried from sound to sound
    double gain_ = 0;    // the envelope now
    double target_ = 0;  // where the envelope is going
    double rampFrom_ = 0;
    int rampAt_ = 0;
};

// Renders sounds (in time order, each at its own start) into samples from time 0 to `seconds`;
// silence between them is kept. `volume` is 0 to 1 of full scale.
std::vector<int16_t> renderSpeaker(const std::vector<Sound>& sounds, double seconds, double volume);
