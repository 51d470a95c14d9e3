// The PC speaker's wave: a square wave band-limited below the Nyquist frequency by band-limited
// steps. The plain square jumps between +1 and -1; each jump is softened by adding the difference
// between a low-passed step and the plain one, a short table laid over the samples around the
// edge. The cost is a few dozen table reads an edge, whatever the pitch, where a sum of harmonics
// costs one term per harmonic and sample. A tone above the Nyquist frequency leaves nothing that
// can be heard.
#include "platform/sound/speaker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kLongestDivisor = 65535;  // the timer's 16-bit count

// The low-passed step: a Blackman-windowed sinc cut off at kStepCutoff of the sample rate, so
// that the harmonics a square wave has above the Nyquist frequency are at least 58 dB down before
// they could fold back; everything up to about 15 kHz at 44.1 kHz passes unchanged. It spans
// kStepSpan samples around the edge, tabled kStepSteps times a sample.
constexpr int kStepSpan = 32;
constexpr int kStepHalf = kStepSpan / 2;
constexpr int kStepSteps = 128;
constexpr double kStepCutoff = 0.43;

// The low-passed unit step (0 long before the edge, 1 long after it) at each tabled point from
// kStepHalf samples before the edge to kStepHalf after. The plain step is taken off only when the
// table is read, so that no interpolation ever spans its jump.
struct StepTable {
    std::array<double, kStepSpan * kStepSteps + 2> step{};

    StepTable() {
        constexpr int n = kStepSpan * kStepSteps;
        auto kernel = [](int i) {
            double t = static_cast<double>(i - n / 2) / kStepSteps;  // samples from the edge
            double w = 0.42 + 0.5 * std::cos(std::numbers::pi * t / kStepHalf) + 0.08 * std::cos(2 * std::numbers::pi * t / kStepHalf);
            double x = 2 * kStepCutoff * t;
            return w * (x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x));
        };
        // The kernel's running integral (trapezoids), scaled to end at exactly 1.
        double previous = kernel(0), sum = 0;
        for (int i = 1; i <= n; ++i) {
            double k = kernel(i);
            sum += (previous + k) / 2;
            step[i] = sum;
            previous = k;
        }
        for (int i = 0; i <= n; ++i) step[i] /= sum;
        step[n + 1] = 1;  // read past the end by the interpolation
    }

    // The low-passed step minus the plain one (which is 1 from the edge on) at `x` samples after the
    // edge (before it when negative), |x| < kStepHalf.
    double residual(double x) const {
        double u = (x + kStepHalf) * kStepSteps;
        auto i = static_cast<int>(u);
        double f = u - i;
        return step[i] + (step[i + 1] - step[i]) * f - (x >= 0 ? 1.0 : 0.0);
    }
};

const StepTable& stepTable() {
    static const StepTable table;
    return table;
}

}  // namespace

double speakerFrequency(double hz) {
    if (!(hz > 0)) return 0;
    double divisor = std::clamp(std::round(kTimerHz / hz), 1.0, kLongestDivisor);
    return kTimerHz / divisor;
}

SpeakerWave::SpeakerWave(double volume, int sampleRate)
    : volume_(volume),
      rate_(sampleRate),
      fadeSamples_(std::max(1, static_cast<int>(std::lround(kSpeakerFadeSeconds * sampleRate)))) {}

int64_t SpeakerWave::samples(double seconds) const {
    // Far beyond any run's length, and still safe to add to a position.
    constexpr double kLongest = 1e15;
    double n = seconds * rate_;
    if (!(n > 0)) return 0;
    return static_cast<int64_t>(std::llround(std::min(n, kLongest)));
}

void SpeakerWave::add(int64_t start, int64_t soundEnd, int64_t end, double speakerHz) {
    soundEnd = std::clamp(soundEnd, start, std::max(start, end));
    sounds_.push_back({start, soundEnd, std::max(end, soundEnd), speakerHz});
}

void SpeakerWave::add(const Sound& sound) {
    add(samples(sound.start), samples(sound.start + sound.soundSeconds),
        samples(sound.start + sound.seconds), sound.speakerHz);
}

// The band-limited square at the phase now. The plain square is +1 for the first half of a period
// and -1 for the second; each edge within kStepHalf samples either side adds its residual, the
// rising ones (at whole periods) up and the falling ones (at half periods) down, twice the unit
// step as the wave moves by 2. The edges are placed as if the frequency now had always held and
// always will, as a sum of the harmonics would place them.
double SpeakerWave::oscillator() {
    double nyquist = rate_ / 2.0;
    if (hz_ <= 0 || hz_ >= nyquist) return 0;
    const double dt = hz_ / rate_;
    double value = phase_ < 0.5 ? 1.0 : -1.0;
    const double reach = kStepHalf * dt;  // how far in phase the steps reach
    const double fromHalf = phase_ < 0.5 ? phase_ : phase_ - 0.5;
    if (fromHalf < reach || 0.5 - fromHalf < reach) {
        const StepTable& table = stepTable();
        // Edges at phase m / 2 for whole m, within the reach on either side.
        auto first = static_cast<int64_t>(std::floor(2 * (phase_ - reach))) + 1;
        auto last = static_cast<int64_t>(std::ceil(2 * (phase_ + reach))) - 1;
        for (int64_t m = first; m <= last; ++m) {
            double x = (phase_ - 0.5 * static_cast<double>(m)) / dt;
            if (x <= -kStepHalf || x >= kStepHalf) continue;
            double r = table.residual(x);
            value += m % 2 == 0 ? 2 * r : -2 * r;
        }
    }
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= 1.0;
    return value;
}

void SpeakerWave::render(int16_t* out, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        int64_t at = position_;
        while (!sounds_.empty() &&
               (sounds_.front().end <= at || (sounds_.size() > 1 && sounds_[1].start <= at)))
            sounds_.pop_front();

        // Nothing sounds and nothing fades: silence up to the next sound.
        if (gain_ == 0 && target_ == 0 &&
            (sounds_.empty() || sounds_.front().start > at || sounds_.front().soundEnd <= at ||
             sounds_.front().hz <= 0)) {
            int64_t until = sounds_.empty()                   ? INT64_MAX
                            : sounds_.front().start > at      ? sounds_.front().start
                            : sounds_.size() > 1              ? std::min(sounds_.front().end, sounds_[1].start)
                                                              : sounds_.front().end;
            auto n = static_cast<std::size_t>(std::min<int64_t>(until - at, static_cast<int64_t>(count - i)));
            std::fill(out + i, out + i + n, int16_t{0});
            i += n;
            position_ += static_cast<int64_t>(n);
            continue;
        }

        double target = 0;
        if (!sounds_.empty()) {
            const Piece& p = sounds_.front();
            if (p.start <= at && at < p.soundEnd && p.hz > 0) {
                target = 1;
                hz_ = p.hz;
            }
        }
        if (target != target_) {
            rampFrom_ = gain_;
            target_ = target;
            rampAt_ = 0;
        }
        if (rampAt_ < fadeSamples_) {
            double x = (rampAt_ + 0.5) / fadeSamples_;
            gain_ = rampFrom_ + (target_ - rampFrom_) * (1.0 - std::cos(std::numbers::pi * x)) / 2.0;
            ++rampAt_;
        } else {
            gain_ = target_;
        }

        double value = gain_ > 0 ? gain_ * volume_ * oscillator() * 32767.0 : 0.0;
        out[i++] = static_cast<int16_t>(std::clamp(std::lround(value), -32767l, 32767l));
        ++position_;
    }
}

std::vector<int16_t> renderSpeaker(const std::vector<Sound>& sounds, double seconds, double volume) {
    SpeakerWave wave(volume);
    for (const Sound& s : sounds) wave.add(s);
    std::vector<int16_t> samples(static_cast<std::size_t>(std::max<int64_t>(0, wave.samples(seconds))));
    wave.render(samples.data(), samples.size());
    return samples;
}
