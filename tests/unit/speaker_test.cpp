// The speaker's recording checked from its samples alone: where sound is, how long it lasts, and
// its pitch from the zero crossings of the wave.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sound/speaker.h"
#include "tests/harness/harness.h"

namespace {

constexpr double kRate = 44100;

// A stretch of the recording where the speaker sounds, in samples.
struct Stretch {
    std::size_t first, last;
};

int peak(const std::vector<int16_t>& samples) {
    int most = 0;
    for (int16_t s : samples) most = std::max(most, std::abs(int{s}));
    return most;
}

// The stretches above half the loudest level, with the dips of the wave's own zero crossings
// (shorter than `bridge` samples) bridged.
std::vector<Stretch> soundingStretches(const std::vector<int16_t>& samples, std::size_t bridge) {
    int half = peak(samples) / 2;
    std::vector<Stretch> out;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        if (std::abs(int{samples[k]}) <= half) continue;
        if (!out.empty() && k - out.back().last <= bridge)
            out.back().last = k;
        else
            out.push_back({k, k});
    }
    return out;
}

// The wave's frequency between two sample positions, from the times of its upward zero crossings.
double crossingFrequency(const std::vector<int16_t>& samples, std::size_t from, std::size_t to) {
    double first = -1, last = -1;
    int cycles = -1;
    for (std::size_t k = from + 1; k < to; ++k) {
        double a = samples[k - 1], b = samples[k];
        if (a < 0 && b >= 0) {
            double at = static_cast<double>(k - 1) + a / (a - b);
            if (first < 0) first = at;
            last = at;
            ++cycles;
        }
    }
    return cycles > 0 ? cycles * kRate / (last - first) : 0;
}

void closingTune(Console& con) { con.playMusic("o1 > g2 g1 a4 < f2 f5 g1 o3 f2 f2 c1 "); }

TEST(SpeakerRecording, HangmanClosingTuneFromTheSamplesAlone) {
    ProgramRun run(closingTune, "");
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    const std::vector<int16_t>& samples = run.result().samples();
    ASSERT_GE(samples.size(), static_cast<std::size_t>(10.9 * kRate) - 1);

    // g g a in octave 2, f f g in octave 1, f f c in octave 3, each 2 / length seconds long.
    const double hz[] = {196.00, 196.00, 220.00, 87.31, 87.31, 98.00, 349.23, 349.23, 261.63};
    const double seconds[] = {1, 2, 0.5, 1, 0.4, 2, 1, 1, 2};
    std::vector<Stretch> notes = soundingStretches(samples, static_cast<std::size_t>(0.02 * kRate));
    ASSERT_EQ(notes.size(), 9u);

    double start = notes[0].first / kRate;
    for (int i = 0; i < 9; ++i) {
        const Stretch& n = notes[i];
        double sounding = (n.last - n.first) / kRate;
        EXPECT_NEAR(sounding, seconds[i] * 7 / 8, 0.002) << "note " << i + 1 << " sounds for seven eighths";
        EXPECT_NEAR(n.first / kRate - start, 0, 0.002) << "note " << i + 1 << " starts on time";
        start += seconds[i];

        auto margin = static_cast<std::size_t>(0.01 * kRate);
        double measured = crossingFrequency(samples, n.first + margin, n.last - margin);
        EXPECT_NEAR(measured / hz[i], 1.0, 0.005) << "note " << i + 1 << ": " << measured << " Hz";

        // Silent for the last eighth, from the end of the fade-out to the start of the next fade-in
        // (the half-level points stand a few milliseconds inside the fades).
        std::size_t quietFrom = n.last + static_cast<std::size_t>(0.004 * kRate);
        std::size_t quietTo = std::min(samples.size(), n.first + static_cast<std::size_t>(seconds[i] * kRate) -
                                                           static_cast<std::size_t>(0.004 * kRate));
        int loud = 0;
        for (std::size_t k = quietFrom; k < quietTo; ++k) loud = std::max(loud, std::abs(int{samples[k]}));
        EXPECT_EQ(loud, 0) << "note " << i + 1 << " is silent for its last eighth";
    }
}

TEST(SpeakerRecording, LevelIsWellBelowFullScale) {
    ProgramRun run(closingTune, "");
    int loudest = peak(run.result().samples());
    EXPECT_GT(loudest, 32767 / 10);
    EXPECT_LT(loudest, 32767 / 2);
}

// A sound begins and ends with a short fade instead of a step, so nothing clicks.
TEST(SpeakerWave, SoundsFadeInAndOut) {
    std::vector<Sound> sounds = {{440, speakerFrequency(440), 0.1, 0.3, 0.3}};
    std::vector<int16_t> samples = renderSpeaker(sounds, 0.5, 0.25);
    int full = peak(samples);
    auto at = [&](double t) { return static_cast<std::size_t>(t * kRate); };
    int onset = 0, offset = 0;
    for (std::size_t k = at(0.1); k < at(0.1) + 10; ++k) onset = std::max(onset, std::abs(int{samples[k]}));
    for (std::size_t k = at(0.4) + at(0.003) - 10; k < at(0.4) + at(0.003); ++k) offset = std::max(offset, std::abs(int{samples[k]}));
    EXPECT_LT(onset, full / 20) << "the first samples of a sound are quiet";
    EXPECT_LT(offset, full / 20) << "the last samples of a sound are quiet";
    for (std::size_t k = 0; k < at(0.1); ++k) ASSERT_EQ(samples[k], 0);
    for (std::size_t k = at(0.4) + at(0.003) + 1; k < samples.size(); ++k) ASSERT_EQ(samples[k], 0);
}

// Two tones that join keep the level and the wave's phase: no dip and no broken cycle where they meet.
TEST(SpeakerWave, JoinedTonesArePhaseContinuous) {
    double hz = speakerFrequency(441);
    std::vector<Sound> sounds = {{441, hz, 0, 0.2055, 0.2055}, {441, hz, 0.2055, 0.2, 0.2}};
    std::vector<int16_t> samples = renderSpeaker(sounds, 0.5, 0.25);
    std::vector<double> crossings;
    for (std::size_t k = static_cast<std::size_t>(0.05 * kRate); k < static_cast<std::size_t>(0.35 * kRate); ++k) {
        double a = samples[k - 1], b = samples[k];
        if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(k - 1) + a / (a - b));
    }
    ASSERT_GT(crossings.size(), 100u);
    double period = kRate / hz;
    for (std::size_t i = 1; i < crossings.size(); ++i)
        ASSERT_NEAR(crossings[i] - crossings[i - 1], period, 0.5) << "cycle " << i;
    std::vector<Stretch> stretches = soundingStretches(samples, 40);
    EXPECT_EQ(stretches.size(), 1u) << "the two tones sound as one";
}

// The square wave is band-limited: a high tone leaves nothing at the frequencies where a naive
// square wave's harmonics would fold back below the Nyquist frequency.
TEST(SpeakerWave, HighToneHasNoFoldedHarmonics) {
    double hz = speakerFrequency(5000);
    std::vector<Sound> sounds = {{5000, hz, 0, 1, 1}};
    std::vector<int16_t> samples = renderSpeaker(sounds, 1, 0.25);
    // The naive square's 5th harmonic at 25 kHz would fold to 44.1 - 25 = 19.1 kHz.
    auto power = [&](double f) {
        double re = 0, im = 0;
        for (std::size_t k = 4410; k < 4410 + 22050; ++k) {
            double w = 2 * M_PI * f * static_cast<double>(k) / kRate;
            re += samples[k] * std::cos(w);
            im += samples[k] * std::sin(w);
        }
        return std::sqrt(re * re + im * im);
    };
    double fundamental = power(hz), folded = power(kRate - 5 * hz);
    EXPECT_LT(folded, fundamental / 100) << "the folded fifth harmonic is at least 40 dB down";
}

// A steady tone is the square's own spectrum: every odd harmonic in the band at 4 / (pi k) of the
// level, and nothing where a harmonic above the Nyquist frequency would fold back; no sample
// stands out of the wave's own overshoot.
TEST(SpeakerWave, SteadyToneHasTheSquaresHarmonicsAndNothingFolded) {
    constexpr double kVolume = 0.25, kLevel = kVolume * 32767;
    for (double asked : {196.0, 500.0, 1000.0, 2500.0, 7000.0}) {
        const double hz = speakerFrequency(asked);
        std::vector<int16_t> samples = renderSpeaker({{asked, hz, 0, 1.2, 1.2}}, 1.2, kVolume);
        // A second from 0.1 s on, under a Hann window; the amplitude of the wave at frequency f.
        const std::size_t from = 4410, n = 44100;
        std::vector<double> windowed(n);
        double windowSum = 0;
        for (std::size_t k = 0; k < n; ++k) {
            double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(k) / static_cast<double>(n));
            windowed[k] = w * samples[from + k];
            windowSum += w;
        }
        auto amplitude = [&](double f) {
            double re = 0, im = 0;
            for (std::size_t k = 0; k < n; ++k) {
                double a = 2 * M_PI * f * static_cast<double>(k) / kRate;
                re += windowed[k] * std::cos(a);
                im += windowed[k] * std::sin(a);
            }
            return 2 * std::sqrt(re * re + im * im) / windowSum;
        };
        for (int k = 1; k * hz <= 12000; k += 2)
            EXPECT_NEAR(amplitude(k * hz) / (kLevel * 4 / (M_PI * k)), 1.0, 0.02) << asked << " Hz, harmonic " << k;
        const double fundamental = amplitude(hz);
        for (int k = 1; k * hz < kRate; k += 2) {
            if (k * hz < 30000) continue;
            EXPECT_LT(amplitude(kRate - k * hz), fundamental / 1000) << asked << " Hz, harmonic " << k << " folded";
        }
        // A square of only a few harmonics overshoots by up to a quarter.
        EXPECT_LT(peak(samples), 1.3 * kLevel) << asked << " Hz";
    }
}

}  // namespace

namespace {

// A program stopped in the middle of a long tone: the rest of it and the sound queued after it
// are dropped, and the speaker fades out within its fade time.
TEST(SpeakerWave, CutEndsTheSoundingToneAndDropsTheQueuedOne) {
    SpeakerWave wave;
    const int64_t second = wave.samples(1.0);
    wave.add(0, 5 * second, 5 * second, 440);
    wave.add(5 * second, 6 * second, 6 * second, 880);
    std::vector<int16_t> samples(static_cast<std::size_t>(second / 10));
    wave.render(samples.data(), samples.size());
    ASSERT_GT(peak(samples), 1000) << "the tone sounds before the cut";
    wave.cut();
    const auto fade = static_cast<std::size_t>(wave.samples(kSpeakerFadeSeconds)) + 1;
    std::vector<int16_t> fading(fade);
    wave.render(fading.data(), fading.size());
    EXPECT_TRUE(wave.silent()) << "silent once the fade-out has passed";
    wave.render(samples.data(), samples.size());
    EXPECT_EQ(peak(samples), 0) << "nothing of the tone or of the queued one sounds after the cut";
}

}  // namespace
