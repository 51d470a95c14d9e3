// Music strings as the speaker plays them: every tune of the suite note by note, the octave steps,
// joined strings, the music state across strings and restarts, and strings outside the language.
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

// The equal-tempered pitches in Hz, as printed in pitch tables, named by letter and the octave of
// the music strings (octave 3 begins at middle c).
const std::map<std::string, double> kPitch = {
    {"c0", 32.70},  {"c1", 65.41},  {"d1", 73.42},  {"e1", 82.41},  {"f1", 87.31},  {"g1", 98.00},
    {"a1", 110.00}, {"b1", 123.47}, {"c2", 130.81}, {"d2", 146.83}, {"e2", 164.81}, {"f2", 174.61},
    {"g2", 196.00}, {"a2", 220.00}, {"b2", 246.94}, {"c3", 261.63}, {"d3", 293.66}, {"e3", 329.63},
    {"f3", 349.23}, {"g3", 392.00}, {"a3", 440.00}, {"b3", 493.88}, {"c4", 523.25}, {"d4", 587.33},
    {"e4", 659.26}, {"f4", 698.46}, {"g4", 783.99}, {"a4", 880.00}, {"b4", 987.77}, {"c6", 2093.00},
};

// The strings a program plays, one after the other.
std::vector<std::string> gStrings;

// The program is handed only the console, so its strings come from gStrings, which play() fills
// beforehand.
void playStrings(Console& con) {
    for (const std::string& s : gStrings) con.playMusic(s);
}

// The strings of one call belong to one program, so the octave left by one is still in force for
// the next. Each further call replaces gStrings and is a run of its own.
ProgramRun play(std::vector<std::string> strings) {
    gStrings = std::move(strings);
    return ProgramRun(playStrings, "");
}

// Splits at runs of white space, so a blank at the end or a doubled one yields no empty word.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

double totalSeconds(const std::vector<ToneRecord>& tones) {
    double total = 0;
    for (const ToneRecord& t : tones) total += t.seconds;
    return total;
}

// Every note at its pitch (to 0.01 Hz), one right after the other.
void expectNotes(const std::vector<ToneRecord>& tones, const std::string& notes) {
    // The count is checked first because the loop indexes tones by the number of names. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    std::vector<std::string> names = words(notes);
    ASSERT_EQ(tones.size(), names.size()) << "note count";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The table is rounded to two decimals, which the tolerance of 0.005 allows for. at()
        // throws for a note the table lacks, so a new tune may need a new pitch there.
        EXPECT_NEAR(tones[i].hz, kPitch.at(names[i]), 0.005) << "note " << i + 1 << ", " << names[i];
        // The first note has no predecessor, so its start is not checked. For the others a gap or
        // an overlap fails, which also rules out a rest between notes.
        if (i > 0) {
            EXPECT_NEAR(tones[i].t, tones[i - 1].t + tones[i - 1].seconds, 1e-9) << "note " << i + 1 << " starts late";
        }
    }
}

// The suite's tunes.
const std::string kRain1 = "o3 f8 f8 e8 d8", kRain2 = "o3 a8 a8 b8 g8 a2", kRain3 = "o3 a4 o4 d4 o3 a4 g4",
                  kRain4 = "o3 f8 a8 f8 d8", kRain5 = "o3 e8 g8 f8 e8 d2", kRainClose = "< o2 e8 g8 f9 e8 d2";
// A digit after o is the octave and digits after a note letter are its length, so o3b4 is a
// quarter note b in octave 3.
const std::string kAnthem1 = "o3b4b4b4a8a8g8g4d2", kAnthem2 = "o3c8o2b8o3c8d8e2d8c8o2b8o3c8d2",
                  kAnthem4 = "o3c8o2b8o3c8d8e2b8f8a4g2", kAnthem5 = "o3f4f4f4e8f4f8g8a4f8",
                  kAnthem6 = "o3a8a8a8a8a4g4f4e4d2";
// The octave starts at 1, > lifts it to 2 for g2 g1 a4, < takes it back to 1 for f2 f5 g1, and o3
// sets it for the rest.
const std::string kHangman = "o1 > g2 g1 a4 < f2 f5 g1 o3 f2 f2 c1 ";

// These note lists end in a blank so that they can be joined with + like the strings they belong
// to.
const std::string kAnthemNotes1 = "b3 b3 b3 a3 a3 g3 g3 d3 ";
const std::string kAnthemNotes2 = "c3 b2 c3 d3 e3 d3 c3 b2 c3 d3 ";
const std::string kAnthemNotes4 = "c3 b2 c3 d3 e3 b3 f3 a3 g3 ";
const std::string kAnthemNotes5 = "f3 f3 f3 e3 f3 f3 g3 a3 f3 ";
const std::string kAnthemNotes6 = "a3 a3 a3 a3 a3 g3 f3 e3 d3 ";

struct Tune {
    const char* name;
    std::string music;
    // Here the digit is the octave that sounds, not a length: the music "o1 c4" has the notes
    // "c1".
    std::string notes;
    // A note of length n lasts 2/n seconds. For anthem1 that is four quarters at 0.5, three
    // eighths at 0.25 and a half note at 1, together 3.75.
    double seconds;
};

// Lets a failing case be reported by its tune's name.
std::ostream& operator<<(std::ostream& out, const Tune& t) { return out << t.name; }

class SuiteTune : public testing::TestWithParam<Tune> {};

TEST_P(SuiteTune, PlaysItsNotesForItsPlayingTime) {
    const Tune& tune = GetParam();
    ProgramRun run = play({tune.music});
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    expectNotes(run.tones(), tune.notes);
    EXPECT_NEAR(totalSeconds(run.tones()), tune.seconds, 0.0005);
    // The play returns when the last note has ended.
    EXPECT_NEAR(run.result().seconds, tune.seconds, 0.0005);
}

// The lambda at the end turns each tune's name into its test name, so a name must be unique and
// hold only letters, digits or underscores. The whole anthem's 30.75 seconds are 3 x 3.75 + 4 + 2
// x 4 + 3.5 + 4.
INSTANTIATE_TEST_SUITE_P(
    Table, SuiteTune,
    testing::Values(
        Tune{"piano1", "o1 c4", "c1", 0.5}, Tune{"piano2", "o1 d4", "d1", 0.5}, Tune{"piano3", "o1 e4", "e1", 0.5},
        Tune{"piano4", "o1 f4", "f1", 0.5}, Tune{"piano5", "o1 g4", "g1", 0.5}, Tune{"piano6", "o1 a4", "a1", 0.5},
        Tune{"piano7", "o1 b4", "b1", 0.5}, Tune{"piano8", "o2 c4", "c2", 0.5}, Tune{"piano9", "o2 d4", "d2", 0.5},
        Tune{"hangman", kHangman, "g2 g2 a2 f1 f1 g1 f3 f3 c3", 10.9},
        Tune{"rain1", kRain1, "f3 f3 e3 d3", 1.0}, Tune{"rain2", kRain2, "a3 a3 b3 g3 a3", 2.0},
        Tune{"rain3", kRain3, "a3 d4 a3 g3", 2.0}, Tune{"rain4", kRain4, "f3 a3 f3 d3", 1.0},
        Tune{"rain5", kRain5, "e3 g3 f3 e3 d3", 2.0},
        Tune{"rainClosing", kRainClose, "e2 g2 f2 e2 d2", 1.75 + 2.0 / 9},
        Tune{"anthem1", kAnthem1, kAnthemNotes1, 3.75}, Tune{"anthem2", kAnthem2, kAnthemNotes2, 4.0},
        Tune{"anthem4", kAnthem4, kAnthemNotes4, 4.0}, Tune{"anthem5", kAnthem5, kAnthemNotes5, 3.5},
        Tune{"anthem6", kAnthem6, kAnthemNotes6, 4.0},
        Tune{"anthemWhole", kAnthem1 + kAnthem2 + kAnthem1 + kAnthem4 + kAnthem5 + kAnthem6 + kAnthem1 + kAnthem4,
             kAnthemNotes1 + kAnthemNotes2 + kAnthemNotes1 + kAnthemNotes4 + kAnthemNotes5 + kAnthemNotes6 +
                 kAnthemNotes1 + kAnthemNotes4,
             30.75},
        Tune{"melody1", "o4 c16 g16 c16 e16", "c4 g4 c4 e4", 0.5},
        Tune{"melody2", "o4 c16 f16 c16 a16", "c4 f4 c4 a4", 0.5},
        Tune{"melody3", "o4 d16 g16 d16 b16", "d4 g4 d4 b4", 0.5}),
    [](const testing::TestParamInfo<Tune>& info) { return std::string(info.param.name); });

TEST(MusicString, AnthemJoinIsTheWholeTune) {
    std::string whole = kAnthem1 + kAnthem2 + kAnthem1 + kAnthem4 + kAnthem5 + kAnthem6 + kAnthem1 + kAnthem4;
    // Guards the join itself: a part dropped or changed by mistake shows here before any note is
    // compared.
    EXPECT_EQ(whole.size(), 172u);
    ProgramRun run = play({whole});
    // The parts have 8, 10, 9, 9 and 9 notes; the first is played three times and the third twice,
    // so 24 + 10 + 18 + 9 + 9 = 70.
    EXPECT_EQ(run.tones().size(), 70u);
}

TEST(MusicString, HangmanTuneLengthsAndArticulation) {
    ProgramRun run = play({kHangman});
    // Seconds by 2/n for the lengths 2 1 4 2 5 1 2 2 1; the f5 gives 0.4.
    const double lengths[] = {1, 2, 0.5, 1, 0.4, 2, 1, 1, 2};
    ASSERT_EQ(run.tones().size(), 9u);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(run.tones()[i].seconds, lengths[i], 1e-9) << "note " << i + 1;
    // The speaker sounds for seven eighths of each note and is silent for the last eighth.
    const std::vector<int16_t>& samples = run.result().samples();
    for (int i = 0; i < 9; ++i) {
        const ToneRecord& t = run.tones()[i];
        // The check starts 6 ms after the seven eighths are over. The f5 begins at 4.5 s and lasts
        // 0.4 s, so silence is expected from 4.856 s to 4.9 s, at 44100 samples a second.
        auto silentFrom = static_cast<std::size_t>((t.t + t.seconds * 7 / 8 + 0.006) * 44100);
        auto silentTo = static_cast<std::size_t>((t.t + t.seconds) * 44100);
        int loudest = 0;
        for (std::size_t k = silentFrom; k < silentTo && k < samples.size(); ++k)
            loudest = std::max(loudest, std::abs(int{samples[k]}));
        EXPECT_EQ(loudest, 0) << "note " << i + 1 << " sounds in its last eighth";
    }
}

TEST(MusicString, NinthIsShorterThanTheEighthsAroundIt) {
    ProgramRun run = play({kRainClose});
    ASSERT_EQ(run.tones().size(), 5u);
    // The length need not be a power of two: f9 lasts 2/9, about 0.222 s, against 0.25 s for an
    // eighth.
    EXPECT_NEAR(run.tones()[2].seconds, 2.0 / 9, 1e-9);
    EXPECT_NEAR(run.tones()[1].seconds, 0.25, 1e-9);
}

TEST(MusicString, BlanksAndCaseDoNotMatter) {
    ProgramRun packed = play({kAnthem2});
    ProgramRun spaced = play({"  O3 C8 o2 B8 O3 c8 D8 e2 d8 C8 o2 b8 o3 c8 d2  "});
    ASSERT_EQ(packed.tones().size(), spaced.tones().size());
    for (std::size_t i = 0; i < packed.tones().size(); ++i) {
        // Compared exactly, without a tolerance, since both spellings hold the same commands and
        // must lead to the same numbers.
        EXPECT_EQ(packed.tones()[i].hz, spaced.tones()[i].hz) << "note " << i + 1;
        EXPECT_EQ(packed.tones()[i].seconds, spaced.tones()[i].seconds) << "note " << i + 1;
    }
}

TEST(MusicString, JoinedStringsReadAsOne) {
    // The final d2 of the first string ends at the o that begins the second.
    ProgramRun run = play({kAnthem1 + kAnthem2});
    expectNotes(run.tones(), kAnthemNotes1 + kAnthemNotes2);
    EXPECT_NEAR(run.tones()[7].seconds, 1.0, 1e-9);
    EXPECT_NEAR(totalSeconds(run.tones()), 7.75, 1e-9);
}

TEST(MusicString, OctaveStepsStopAtTheLimits) {
    ProgramRun high = play({"o6 > c", "o6 >>> c"});
    expectNotes(high.tones(), "c6 c6");
    // Steps beyond the limit are not saved up: after o0 <<< a single > reaches octave 1. Had the
    // three steps been counted, the last c would still be at c0.
    ProgramRun low = play({"o0 < c", "o0 <<< c", "o0 <<< > c"});
    expectNotes(low.tones(), "c0 c0 c1");
}

TEST(MusicString, OctaveStepsLastForTheRestOfTheString) {
    ProgramRun run = play({"o1 > c c < c c"});
    expectNotes(run.tones(), "c2 c2 c1 c1");
}

TEST(MusicString, OctaveCarriesOverToTheNextString) {
    // The first string sounds nothing yet leaves octave 2 behind, so c is c2, and the < of the
    // third string goes down from there to c1.
    ProgramRun run = play({"o1 >", "c", "< c"});
    expectNotes(run.tones(), "c2 c1");
    // The closing phrase sets its octave right after its step, whatever came before.
    ProgramRun after = play({"o6", kRainClose});
    expectNotes(after.tones(), "e2 g2 f2 e2 d2");
}

TEST(MusicString, LengthAppliesToItsNoteOnly) {
    // The a2 just before lasts a full second; the c in the next string must not inherit that
    // length.
    ProgramRun run = play({"o3 a8 a8 b8 g8 a2", "c"});
    ASSERT_EQ(run.tones().size(), 6u);
    EXPECT_NEAR(run.tones()[5].seconds, 0.5, 1e-9) << "a note without digits is a quarter note";
}

namespace restart {
// Counts the passes through program(), and outlives the restart so that only the first pass asks
// for one.
int runs = 0;
void program(Console& con) {
    if (runs++ == 0) {
        con.playMusic("o1 >");
        // Control does not come back here: the test expects a single note, and going on would play
        // one more c in this pass.
        con.restart();
    }
    con.playMusic("c");
}
}  // namespace restart

TEST(MusicString, RestartResetsTheOctave) {
    // Set back so that the test still restarts its program when it is repeated within one process.
    restart::runs = 0;
    ProgramRun run(restart::program, "");
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    // Octave 4 is what a program starts with; had the octave survived the restart, the note would
    // be c2.
    expectNotes(run.tones(), "c4");
}

namespace keys {
void program(Console& con) {
    con.playMusic(kHangman);
    con.print(con.pollKey());
}
}  // namespace keys

TEST(MusicString, KeyPressedDuringTheTuneIsKept) {
    // The tune lasts 10.9 seconds, so a key typed after 3 falls well inside it. The program polls
    // only once the tune is over, so the key must have waited.
    ProgramRun run(keys::program, script({"sleep 3", "type x"}));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_EQ(run.tones().size(), 9u);
    EXPECT_EQ(run.text(1, 1, 1), "x");
}

// Strings outside the language either play something defined or end with a clear error.
TEST(MusicString, UnknownCommandsAreSkipped) {
    // The digits after t, p, l and n are skipped with their letters. p4 adds no rest, as
    // expectNotes wants the notes back to back, and l8 does not change the default length, so the
    // last d is still a quarter note.
    ProgramRun run = play({"o3 x c4 t120 p4 l8 # c4 ! n12 d"});
    expectNotes(run.tones(), "c3 c3 d3");
    EXPECT_NEAR(run.tones()[2].seconds, 0.5, 1e-9);
}

TEST(MusicString, OctaveDigitAboveSixIsSix) {
    // An o without a digit leaves the octave at 3, and the c after it is still read as a note.
    ProgramRun run = play({"o9 c", "o3 o c"});
    expectNotes(run.tones(), "c6 c3");
}

TEST(MusicString, NoteLetterAtTheVeryEndIsAQuarterNote) {
    ProgramRun run = play({"o3 c8 e"});
    expectNotes(run.tones(), "c3 e3");
    EXPECT_NEAR(run.tones()[1].seconds, 0.5, 1e-9);
}

TEST(MusicString, LongestAndShortestLengths) {
    ProgramRun run = play({"o3 c1 c64"});
    ASSERT_EQ(run.tones().size(), 2u);
    EXPECT_NEAR(run.tones()[0].seconds, 2.0, 1e-9);
    EXPECT_NEAR(run.tones()[1].seconds, 2.0 / 64, 1e-9);
}

class BadLength : public testing::TestWithParam<const char*> {};

TEST_P(BadLength, EndsTheProgramWithAClearError) {
    // The good string in front shows that the error comes from the second one and that what was
    // played before it stays on record.
    ProgramRun run = play({"o3 c4", GetParam()});
    EXPECT_EQ(run.how(), RunOutcome::error);
    EXPECT_NE(run.message().find("note length"), std::string::npos) << run.message();
    // The one tone is the c4 of the first string. For "a8 b99999999999999" this means that even
    // the valid a8 stays silent, so the lengths must be checked before the first note starts.
    EXPECT_EQ(run.tones().size(), 1u) << "nothing of the bad string sounds";
}

// 0 and 65 lie just outside the range. The fourteen nines do not fit a 32-bit integer, so reading
// the digits must not wrap round into a valid length.
INSTANTIATE_TEST_SUITE_P(OutsideOneTo64, BadLength, testing::Values("o3 c0", "o3 d65", "o3 e99999", "a8 b99999999999999"));

}  // namespace
