// The PC speaker's wave: a square wave band-limited to the Nyquist frequency, as a sum of its odd
// harmonics for the higher tones and with PolyBLEP corrections at its edges for the lower ones.
// A tone above the Nyquist frequency leaves nothing that can be heard.
#include "platform/sound/speaker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kLongestDivisor = 65535;  // the timer's 16-bit count
// Up to this many odd harmonics fit below the Nyquist frequency, the square wave is their sum;
// lower tones take the PolyBLEP square, whose leftover aliasing lies far down among weak harmonics.
constexpr int kAdditiveHarmonics = 40;

// The correction that takes the step out of a naive square edge at phase t (dt: phase per sample).
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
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

// The odd harmonics of the additive square as a bank of phasors, one for each harmonic, that turn
// by the harmonic's angle each sample: a few multiplications a harmonic, which the processor can
// do side by side, in place of a sine and cosine and a chain of turns every sample.
void SpeakerWave::startBank() {
    const double turn = 2.0 * std::numbers::pi;
    if (bankHz_ != hz_) {
        bankHz_ = hz_;
        const double dt = hz_ / rate_;
        // Padded to whole groups of four with silent harmonics that do not turn.
        const std::size_t n = (static_cast<std::size_t>(harmonics_) + 3) / 4 * 4;
        for (auto* v : {&bank_.re, &bank_.im, &bank_.stepIm, &bank_.weight}) v->assign(n, 0.0);
        bank_.stepRe.assign(n, 1.0);
        for (int j = 0; j < harmonics_; ++j) {
            const int k = 2 * j + 1;
            bank_.stepRe[j] = std::cos(turn * k * dt);
            bank_.stepIm[j] = std::sin(turn * k * dt);
            bank_.weight[j] = 1.0 / k;
        }
    }
    // The phasors at the phase now, each from the one before by a turn of twice the
    // fundamental's angle.
    const double angle = turn * phase_;
    const double c = std::cos(angle), s = std::sin(angle);
    const double c2 = c * c - s * s, s2 = 2 * c * s;
    double re = c, im = s;
    for (int j = 0; j < harmonics_; ++j) {
        bank_.re[j] = re;
        bank_.im[j] = im;
        const double next = re * c2 - im * s2;
        im = re * s2 + im * c2;
        re = next;
    }
}

double SpeakerWave::oscillator() {
    double nyquist = rate_ / 2.0;
    if (hz_ <= 0 || hz_ >= nyquist) return 0;
    if (hz_ != harmonicsHz_) {
        harmonicsHz_ = hz_;
        harmonics_ = static_cast<int>((nyquist / hz_ + 1) / 2);
    }
    double dt = hz_ / rate_;
    double value = 0;
    if (harmonics_ <= kAdditiveHarmonics) {
        // The bank follows the phase; it starts again where the frequency changes and at the
        // start of every period, so that rounding never builds up over a long tone.
        if (bankHz_ != hz_ || bankPhase_ != phase_) startBank();
        double* __restrict re = bank_.re.data();
        double* __restrict im = bank_.im.data();
        const double* __restrict stepRe = bank_.stepRe.data();
        const double* __restrict stepIm = bank_.stepIm.data();
        const double* __restrict weight = bank_.weight.data();
        const std::size_t n = bank_.re.size();
        double sums[4] = {0, 0, 0, 0};
        for (std::size_t j = 0; j < n; j += 4)
            for (std::size_t q = 0; q < 4; ++q) sums[q] += im[j + q] * weight[j + q];
        for (std::size_t j = 0; j < n; j += 4) {
            double turnedRe[4], turnedIm[4];
            for (std::size_t q = 0; q < 4; ++q) {
                turnedRe[q] = re[j + q] * stepRe[j + q] - im[j + q] * stepIm[j + q];
                turnedIm[q] = re[j + q] * stepIm[j + q] + im[j + q] * stepRe[j + q];
            }
            for (std::size_t q = 0; q < 4; ++q) re[j + q] = turnedRe[q], im[j + q] = turnedIm[q];
        }
        value = 4.0 / std::numbers::pi * ((sums[0] + sums[1]) + (sums[2] + sums[3]));
    } else {
        double half = phase_ + 0.5;
        if (half >= 1.0) half -= 1.0;
        value = (phase_ < 0.5 ? 1.0 : -1.0) + polyBlep(phase_, dt) - polyBlep(half, dt);
    }
    phase_ += dt;
    bankPhase_ = phase_;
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
