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

// The low-passed unit step (0 long before the edge, 1 long after it), tabled from kStepHalf samples
// before the edge to kStepHalf after. The table is kept by the fraction of a sample at which the
// edge falls: row q holds the step at the kStepSpan whole samples around an edge that falls q /
// kStepSteps of a sample before the next whole sample, so that an edge reads two rows side by side.
// The plain step is taken off only where an edge is laid over the samples, so that no
// interpolation ever spans its jump.
struct StepTable {
    std::array<std::array<double, kStepSpan>, kStepSteps + 2> rows{};

    StepTable() {
        constexpr int n = kStepSpan * kStepSteps;
        // The kernel at each tabled point, even about the edge: worked out from the edge outwards,
        // the sinc's angle and the window's turned one point at a time.
        std::array<double, n + 1> kernel{};
        const double dx = 1.0 / kStepSteps;  // samples from one point to the next
        const double sincStep = std::numbers::pi * 2 * kStepCutoff * dx, windowStep = std::numbers::pi * dx / kStepHalf;
        const double sincTurnC = std::cos(sincStep), sincTurnS = std::sin(sincStep);
        const double windowTurnC = std::cos(windowStep), windowTurnS = std::sin(windowStep);
        double sincC = 1, sincS = 0, windowC = 1, windowS = 0;
        for (int i = 0; i <= n / 2; ++i) {
            double x = 2 * kStepCutoff * dx * i;
            double window = 0.42 + 0.5 * windowC + 0.08 * (windowC * windowC - windowS * windowS);
            double value = window * (i == 0 ? 1.0 : sincS / (std::numbers::pi * x));
            kernel[n / 2 + i] = kernel[n / 2 - i] = value;
            double c = sincC * sincTurnC - sincS * sincTurnS;
            sincS = sincS * sincTurnC + sincC * sincTurnS, sincC = c;
            c = windowC * windowTurnC - windowS * windowTurnS;
            windowS = windowS * windowTurnC + windowC * windowTurnS, windowC = c;
        }
        // The kernel's running integral (trapezoids), scaled to end at exactly 1; 1 past the end.
        std::array<double, n + 2> step{};
        double sum = 0;
        for (int i = 1; i <= n; ++i) {
            sum += (kernel[i - 1] + kernel[i]) / 2;
            step[i] = sum;
        }
        for (int i = 0; i <= n; ++i) step[i] /= sum;
        step[n + 1] = 1;
        for (int q = 0; q < kStepSteps + 2; ++q)
            for (int j = 0; j < kStepSpan; ++j) rows[q][j] = step[q + j * kStepSteps];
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

// The band-limited square at the frequency now for `count` samples from the phase now, into `out`;
// the phase moves on by as much. The plain square is +1 for the first half of a period and -1 for
// the second. Each edge within kStepHalf samples of the block then adds twice the low-passed step
// less the plain one over the samples around it, rising ones (at whole periods) up and falling
// ones (at half periods) down. The edges are placed as if the frequency now had always held and
// always will, as a sum of the harmonics would place them.
void SpeakerWave::oscillate(double* out, std::size_t count) {
    const double nyquist = rate_ / 2.0;
    if (hz_ <= 0 || hz_ >= nyquist) {
        std::fill(out, out + count, 0.0);
        return;
    }
    const double dt = hz_ / rate_;
    const double start = phase_;
    const auto length = static_cast<int64_t>(count);
    // Edge m stands at phase m / 2, at (m / 2 - start) / dt samples from the block's first.
    const auto first = static_cast<int64_t>(std::floor(2 * (start - kStepHalf * dt))) + 1;
    const auto last = static_cast<int64_t>(std::ceil(2 * (start + (static_cast<double>(count) + kStepHalf) * dt))) - 1;
    auto edgeAt = [&](int64_t m) { return (0.5 * static_cast<double>(m) - start) / dt; };

    // The plain square: a sample at or after an edge is on its new level.
    double level = start < 0.5 ? 1.0 : -1.0;
    int64_t filled = 0;
    for (int64_t m = first; m <= last; ++m) {
        double at = edgeAt(m);
        if (at <= 0) continue;
        auto from = std::min(length, static_cast<int64_t>(std::ceil(at)));
        std::fill(out + filled, out + std::max(filled, from), level);
        filled = std::max(filled, from);
        level = m % 2 == 0 ? 1.0 : -1.0;
    }
    std::fill(out + filled, out + length, level);

    // The steps.
    const StepTable& table = stepTable();
    for (int64_t m = first; m <= last; ++m) {
        const double at = edgeAt(m);
        const double whole = std::floor(at), fraction = at - whole;
        // Taps j = 0 ... kStepSpan - 1 at samples firstSample + j, j - kStepHalf + 1 - fraction
        // samples from the edge; from tap `plain` on, the plain step has already risen.
        const int64_t firstSample = static_cast<int64_t>(whole) - kStepHalf + 1;
        const double u = (1.0 - fraction) * kStepSteps;
        const int q = static_cast<int>(u);
        const double f = u - q;
        const int plain = kStepHalf - 1 + (fraction > 0 ? 1 : 0);
        const double height = m % 2 == 0 ? 2.0 : -2.0;
        const double* a = table.rows[q].data();
        const double* b = table.rows[q + 1].data();
        const int from = static_cast<int>(std::max<int64_t>(0, -firstSample));
        const int to = static_cast<int>(std::min<int64_t>(kStepSpan, length - firstSample));
        double* o = out + firstSample;
        for (int j = from; j < std::min(to, plain); ++j) o[j] += height * (a[j] + (b[j] - a[j]) * f);
        for (int j = std::max(from, plain); j < to; ++j) o[j] += height * (a[j] + (b[j] - a[j]) * f - 1.0);
    }

    double end = start + static_cast<double>(count) * dt;
    phase_ = end - std::floor(end);
}

void SpeakerWave::render(int16_t* out, std::size_t count) {
    constexpr std::size_t kBlock = 512;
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
        int64_t until = INT64_MAX;  // where what sounds can next change
        if (!sounds_.empty()) {
            const Piece& p = sounds_.front();
            if (p.start <= at && at < p.soundEnd && p.hz > 0) {
                target = 1;
                hz_ = p.hz;
            }
            for (int64_t t : {p.start, p.soundEnd, p.end})
                if (t > at) until = std::min(until, t);
            if (sounds_.size() > 1) until = std::min(until, sounds_[1].start);
        }
        if (target != target_) {
            rampFrom_ = gain_;
            target_ = target;
            rampAt_ = 0;
        }
        const auto n = static_cast<std::size_t>(std::min<int64_t>({until - at, static_cast<int64_t>(count - i),
                                                                    static_cast<int64_t>(kBlock)}));

        // The envelope, sample by sample through a fade, and how many of the samples it leaves
        // sounding: all of them, or those before a fade-out ends. The oscillator moves on only
        // while something sounds. Past the fade the envelope holds at its target.
        double gains[kBlock];
        std::size_t sounding = 0;
        const bool steady = rampAt_ >= fadeSamples_;
        if (steady) {
            gain_ = target_;
            sounding = gain_ > 0 ? n : 0;
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                if (rampAt_ < fadeSamples_) {
                    double x = (rampAt_ + 0.5) / fadeSamples_;
                    gain_ = rampFrom_ + (target_ - rampFrom_) * (1.0 - std::cos(std::numbers::pi * x)) / 2.0;
                    ++rampAt_;
                } else {
                    gain_ = target_;
                }
                gains[k] = gain_;
                if (gain_ > 0) sounding = k + 1;
            }
        }
        double wave[kBlock];
        oscillate(wave, sounding);
        const double scale = volume_ * 32767.0;
        for (std::size_t k = 0; k < sounding; ++k) {
            double v = std::clamp((steady ? gain_ : gains[k]) * scale * wave[k], -32767.0, 32767.0);
            out[i + k] = static_cast<int16_t>(v >= 0 ? v + 0.5 : v - 0.5);  // to the nearest, halves away from 0
        }
        std::fill(out + i + sounding, out + i + n, int16_t{0});
        i += n;
        position_ += static_cast<int64_t>(n);
    }
}

std::vector<int16_t> renderSpeaker(const std::vector<Sound>& sounds, double seconds, double volume) {
    SpeakerWave wave(volume);
    for (const Sound& s : sounds) wave.add(s);
    std::vector<int16_t> samples(static_cast<std::size_t>(std::max<int64_t>(0, wave.samples(seconds))));
    wave.render(samples.data(), samples.size());
    return samples;
}
