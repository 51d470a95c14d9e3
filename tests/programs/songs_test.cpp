// The three song programs end to end: rainsong's verses with their phrases and the space bar at the
// end, anthem's squares and stanza with its phrases and the joined tune, melody's endless figures
// and the key that stops them. What is heard is checked note by note, and for the anthem's first
// phrase from the samples of sound.wav.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/harness/harness.h"

// Runs three console programs under scripted keys and compares the recorded tones and screens with
// tables of expected notes and text. The scores are short strings that notes() turns into pitches
// and durations, and the same phrases feed both expectPhrases, which checks the tones, and
// snapAtEachPhrase, which times the snapshots, so editing a score moves both. Snapshots are named
// by phrase index, and that index also picks the text line, so phrases and lines have to stay in
// the same order. For the anthem, wavSamples and soundsIn also recover pitch and length from the
// written audio.
void rainsong(Console& con);
void anthem(Console& con);
void melody(Console& con);

namespace {

// ---------------------------------------------------------------- Expected notes

struct ExpectedNote {
    // The seconds cover the whole slot up to the next note's start, including the silent tail that
    // the sound.wav test measures.
    double hz, seconds;
};

// Notes written as "letter octave : length", for example "d4:8"; a tempo of 120 quarters a minute,
// equal temperament with a in octave 3 at 440 Hz.
std::vector<ExpectedNote> notes(const std::string& written) {
    std::vector<ExpectedNote> out;
    std::istringstream in(written);
    std::string word;
    while (in >> word) {
        // The position in the string is the number of semitones above c, and the blanks stand for
        // the black keys: e is 4, f is 5, a is 9. Sharps therefore have no spelling here.
        const int semitone = std::string("c d ef g a b").find(word[0]);
        const int octave = word[1] - '0';
        // The octave is a single digit and the colon takes the third place, so the length starts
        // at index 3 and may have several digits, as in "c4:16".
        const int length = std::stoi(word.substr(3));
        // A whole note lasts 2 s at this tempo. For "d4:8" the exponent is (12 * 1 + 2 - 9) / 12 =
        // 5/12, which gives about 587.33 Hz, and the duration is 2 / 8 = 0.25 s.
        out.push_back({440.0 * std::pow(2.0, (12.0 * (octave - 3) + semitone - 9) / 12.0), 2.0 / length});
    }
    return out;
}

double lengthOf(const std::vector<ExpectedNote>& phrase) {
    double seconds = 0;
    for (const ExpectedNote& note : phrase) seconds += note.seconds;
    return seconds;
}

// The tones heard match the phrases one after the other, each note starting as the one before ends.
void expectPhrases(const std::vector<ToneRecord>& tones, const std::vector<std::vector<ExpectedNote>>& phrases) {
    // Both the index and the expected start time run on across phrase borders, so a pause between
    // two phrases fails the start check of the next note. The time is summed from the expected
    // durations, not from the recorded ones.
    std::size_t at = 0;
    double t = 0;
    for (std::size_t p = 0; p < phrases.size(); ++p) {
        for (std::size_t n = 0; n < phrases[p].size(); ++n, ++at) {
            // Stops before tones[at] is read out of range. A fatal assertion leaves only this
            // function, so the calling test still carries on with its later checks.
            ASSERT_LT(at, tones.size()) << "phrase " << p + 1 << " note " << n + 1 << " is missing";
            EXPECT_NEAR(tones[at].hz, phrases[p][n].hz, 0.01) << "phrase " << p + 1 << " note " << n + 1;
            EXPECT_NEAR(tones[at].seconds, phrases[p][n].seconds, 1e-9) << "phrase " << p + 1 << " note " << n + 1;
            EXPECT_NEAR(tones[at].t, t, 1e-6) << "phrase " << p + 1 << " note " << n + 1;
            t += phrases[p][n].seconds;
        }
    }
    EXPECT_EQ(tones.size(), at) << "no notes beyond the phrases";
}

// A script that snaps "p0", "p1", ... a little after each phrase has begun, during its first note.
constexpr double kIntoPhrase = 0.05;
// The sleeps add up: p0 falls at 0.05 s, and each later snapshot comes one length of the preceding
// phrase after the one before, so it stays 0.05 s into its own phrase. That offset must be shorter
// than any first note. No sleep follows the last snapshot, so a key the caller appends arrives
// during the last phrase.
std::string snapAtEachPhrase(const std::vector<std::vector<ExpectedNote>>& phrases) {
    std::string s = "sleep " + std::to_string(kIntoPhrase) + "\nsnap p0\n";
    for (std::size_t p = 1; p < phrases.size(); ++p)
        s += "sleep " + std::to_string(lengthOf(phrases[p - 1])) + "\nsnap p" + std::to_string(p) + "\n";
    return s;
}

// ---------------------------------------------------------------- rainsong

const auto kRainPhrases = [] {
    // One verse lasts 1 + 1 + 2 + 2 + 1 + 2 = 9 s and has 26 notes, because this first phrase is
    // played twice.
    const auto one = notes("f3:8 f3:8 e3:8 d3:8");
    const auto two = notes("a3:8 a3:8 b3:8 g3:8 a3:2");
    const auto three = notes("a3:4 d4:4 a3:4 g3:4");
    const auto four = notes("f3:8 a3:8 f3:8 d3:8");
    const auto five = notes("e3:8 g3:8 f3:8 e3:8 d3:2");
    std::vector<std::vector<ExpectedNote>> phrases;
    for (int verse = 0; verse < 3; ++verse)
        for (const auto& phrase : {one, one, two, three, four, five}) phrases.push_back(phrase);
    phrases.push_back(notes("e2:8 g2:8 f2:9 e2:8 d2:2"));  // the closing phrase
    // Three verses of six phrases and the closing one make 19, so the snapshots run from p0 to
    // p18.
    return phrases;
}();

// Row and column count from 1, and the column is where the leading blanks begin, so a text placed
// at column 25 shows its first letter in column 32.
struct VerseLine {
    int row, column;
    const char* text;
};
// Entry p is the line that shows while phrase p plays. The order is therefore down one verse and
// then on to the next, not across the screen.
const VerseLine kRainLines[] = {
    {5, 1, "       Kiša pada,"},       {6, 1, "       trava raste,"},     {7, 1, "       gora zelena,"},
    {8, 1, "       kiša pada,"},       {9, 1, "       trava raste,"},     {10, 1, "       gora zelena."},
    {5, 25, "       U toj gori"},      {6, 25, "       raste drvo"},       {7, 25, "       tanko, visoko."},
    {8, 25, "       U toj gori"},      {9, 25, "       raste drvo"},       {10, 25, "       tanko, visoko."},
    {5, 50, "       Pod njim sjedi"},  {6, 50, "       djevojčica,"},      {7, 50, "       bratac pokraj nje."},
    {8, 50, "       Pod njim sjedi"},  {9, 50, "       djevojčica,"},      {10, 50, "       bratac pokraj nje."},
};

// Counts every byte except UTF-8 continuation bytes, which have the form 10xxxxxx. "Kiša" has five
// bytes but gives 4, the number of screen cells it fills.
int characterCount(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}
std::string blanks(const std::string& utf8) { return std::string(characterCount(utf8), ' '); }

const char* kRainPrompt = "                       pritisnite <space> za kraj";

// The space is typed 0.05 s into the closing phrase, before the prompt is up, so this run also
// shows that an early key is kept until the program asks for it.
TEST(Rainsong, EachLineShowsBeforeItsPhraseAndTheNextOnlyAfterIt) {
    ProgramRun run(rainsong, snapAtEachPhrase(kRainPhrases) + "key space\n");
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    expectPhrases(run.tones(), kRainPhrases);
    double song = 0;
    for (const auto& phrase : kRainPhrases) song += lengthOf(phrase);
    // Three verses of 9 s make 27 s. The closing phrase adds 3 * 0.25 + 2/9 + 1 = 1.9722 s, where
    // 2/9 comes from its one note of length 9.
    EXPECT_NEAR(song, 28.9722, 1e-4) << "the whole song";

    // Only the first 18 snapshots have a line of their own; p18 belongs to the closing phrase and
    // is checked after the loop.
    for (int p = 0; p < 18; ++p) {
        const std::string snap = "p" + std::to_string(p);
        const VerseLine& line = kRainLines[p];
        EXPECT_EQ(run.text(snap, line.row, line.column, characterCount(line.text)), line.text) << snap;
        // The last line has no successor, and without this test kRainLines would be read past its
        // end.
        if (p + 1 < 18) {
            const VerseLine& next = kRainLines[p + 1];
            EXPECT_EQ(run.text(snap, next.row, next.column, characterCount(next.text)), blanks(next.text))
                << snap << ": the next line waits for the phrase to end";
        }
        EXPECT_EQ(run.row(snap, 15), "") << snap;
    }
    EXPECT_EQ(run.row("p18", 10), run.row(10)) << "the closing phrase plays after the last line";
    EXPECT_EQ(run.row("p18", 15), "") << "the prompt follows the closing phrase";

    // The final screen: credit, title, the three verses side by side and the prompt.
    EXPECT_EQ(run.row(1), "Zbirka Suite za računala (c) 2026");
    EXPECT_EQ(run.row(2), "");
    EXPECT_EQ(run.row(3), "                               KIŠA PADA");
    EXPECT_EQ(run.row(4), "");
    EXPECT_EQ(run.row(5), "       Kiša pada,              U toj gori               Pod njim sjedi");
    EXPECT_EQ(run.row(6), "       trava raste,            raste drvo               djevojčica,");
    EXPECT_EQ(run.row(10), "       gora zelena.            tanko, visoko.           bratac pokraj nje.");
    EXPECT_EQ(characterCount(run.row(10)), 74) << "the longest line ends at column 74";
    for (int row = 11; row <= 14; ++row) EXPECT_EQ(run.row(row), "") << "row " << row << ": nothing wrapped";
    EXPECT_EQ(run.row(15), kRainPrompt);

    // Credit in green, words in cyan: the ink of the first letters.
    const ScreenShot& screen = run.result().screen;
    // Returns the first pixel that is not 0 in a cell 9 wide and 16 high, taking 0 as the
    // background. Row 3, column 32 covers x 279 to 287 and y 32 to 47. A blank cell gives 0, so a
    // missing letter fails the colour check too.
    auto inkOf = [&](int row, int column) {
        for (int y = (row - 1) * 16; y < row * 16; ++y)
            for (int x = (column - 1) * 9; x < column * 9; ++x)
                if (screen.pixel(x, y) != 0) return screen.pixel(x, y);
        return 0;
    };
    EXPECT_EQ(inkOf(1, 1), 2) << "credit line";
    EXPECT_EQ(inkOf(3, 32), 3) << "title";
    EXPECT_EQ(inkOf(5, 8), 3) << "first verse";
    EXPECT_EQ(inkOf(15, 24), 3) << "prompt";
}

// The steps are the whole keyboard script, and endsAt is the expected end of the run in seconds
// from its start.
struct RainKeys {
    const char* what;
    std::string steps;
    double endsAt;
};

class RainsongKeys : public testing::TestWithParam<RainKeys> {};

TEST_P(RainsongKeys, OnlyTheSpaceBarEndsItAndOnlyOnceThePromptShows) {
    const RainKeys& c = GetParam();
    ProgramRun run(rainsong, c.steps);
    ASSERT_EQ(run.how(), RunOutcome::ended) << c.what << ": " << run.message();
    // The end time tells the cases apart: a space typed during the song ends the run when the song
    // does, near 28.97 s, while a later one ends it when it is typed.
    EXPECT_NEAR(run.result().seconds, c.endsAt, 0.05) << c.what;
    std::size_t notes = 0;
    for (const auto& p : kRainPhrases) notes += p.size();
    // The expected count is 3 * 26 + 5 = 83 tones, so a key that cut the song short would show
    // here.
    EXPECT_EQ(run.tones().size(), notes) << c.what << ": the song plays whole";
    EXPECT_EQ(run.row(15), kRainPrompt) << c.what;
}

// In the first case the space is the one between a and b, typed at 3 s. In the second the sleeps
// add up to 3 + 37 = 40 s, long after the song is over.
INSTANTIATE_TEST_SUITE_P(
    Keys, RainsongKeys,
    testing::Values(RainKeys{"space among other keys during the song", "sleep 3\ntype a b\nkey f1\n", 28.98},
                    RainKeys{"other keys, then a space long after the prompt",
                             "sleep 3\ntype xyz\nkey f1\nkey enter\nsleep 37\nkey space\n", 40.0}));

// Neither q nor Escape may end the program, so the run has to be stopped from outside, with the
// prompt still on the screen.
TEST(Rainsong, WithoutTheSpaceBarItKeepsWaitingAtThePrompt) {
    ProgramRun run(rainsong, script({"sleep 2", "type q", "key esc"}));
    EXPECT_EQ(run.how(), RunOutcome::stopped) << "stopped while it waits for the space bar";
    EXPECT_EQ(run.row(15), kRainPrompt);
}

// ---------------------------------------------------------------- anthem

const auto kAnthemOne = notes("b3:4 b3:4 b3:4 a3:8 a3:8 g3:8 g3:4 d3:2");
const auto kAnthemTwo = notes("c3:8 b2:8 c3:8 d3:8 e3:2 d3:8 c3:8 b2:8 c3:8 d3:2");
const auto kAnthemThree = notes("c3:8 b2:8 c3:8 d3:8 e3:2 b3:8 f3:8 a3:4 g3:2");
const auto kAnthemFour = notes("f3:4 f3:4 f3:4 e3:8 f3:4 f3:8 g3:8 a3:4 f3:8");
const auto kAnthemFive = notes("a3:8 a3:8 a3:8 a3:8 a3:4 g3:4 f3:4 e3:4 d3:2");
// The stanza's phrases come in the same order as the phrases of the whole tune.
const std::vector<std::vector<ExpectedNote>> kStanzaPhrases = {kAnthemOne,  kAnthemTwo,  kAnthemOne, kAnthemThree,
                                                               kAnthemFour, kAnthemFive, kAnthemOne, kAnthemThree};
// Built from kStanzaPhrases, which in turn copies the kAnthem phrases. Variables like these are
// initialised from top to bottom within a file, so these definitions must keep their order.
const std::vector<ExpectedNote> kWholeTune = [] {
    std::vector<ExpectedNote> tune;
    for (const auto& phrase : kStanzaPhrases) tune.insert(tune.end(), phrase.begin(), phrase.end());
    return tune;
}();

struct StanzaLine {
    int row;
    const char* text;
};
// Entry p goes with phrase p of kStanzaPhrases. Row 7 is left out because it stays empty between
// the two halves of the stanza.
const StanzaLine kStanza[] = {
    {3, "Lijepa naša domovino"},    {4, "oj junačka zemljo mila,"}, {5, "stare slave djedovino"},
    {6, "da bi vazda sretna bila."}, {8, "Mila kuda si nam slavna"}, {9, "mila si nam ti jedina."},
    {10, "Mila kuda si nam ravna,"}, {11, "mila kuda si planina."},
};

TEST(Anthem, StanzaLineByLineWithItsPhrasesThenTheWholeTune) {
    auto phrases = kStanzaPhrases;
    // The joined tune counts as a ninth phrase, so its snapshot is p8, taken at about 30.8 s.
    phrases.push_back(kWholeTune);
    ProgramRun run(anthem, snapAtEachPhrase(phrases) + "key space\n");
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    expectPhrases(run.tones(), phrases);
    EXPECT_EQ(kWholeTune.size(), 70u);
    // The eight phrases last 3.75 + 4 + 3.75 + 4 + 3.5 + 4 + 3.75 + 4 = 30.75 s. The tune is
    // played twice in all, first by phrases and then joined, which gives the 61.5 s below.
    EXPECT_NEAR(lengthOf(kWholeTune), 30.75, 1e-9);
    EXPECT_NEAR(run.tones().at(kWholeTune.size()).t, 30.75, 1e-6) << "the whole tune starts after the stanza";
    EXPECT_NEAR(run.result().seconds, 61.5, 0.05) << "the key, typed long before, ends it after the tune";

    for (int p = 0; p < 8; ++p) {
        const std::string snap = "p" + std::to_string(p);
        EXPECT_EQ(run.text(snap, kStanza[p].row, 1, characterCount(kStanza[p].text)), kStanza[p].text) << snap;
        if (p + 1 < 8) {
            // The longest line of the stanza has 24 characters, so this width covers any of them.
            EXPECT_EQ(run.text(snap, kStanza[p + 1].row, 1, 24), std::string(24, ' ')) << snap << ": the next line waits";
        }
    }
    EXPECT_EQ(run.text("p3", 7, 1, 24), std::string(24, ' ')) << "the empty line before the third phrase";
    for (const StanzaLine& line : kStanza)
        EXPECT_EQ(run.text("p8", line.row, 1, characterCount(line.text)), line.text) << "during the whole tune";
}

TEST(Anthem, RedScreenWithTitleSquaresAndTheRingedCredit) {
    // 31 s lies just after the stanza's end at 30.75 s, so the snapshot catches the complete
    // picture while the joined tune plays. The x typed then ends the program once the tune is
    // over.
    ProgramRun run(anthem, script({"sleep 31", "snap tune", "type x"}));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    const ScreenShot& shot = run.snap("tune");
    EXPECT_EQ(shot.mode, 1);
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.palette[0].r, 0xAA) << "background colour 4, red";
    EXPECT_EQ(shot.palette[0].g, 0);
    EXPECT_EQ(shot.palette[0].b, 0);
    EXPECT_EQ(run.text("tune", 1, 1, 21), " LIJEPA NAŠA DOMOVINO");
    // The credit is read in two pieces because the circle, from x 245 to 255, crosses the 8-pixel
    // cells of columns 31 and 32, where the text could not be recognised reliably.
    EXPECT_EQ(run.text("tune", 23, 6, 24), "Zbirka Suite za računala");
    EXPECT_EQ(run.text("tune", 23, 35, 4), "2026");

    struct Probe {
        int x, y, color;
        const char* what;
    };
    // The points lie on corners and in gaps, so a shift of a square shows up. x 199 against x 200
    // fixes a left edge, and 240 to 279 fixes a width of 40 pixels.
    const Probe probes[] = {
        {200, 0, 3, "first square, top left"},         {199, 0, 0, "left of the first square"},
        {240, 20, 3, "second square, top left"},       {279, 59, 3, "second square, bottom right"},
        {220, 30, 0, "between the upper squares"},     {319, 10, 3, "square cut at the right edge"},
        {300, 80, 3, "upper group, lower right"},      {220, 80, 3, "upper group, lower left"},
        {260, 80, 0, "gap in the upper group"},        {0, 100, 3, "lower band, first square"},
        {60, 120, 0, "lower band, gap"},               {279, 139, 3, "lower band, fourth square"},
        {40, 140, 3, "second row, first square"},      {20, 160, 0, "second row, gap"},
        {300, 170, 3, "second row, last square"},      {245, 180, 3, "circle round the c, left"},
        {255, 180, 3, "circle round the c, right"},    {250, 180, 0, "inside the circle, beside the c"},
    };
    for (const Probe& p : probes) EXPECT_EQ(shot.pixel(p.x, p.y), p.color) << p.what;
    // Colour 3, the squares' and the text's, is white in the mode's bright colour set.
    const Rgb square = shot.palette[shot.pixel(200, 0)];
    EXPECT_EQ(square.r, 0xFF) << "the squares are white";
    EXPECT_EQ(square.g, 0xFF);
    EXPECT_EQ(square.b, 0xFF);

    // The words stand left of the squares: the longest line's last cell ends at x = 191.
    auto inked = [&](int x1, int x2, int y1, int y2) {
        // Both ranges include their ends. Cells here are 8 by 8 pixels, so x 184 to 191 with y 40
        // to 47 is column 24 of row 6.
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (shot.pixel(x, y) != 0) return true;
        return false;
    };
    EXPECT_TRUE(inked(184, 191, 40, 47)) << "the full stop of \"da bi vazda sretna bila.\"";
    // This strip is column 25 from row 3 to row 12, the single free column between the longest
    // line and the squares that begin at x 200.
    EXPECT_FALSE(inked(192, 199, 16, 95)) << "nothing between the words and the squares";
}

struct AnthemKey {
    const char* what;
    const char* steps;
    double endsAt;
};

class AnthemKeys : public testing::TestWithParam<AnthemKey> {};

// A key typed early has to wait in the keyboard until the tune is over: the x at 5 s ends the run
// only at 61.5 s. The count of 2 * 70 = 140 tones shows that neither pass was cut short.
TEST_P(AnthemKeys, AKeyEndsItOnlyAfterTheWholeTune) {
    const AnthemKey& c = GetParam();
    ProgramRun run(anthem, c.steps);
    ASSERT_EQ(run.how(), RunOutcome::ended) << c.what << ": " << run.message();
    EXPECT_EQ(run.tones().size(), 2 * kWholeTune.size()) << c.what;
    EXPECT_NEAR(run.result().seconds, c.endsAt, 0.05) << c.what;
    EXPECT_EQ(run.result().screen.mode, 1) << c.what << ": it ends in its own mode";
}

INSTANTIATE_TEST_SUITE_P(Keys, AnthemKeys,
                         testing::Values(AnthemKey{"a letter during the words", "sleep 5\ntype x\n", 61.5},
                                         AnthemKey{"a function key during the tune", "sleep 40\nkey f2\n", 61.5},
                                         AnthemKey{"the space bar after the tune", "sleep 62\nkey space\n", 62}));

// The samples of a 16-bit mono WAV file at 44100 Hz.
std::vector<int16_t> wavSamples(const std::string& bytes) {
    // The bytes are copied out because a field may lie at an unaligned address. The value is then
    // read in the host's byte order, which has to be little-endian like the file's.
    auto u32 = [&](std::size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&](std::size_t at) {
        uint16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    // These are non-fatal checks because a fatal one is only allowed in a function that returns
    // void.
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    std::vector<int16_t> samples;
    // Walks the chunks that follow the 12-byte RIFF header, each with a 4-byte id and a 4-byte
    // size before its contents. Unknown chunks are skipped, and a file without a data chunk gives
    // an empty result.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            EXPECT_EQ(u16(at + 8), 1) << "PCM";
            EXPECT_EQ(u16(at + 10), 1) << "mono";
            EXPECT_EQ(u32(at + 12), 44100u);
            EXPECT_EQ(u16(at + 22), 16);
        } else if (id == "data") {
            // The stated size is limited to the bytes that are really there, so a cut-off file
            // cannot make the copy read past the end.
            samples.resize(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
        }
        // Chunks are padded to an even length, and the pad byte is not part of the size: a chunk
        // of 5 bytes moves the position on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return samples;
}

// One sounding stretch of the wave between silences.
struct Heard {
    double start, end;  // seconds
    double hz;          // from the rising zero crossings
};

std::vector<Heard> soundsIn(const std::vector<int16_t>& samples) {
    constexpr double kRate = 44100;
    // It must be longer than the few zero samples a sounding wave may contain, yet shorter than
    // the gap between notes. An eighth note leaves about 0.25 / 8 = 31 ms of silence.
    constexpr std::size_t kSilence = 220;  // 5 ms of zero samples part two sounds
    std::vector<Heard> heard;
    std::size_t i = 0;
    while (i < samples.size()) {
        while (i < samples.size() && samples[i] == 0) ++i;
        if (i == samples.size()) break;
        const std::size_t start = i;
        std::size_t last = i, zeros = 0;
        // Leaves the loop after 220 zeros in a row or at the end of the samples. last stays on the
        // latest non-zero sample, so the zeros that closed the sound do not count towards its
        // length.
        for (; i < samples.size() && zeros < kSilence; ++i) {
            if (samples[i] == 0) ++zeros;
            else zeros = 0, last = i;
        }
        // Rising crossings, placed between their two samples.
        std::vector<double> rises;
        // The crossing is placed by linear interpolation: from -100 to 300 it lies a quarter of a
        // sample after the first. The divisor cannot be zero, since the first value is below zero
        // and the second is not.
        for (std::size_t k = start + 1; k <= last; ++k)
            if (samples[k - 1] < 0 && samples[k] >= 0)
                rises.push_back(k - 1 + double(-samples[k - 1]) / (samples[k] - samples[k - 1]));
        // n crossings enclose n - 1 full periods. With fewer than two there is no period to
        // measure, and 0 stands for an unknown pitch.
        const double hz = rises.size() > 1 ? (rises.size() - 1) * kRate / (rises.back() - rises.front()) : 0;
        heard.push_back({start / kRate, (last + 1) / kRate, hz});
    }
    return heard;
}

TEST(Anthem, FirstPhraseHeardInSoundWav) {
    TempDir out;
    HeadlessOptions options;
    options.out = out.path();
    options.maxSeconds = 4.5;  // the first phrase and the start of the second
    // There is no key in the script, so the time limit ends the run. sound.wav is read only after
    // that, and the directory is declared first so that it outlives the run.
    ProgramRun run(anthem, "", options);
    ASSERT_EQ(run.how(), RunOutcome::stopped) << run.message();
    const std::vector<Heard> heard = soundsIn(wavSamples(out.read("sound.wav")));
    // Each length is measured up to the start of the next sound, so the eighth note of the phrase
    // needs a ninth sound after it. The phrase ends at 3.75 s, and the limit of 4.5 s leaves room
    // for that.
    ASSERT_GT(heard.size(), kAnthemOne.size()) << "the first phrase and the note after it";
    for (std::size_t n = 0; n < kAnthemOne.size(); ++n) {
        const double length = heard[n + 1].start - heard[n].start;
        // Half a percent is far less than the step of about 6 percent to a neighbouring semitone,
        // so a wrong note cannot pass.
        EXPECT_NEAR(heard[n].hz, kAnthemOne[n].hz, kAnthemOne[n].hz * 0.005) << "note " << n + 1;
        EXPECT_NEAR(length, kAnthemOne[n].seconds, 0.002) << "note " << n + 1;
        // It sounds for seven eighths and is silent for the last eighth (the speaker's edges
        // fade over a few milliseconds).
        const double silent = heard[n + 1].start - heard[n].end;
        // A quarter note of 0.5 s should leave 62.5 ms of silence, and the final half note 125 ms.
        EXPECT_NEAR(silent, kAnthemOne[n].seconds / 8, 0.005) << "note " << n + 1;
    }
    EXPECT_NEAR(heard[0].start, 0.0, 0.002) << "the first note starts the tune";
}

// ---------------------------------------------------------------- melody

const auto kFigureA = notes("c4:16 g4:16 c4:16 e4:16");
const auto kFigureB = notes("c4:16 f4:16 c4:16 a4:16");
const auto kFigureC = notes("d4:16 g4:16 d4:16 b4:16");

// A global because the program under test receives nothing but the console. The tests set it to
// "unset" first, so an empty string afterwards proves that the keyboard was really read and found
// empty.
std::string gLeftOver;
// melody, and then whatever key is still waiting when it ends.
void melodyThenKeyboard(Console& con) {
    try {
        melody(con);
    } catch (const ProgramEnded&) {
        gLeftOver = con.checkKey();
        // Passed on so that the run still finishes as it would without this wrapper. If melody
        // returned without throwing, gLeftOver would keep its old value.
        throw;
    }
}

TEST(Melody, SixteenFiguresACycleThenAgainFromTheFirst) {
    // The key comes during figure 34, the second of the second cycle.
    ProgramRun run(melody, script({"sleep 1", "snap title", "sleep 15.7", "type x"}));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    std::vector<std::vector<ExpectedNote>> figures;
    // A figure lasts 4 * 0.125 = 0.5 s, so a cycle of 16 takes 8 s. Two cycles give only 32
    // figures, so a third is built and then cut.
    for (int cycle = 0; cycle < 3; ++cycle)
        for (const auto* figure : {&kFigureA, &kFigureB, &kFigureA, &kFigureC})
            for (int i = 0; i < 4; ++i) figures.push_back(*figure);
    // The key comes at 1 + 15.7 = 16.7 s, within the figure that runs from 16.5 to 17.0 s. That
    // one is still played out, which makes 34 figures.
    figures.resize(34);
    expectPhrases(run.tones(), figures);
    EXPECT_NEAR(run.result().seconds, 17.0, 1e-6) << "ends as the figure ends";

    EXPECT_EQ(run.row("title", 10), "Zbirka Suite za računala (c) 2026");
    EXPECT_EQ(run.row("title", 11), "");
    EXPECT_EQ(run.row("title", 12), "");
    EXPECT_EQ(run.row("title", 13), "                 S L U Š A J T E    M U Z I K U");
    // The 17 blanks and 30 strokes match the title above it, which starts in column 18 and is 30
    // characters wide.
    std::string underline(17, ' ');
    for (int i = 0; i < 30; ++i) underline += "\u00AD";  // code 0xF0
    EXPECT_EQ(run.row("title", 14), underline);

    // The credit in the screen's own colour, the title in green and the underline in cyan.
    const ScreenShot& shot = run.snap("title");
    auto inkOf = [&](int row, int column) {
        for (int y = (row - 1) * 16; y < row * 16; ++y)
            for (int x = (column - 1) * 9; x < column * 9; ++x)
                if (shot.pixel(x, y) != 0) return shot.pixel(x, y);
        return 0;
    };
    EXPECT_EQ(inkOf(10, 1), 7);
    EXPECT_EQ(inkOf(13, 18), 2);
    EXPECT_EQ(inkOf(14, 18), 3);
}

TEST(Melody, AKeyTypedBeforeTheStartPlaysNothing) {
    gLeftOver = "unset";
    ProgramRun run(melodyThenKeyboard, script({"type q"}));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    EXPECT_TRUE(run.tones().empty());
    // Compared exactly, without a tolerance: the waiting key must be noticed before the first
    // figure, so no time at all may pass.
    EXPECT_EQ(run.result().seconds, 0.0);
    EXPECT_EQ(gLeftOver, "") << "the key was taken";
    EXPECT_EQ(run.row(13), "                 S L U Š A J T E    M U Z I K U");
}

class MelodyKeys : public testing::TestWithParam<const char*> {};

// Runs with a letter, the space bar and a function key, since any key should end the music.
// Nothing may be left of the key afterwards, whichever kind it is.
TEST_P(MelodyKeys, EndsAfterTheFigureDuringWhichTheKeyCame) {
    gLeftOver = "unset";
    // 1.3 s is during the third figure, which ends at 1.5 s.
    ProgramRun run(melodyThenKeyboard, std::string("sleep 1.3\n") + GetParam() + "\n");
    ASSERT_EQ(run.how(), RunOutcome::ended) << GetParam() << ": " << run.message();
    // Three figures of four notes: the one under way at 1.3 s is completed and a fourth is not
    // begun.
    EXPECT_EQ(run.tones().size(), 12u) << GetParam();
    EXPECT_NEAR(run.result().seconds, 1.5, 1e-6) << GetParam();
    EXPECT_EQ(gLeftOver, "") << GetParam() << ": the key was taken";
}

INSTANTIATE_TEST_SUITE_P(Keys, MelodyKeys, testing::Values("type m", "key space", "key f10"));

}  // namespace
