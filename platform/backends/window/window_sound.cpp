// The window's speaker: the PC speaker's wave played through the sound card, opened with the first
// sound and closed while the speaker is silent, and the waits that keep the program at its pace.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/backends/window/window_backend.h"
#include "platform/machine.h"

namespace {

// A sound wait returns this early, so that the next sound is queued before the sound card needs it.
constexpr double kEarlySeconds = 0.005;
// It may return earlier when the sound card has got that far, but never earlier than this.
constexpr double kMostEarlySeconds = 0.05;
// How often a sound wait near its end looks at how far the sound card has got.
constexpr double kSoundLookSeconds = 0.002;
// A sound that starts this soon after the last one ends keeps its distance from it in the stream.
constexpr double kJoinSeconds = 0.05;
// The sound card is closed when the speaker has been silent this long, so that a program that is
// not sounding has no sound thread awake; it opens again within a few milliseconds of a sound.
constexpr double kSoundRestSeconds = 1.5;
constexpr int kAudioBufferSamples = 512;

}  // namespace

// Without a sound card the program runs silently, its sounds timed by the clock. The sound
// library's own complaints about a missing device go nowhere; one line says it instead.
bool WindowBackend::openSound() {
    if (audio_) return true;
    if (soundMissing_) return false;
    std::fflush(stderr);
    int savedStderr = ::dup(2);
    int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedStderr >= 0 && nowhere >= 0) ::dup2(nowhere, 2);
    if (SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        want.freq = kSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kAudioBufferSamples;
        want.callback = audioCallback;
        want.userdata = this;
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio_) audioBufferSamples_ = have.samples;
    }
    if (savedStderr >= 0 && nowhere >= 0) ::dup2(savedStderr, 2);
    if (savedStderr >= 0) ::close(savedStderr);
    if (nowhere >= 0) ::close(nowhere);
    if (!audio_) {
        soundMissing_ = true;
        std::fprintf(stderr, "%s: no sound device; running silent\n", name_.c_str());
        return false;
    }
    soundDriver_ = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    quietSince_ = std::max(quietSince_, now());
    SDL_PauseAudioDevice(audio_, 0);
    return true;
}

// Closes the sound card once the speaker has been silent for kSoundRestSeconds.
void WindowBackend::restSound() {
    if (!audio_ || now() < restDue()) return;
    SDL_LockAudioDevice(audio_);
    bool silent = wave_.silent();
    SDL_UnlockAudioDevice(audio_);
    if (!silent) return;
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
}

double WindowBackend::restDue() const {
    return audio_ ? std::max(quietSince_, lastEndTime_) + kSoundRestSeconds : kForever;
}

// A program stopped from outside leaves nothing sounding behind it.
void WindowBackend::silenceSpeaker() {
    if (audio_) {
        SDL_LockAudioDevice(audio_);
        wave_.cut();
        lastEndSample_ = wave_.position();
        SDL_UnlockAudioDevice(audio_);
    }
    lastEndTime_ = now();
    if (machine_) machine_->soundEnd = std::min(machine_->soundEnd, now());
}

// A sound that follows the last one closely keeps its distance from it in the stream, so tones join
// without gaps whatever the sound card's timing; a sound after a silence starts with the next piece
// the sound card asks for.
void WindowBackend::sound(const Sound& s) {
    checkOpen();
    // A video hears the speaker by its own clock, with or without a sound card.
    lastSound_ = s;
    if (video_) {
        Sound heard = s;
        heard.start -= videoStart_;
        video_->soundsFrom(std::max(0.0, now() - videoStart_));
        video_->sound(heard);
    }
    if (!openSound()) return;
    SDL_LockAudioDevice(audio_);
    int64_t next = wave_.position();
    int64_t start = next;
    double gap = s.start - lastEndTime_;
    if (gap > -1e-6 && gap < kJoinSeconds) start = std::max(next, lastEndSample_ + wave_.samples(gap));
    int64_t soundEnd = start + wave_.samples(s.soundSeconds);
    int64_t end = start + wave_.samples(s.seconds);
    wave_.add(start, soundEnd, end, s.speakerHz);
    lastEndSample_ = end;
    lastEndTime_ = s.start + s.seconds;
    probeStart_ = s.speakerHz > 0 && soundEnd > start ? start : -1;
    SDL_UnlockAudioDevice(audio_);
}

// Returns a little before the sound ends: when the clock is within kEarlySeconds of its end, or
// when the sound card is within two of its pieces of it, whichever comes first. Near the end the
// wait looks at the sound card's progress every few milliseconds; the sound card's thread never
// wakes this one (an event sent from that thread can reach the window system after the window is
// gone, which ends the process with an X error).
void WindowBackend::waitForSound(double end) {
    bool watching = audio_ && std::abs(end - lastEndTime_) < 1e-9;
    int64_t ready = lastEndSample_ - 2 * static_cast<int64_t>(audioBufferSamples_);
    for (;;) {
        pump();
        double t = now();
        if (t >= end - kEarlySeconds) break;
        if (watching && t >= end - kMostEarlySeconds && renderedTo_.load() >= ready) break;
        double until = end - kEarlySeconds;
        if (watching) until = t < end - kMostEarlySeconds ? end - kMostEarlySeconds : std::min(until, t + kSoundLookSeconds);
        if (dirty_ || forcePresent_) until = std::min(until, nextFrame_);
        waitEvent(std::min(until, noticeDue()));
    }
}

void WindowBackend::audioCallback(void* user, Uint8* stream, int length) {
    auto* self = static_cast<WindowBackend*>(user);
    self->wave_.render(reinterpret_cast<int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(int16_t));
    int64_t position = self->wave_.position();
    self->renderedTo_.store(position);
    if (self->probe_ && self->probeStart_ >= 0 && self->probeStart_ < position) {
        self->probe_->soundOut = steadyNanoseconds();
        self->probeStart_ = -1;
    }
}
