// Tones and the beep as the speaker plays them: rests, the timer's frequencies, tones that follow
// one another without gaps, and lengths and frequencies the speaker cannot take.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/sound/speaker.h"
#include "tests/harness/harness.h"

namespace {

// `oneTone` receives nothing but the console, so `tone` hands over its frequency and length
// through these two globals, set before the run is made.
double gHz = 0;
double gTicks = 0;

void oneTone(Console& con) { con.tone(gHz, gTicks); }

// `maxSeconds` limits the run's own clock, which counts the tone's length, as the endless tone
// below shows.
ProgramRun tone(double hz, double ticks, double maxSeconds = 3600) {
    gHz = hz;
    gTicks = ticks;
    HeadlessOptions options;
    options.maxSeconds = maxSeconds;
    return ProgramRun(oneTone, "", options);
}

// The bounds are seconds, turned into sample numbers at 44100 a second. A stretch past the end of
// the recording is cut short, and an empty one gives 0.
int loudest(const std::vector<int16_t>& samples, double from, double to) {
    int most = 0;
    for (auto k = static_cast<std::size_t>(from * 44100); k < static_cast<std::size_t>(to * 44100) && k < samples.size(); ++k)
        most = std::max(most, std::abs(int{samples[k]}));
    return most;
}

TEST(SpeakerFrequency, IsTheTimerClockOverTheNearestWholeDivisor) {
    EXPECT_NEAR(speakerFrequency(440), 1193182.0 / 2712, 1e-9);   // 2711.8 rounds up
    EXPECT_NEAR(speakerFrequency(1000), 1193182.0 / 1193, 1e-9);  // 1193.18 rounds down
    EXPECT_NEAR(speakerFrequency(36), 1193182.0 / 33144, 1e-9);
    // 1193182 / 10 is about 119318, too large for 16 bits, so the divisor stays at 65535 and the
    // speaker gives about 18.2 Hz.
    EXPECT_NEAR(speakerFrequency(10), 1193182.0 / 65535, 1e-9) << "the divisor is 16 bits";
    EXPECT_EQ(speakerFrequency(0), 0);
}

// The timer ticks 18.2 times a second, so 18.2 ticks are one second, and the run lasts as long as
// its tone.
TEST(Tone, LastsItsTicksAndWaitsUntilItHasSounded) {
    ProgramRun run = tone(440, 18.2);
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    ASSERT_EQ(run.tones().size(), 1u);
    // The record keeps the frequency asked for, not the 439.96 Hz that the divisor 2712 gives.
    EXPECT_EQ(run.tones()[0].hz, 440);
    EXPECT_NEAR(run.tones()[0].seconds, 1.0, 1e-12);
    EXPECT_NEAR(run.result().seconds, 1.0, 1e-9);
    EXPECT_GT(loudest(run.result().samples(), 0.1, 0.9), 1000);
}

// A rest is recorded like a tone and takes its time, 9.1 / 18.2 = 0.5 s, but its samples are all
// zero.
TEST(Tone, ZeroHertzIsARest) {
    ProgramRun run = tone(0, 9.1);
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    ASSERT_EQ(run.tones().size(), 1u);
    EXPECT_NEAR(run.tones()[0].seconds, 0.5, 1e-12);
    EXPECT_NEAR(run.result().seconds, 0.5, 1e-9);
    EXPECT_EQ(loudest(run.result().samples(), 0, 0.5), 0);
}

TEST(Tone, LowestFrequenciesPlay) {
    ProgramRun run = tone(36, 18.2);
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_GT(loudest(run.result().samples(), 0.1, 0.9), 1000);
}

TEST(Tone, ZeroTicksReturnsAtOnce) {
    ProgramRun run = tone(440, 0);
    EXPECT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_EQ(run.result().seconds, 0);
}

TEST(Tone, EndlessToneStopsAtTheRunsLimit) {
    ProgramRun run = tone(440, 1e9, 5);
    EXPECT_EQ(run.how(), RunOutcome::stopped) << run.message();
    EXPECT_NEAR(run.result().seconds, 5, 1e-9);
    // The limit cuts the run at 5 s, while the tone's record keeps the full length asked for,
    // about 55 million seconds.
    EXPECT_NEAR(run.tones().at(0).seconds, 1e9 / 18.2, 1);
}

struct BadTone {
    double hz, ticks;
    const char* says;
};

class RefusedTone : public testing::TestWithParam<BadTone> {};

// A refused tone ends the program before anything is recorded, so the list of tones stays empty.
TEST_P(RefusedTone, EndsTheProgramWithAClearError) {
    ProgramRun run = tone(GetParam().hz, GetParam().ticks);
    EXPECT_EQ(run.how(), RunOutcome::error);
    EXPECT_NE(run.message().find(GetParam().says), std::string::npos) << run.message();
    EXPECT_TRUE(run.tones().empty());
}

// NaN compares false with every number, so a range check made only of "too low" and "too high"
// would let it through.
INSTANTIATE_TEST_SUITE_P(Table, RefusedTone,
                         testing::Values(BadTone{50000, 1, "tone frequency 50000"}, BadTone{32768, 1, "tone frequency 32768"},
                                         BadTone{-1, 1, "tone frequency -1"}, BadTone{440, -1, "tone length -1"},
                                         BadTone{440, INFINITY, "tone length"}, BadTone{NAN, 1, "tone frequency"}));

void siren(Console& con) {
    for (int i = 0; i < 20; ++i) con.tone(400 + 40 * i, 0.5);
}

TEST(Tone, TonesFollowOneAnotherWithoutGapsOrDrift) {
    ProgramRun run(siren, "");
    ASSERT_EQ(run.tones().size(), 20u);
    // The times are compared exactly: each start has to be the previous start plus its length,
    // with no rounding to samples in between.
    for (std::size_t i = 1; i < 20; ++i)
        EXPECT_EQ(run.tones()[i].t, run.tones()[i - 1].t + run.tones()[i - 1].seconds) << "tone " << i + 1;
    EXPECT_NEAR(run.result().seconds, 20 * 0.5 / 18.2, 1e-9);
}

void beeps(Console& con) {
    con.beep();
    con.beep();
}

// Two beeps show that the second waits for the first: the run lasts exactly twice one beep.
TEST(Beep, IsAboutEightHundredHertzForAQuarterSecond) {
    ProgramRun run(beeps, "");
    ASSERT_EQ(run.tones().size(), 2u);
    EXPECT_NEAR(run.tones()[0].hz, 800, 50);
    EXPECT_NEAR(run.tones()[0].seconds, 0.25, 0.05);
    EXPECT_NEAR(run.result().seconds, 2 * run.tones()[0].seconds, 1e-9);
}

}  // namespace
