// keypiano end to end: the drawn keyboard, the nine notes, the recording and its replay with the
// letter strip, the replay question, and tune files written and read byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

// The program under test. play() and load() hand it to ProgramRun together with a script of
// console steps, so the tests judge it by its screen, tones and files.
void keypiano(Console& con);

namespace {

// A tune is indexed 0 to 499. Keyboard recording stops after the byte at 498, so byte 499 of a
// typed tune stays zero.
constexpr int kTuneLength = 500;
constexpr double kNoteSeconds = 0.5;
constexpr double kAnimationSeconds = 1.0 / 3;  // eight pauses after each note, about a third of a second

// The note of each key from its music string: c d e f g a b in octave 1, then c and d in octave 2.
double keyHz(int key) {
    // Both tables are indexed by the key digit. Slot 0 is a filler, because key 0 ends a recording
    // and has no note; pass 1 to 9.
    const int octave[] = {0, 1, 1, 1, 1, 1, 1, 1, 2, 2};
    const int semitone[] = {0, 0, 2, 4, 5, 7, 9, 11, 0, 2};
    // Equal temperament counted from a in octave 3 at 440 Hz. Key 6 gives 12 * (1 - 3) + 9 - 9 =
    // -24 semitones, two octaves down, so 110 Hz. Key 8 gives -12 + 0 - 9 = -21, about 130.81 Hz,
    // twice key 1.
    return 440 * std::pow(2.0, (12.0 * (octave[key] - 3) + semitone[key] - 9) / 12);
}

HeadlessOptions in(const TempDir& dir) {
    HeadlessOptions options;
    // The program runs inside the temporary folder, so a tune name without a path lands there,
    // where expectTuneFile() and filesIn() look for it.
    options.cwd = dir.path();
    return options;
}

// A run that answers the load question with "n" and then plays `steps`.
ProgramRun play(const TempDir& dir, std::vector<std::string> steps) {
    // Waiting for the prompt before sending the answer keeps the script in step with the program;
    // the caller's steps follow once the load question has been answered.
    std::string text = "wait učitati\nline n\n";
    for (const std::string& step : steps) text += step + "\n";
    return ProgramRun(keypiano, text, in(dir));
}

// A run that loads the tune `name` and then runs `steps`.
ProgramRun load(const TempDir& dir, const std::string& name, std::vector<std::string> steps) {
    // Two prompts are passed here: "d" accepts the load question, then the name is typed without
    // its ending, since the program appends .muz itself.
    std::string text = "wait učitati\nline d\nwait Otipkajte\nline " + name + "\n";
    for (const std::string& step : steps) text += step + "\n";
    return ProgramRun(keypiano, text, in(dir));
}

// A tune file as the test writes it by hand: 0xFD, segment, offset, length (least significant
// byte first), then the data.
std::string tuneFile(const std::string& data, int length = kTuneLength) {
    // The brace list keeps the zero byte, where a plain string literal would end at it. The bytes
    // 40 9C are the offset 0x9C40, which is 40000.
    std::string file = {'\xFD', '\x00', '\x10', '\x40', '\x9C'};
    // Low byte first: 500 is 0x01F4 and becomes F4 01, 600 is 0x0258 and becomes 58 02.
    file += static_cast<char>(length & 0xFF);
    file += static_cast<char>(length >> 8);
    return file + data;
}

// The 500 data bytes of a recording that starts with `keys` and holds zeros after them.
std::string recording(std::initializer_list<int> keys) {
    // The zero fill doubles as the end marker: after {5} the byte at index 1 is 0, and a replay
    // stops there. At most 500 keys fit.
    std::string data(kTuneLength, '\0');
    std::size_t i = 0;
    for (int key : keys) data[i++] = static_cast<char>(key);
    return data;
}

// Checks a saved tune file: signature, offset 40000 and length 500 in the header, then `data`.
void expectTuneFile(const TempDir& dir, const std::string& name, const std::string& data) {
    // Names the file in each failure message below. A failed ASSERT leaves this helper but not the
    // test that called it.
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(dir / name)) << "no file " << name;
    std::string file = dir.read(name);
    // Seven header bytes plus 500 of data. This must hold before the indexing below, which reads
    // up to file[506]. The caller's `data` must also hold at least 500 bytes.
    ASSERT_EQ(file.size(), 7u + kTuneLength);
    EXPECT_EQ(static_cast<unsigned char>(file[0]), 0xFD) << "signature";
    // Bytes 1 and 2, the segment, are left out of the comparison, so a saved file may carry a
    // segment other than the one tuneFile() writes.
    EXPECT_EQ(file.substr(3, 2), std::string("\x40\x9C")) << "offset 40000";
    EXPECT_EQ(file.substr(5, 2), std::string("\xF4\x01")) << "length 500";
    for (int i = 0; i < kTuneLength; ++i)
        ASSERT_EQ(static_cast<int>(static_cast<unsigned char>(file[7 + i])), static_cast<int>(static_cast<unsigned char>(data[i])))
            << "data byte " << i;
}

// Frequencies in the order the program sounded them. Notes played by hand and notes of the replay
// share this one list, so a tune that is replayed shows up twice.
std::vector<double> toneHz(const ProgramRun& r) {
    std::vector<double> hz;
    for (const ToneRecord& t : r.tones()) hz.push_back(t.hz);
    return hz;
}

// Takes digits 1 to 9 as typed, so "121" reads as key 1, key 2, then key 1 again from the replay.
std::vector<double> hzOfKeys(std::string_view keys) {
    std::vector<double> hz;
    for (char k : keys) hz.push_back(keyHz(k - '0'));
    return hz;
}

void expectHz(const std::vector<double>& heard, const std::vector<double>& wanted) {
    // Stops on a different count, since the loop indexes both lists by the length of `wanted`.
    ASSERT_EQ(heard.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) EXPECT_NEAR(heard[i], wanted[i], 0.01) << "note " << i + 1;
}

// A set makes the comparison independent of the order in which the directory iterator yields
// entries, which is unspecified.
std::set<std::string> filesIn(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
    return names;
}

// The text is 43 characters long and starts in column 1, so the typed answer is echoed from column
// 44.
const std::string kReplayQuestion = "Želite li poslušati što ste odsvirali (D/N)";

// ---------------------------------------------------------------- The screen

TEST(KeypianoScreen, DrawsBandsLabelsBoxesAndKeysWhereTheyBelong) {
    TempDir dir;
    // The snapshot is taken while the program waits for keys. The steps after it bring the run to
    // a normal end, which the first assertion requires.
    ProgramRun r = play(dir, {"sleep 0.2", "snap keyboard", "type 0", "wait poslušati", "line n"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    const std::string s = "keyboard";
    EXPECT_EQ(r.snap(s).mode, 8);
    // The ring of the credit line crosses columns 55 to 57; the cells around it read back.
    EXPECT_EQ(r.text(s, 1, 18, 37), " PROGRAM ZA SVIRANJE  - Zbirka Suite ");
    EXPECT_EQ(r.text(s, 1, 58, 5), " 2026");
    EXPECT_EQ(r.text(s, 3, 14, 55), "1     2     3     4     5     6     7     8     9     0");
    // Labels stand six columns apart, from 14 to 68, which makes ten: nine notes and the end key.
    for (int column = 14; column <= 68; column += 6) EXPECT_EQ(r.text(s, 4, column, 1), "↓") << "arrow at column " << column;
    EXPECT_EQ(r.text(s, 4, 8, 1), "♫");
    EXPECT_EQ(r.text(s, 4, 73, 1), "♫");
    EXPECT_EQ(r.text(s, 5, 14, 56), "c     d     e     f     g     a     b     c'    d'   end");
    EXPECT_EQ(r.row(s, 23), "") << "the load question is gone while playing";

    struct Probe {
        int x, y, color;
        const char* what;
    };
    // Most probes come in pairs on either side of an edge, such as y 10 and 11 for the green band,
    // so a shape that is one pixel too large or too small is caught.
    const Probe probes[] = {
        {5, 5, 2, "green band"},           {639, 0, 2, "green band"},       {320, 10, 2, "green band's lower edge"},
        {320, 11, 0, "below the band"},    {0, 10, 8, "left strip"},        {30, 160, 8, "left strip's corner"},
        {31, 100, 0, "right of the strip"}, {15, 161, 0, "below the strip"}, {610, 10, 8, "right strip"},
        {639, 160, 8, "right strip"},      {609, 100, 0, "left of the right strip"},
        {434, 4, 4, "credit ring, left"},  {452, 4, 4, "credit ring, right"},
        {550, 130, 0, "last key's right outline"}, {551, 130, 0, "beside the keyboard"},
        {100, 49, 0, "above the keyboard"}, {300, 151, 0, "below the keyboard"},
    };
    for (const Probe& p : probes) EXPECT_EQ(r.pixel(s, p.x, p.y), p.color) << p.what << " at " << p.x << "," << p.y;
    // Ten boxes, 48 pixels apart, which is six text columns of 8 pixels and so matches the labels.
    // The first spans x 90 to 120 and y 13 to 40; the probes at i - 11 and y 41 lie one pixel
    // outside.
    for (int i = 100; i <= 532; i += 48) {
        SCOPED_TRACE("label box " + std::to_string(i));
        EXPECT_EQ(r.pixel(s, i - 10, 25), 3);
        EXPECT_EQ(r.pixel(s, i + 20, 25), 3);
        EXPECT_EQ(r.pixel(s, i + 5, 13), 3);
        EXPECT_EQ(r.pixel(s, i + 5, 40), 3);
        EXPECT_EQ(r.pixel(s, i - 11, 25), 0);
        EXPECT_EQ(r.pixel(s, i + 5, 41), 0);
    }
    // Nine white keys, 50 pixels wide, with shared outlines: the right edge of the key at 100 is
    // the left edge of the one at 150. Probes at y 121 and 130 are below the black keys, which end
    // at 110.
    for (int k = 100; k <= 500; k += 50) {
        SCOPED_TRACE("white key " + std::to_string(k));
        EXPECT_EQ(r.pixel(s, k + 25, 130), 15);
        EXPECT_EQ(r.pixel(s, k + 1, 51 + 70), 15);
        EXPECT_EQ(r.pixel(s, k, 130), 0) << "left outline";
        EXPECT_EQ(r.pixel(s, k + 25, 50), 0) << "top outline";
        EXPECT_EQ(r.pixel(s, k + 25, 150), 0) << "bottom outline";
    }
    // Each black key is 21 pixels wide and straddles the line between two white keys: 140 to 160
    // lies across x 150. The gaps at 240 and 440 are the places between e and f and between b and
    // c'.
    const int blackKeys[] = {140, 190, 290, 340, 390, 490};
    for (int x : blackKeys) {
        SCOPED_TRACE("black key " + std::to_string(x));
        EXPECT_EQ(r.pixel(s, x, 80), 0);
        EXPECT_EQ(r.pixel(s, x + 20, 110), 0);
        EXPECT_EQ(r.pixel(s, x - 1, 80), 15);
        EXPECT_EQ(r.pixel(s, x + 21, 80), 15);
        EXPECT_EQ(r.pixel(s, x + 5, 111), 15);
    }
    EXPECT_EQ(r.pixel(s, 245, 80), 15) << "no black key between e and f";
    EXPECT_EQ(r.pixel(s, 445, 80), 15) << "no black key between b and c'";
}

TEST(KeypianoScreen, AKeysAnimationShowsItsShadowAndLeavesTheKeyboardAsItWas) {
    TempDir dir;
    // The note lasts 0.5 s and the animation about 0.33 s, so 0.66 s after the key press falls
    // near the middle of the animation. The following pause of 1 s lets it finish before the next
    // key.
    std::vector<std::string> steps = {"sleep 0.2", "snap before", "type 2", "sleep 0.66", "snap down", "sleep 1"};
    for (int key = 1; key <= 9; ++key) {
        steps.push_back("type " + std::to_string(key));
        steps.push_back("sleep 1");
        steps.push_back("snap after" + std::to_string(key));
    }
    steps.insert(steps.end(), {"type 0", "wait poslušati", "line n"});
    ProgramRun r = play(dir, steps);
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // Key 2 (centre 175) half way through: its shadow along the inner left and lower edges.
    EXPECT_EQ(r.pixel("down", 151, 130), 0) << "shadow on the left";
    EXPECT_EQ(r.pixel("down", 175, 149), 0) << "shadow along the bottom";
    EXPECT_EQ(r.pixel("before", 151, 130), 15);
    EXPECT_EQ(r.pixel("before", 175, 149), 15);
    // Whole screens are compared, so a stray pixel left anywhere by one of the nine animations
    // fails the test, not just one inside the pressed key.
    const std::vector<uint8_t>& before = r.snap("before").pixels;
    for (int key = 1; key <= 9; ++key)
        EXPECT_TRUE(r.snap("after" + std::to_string(key)).pixels == before) << "keyboard changed by key " << key;
}

// ---------------------------------------------------------------- Playing and the replay

TEST(KeypianoPlaying, DigitKeysPlayTheirNotesAndNEndsWithoutReplay) {
    TempDir dir;
    ProgramRun r = play(dir, {"type 123456789", "type 0", "wait poslušati", "line n"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // Nine tones and no more: the 0 sounds nothing, and the answer n skips the replay that would
    // have doubled the list.
    expectHz(toneHz(r), hzOfKeys("123456789"));
    for (const ToneRecord& t : r.tones()) EXPECT_NEAR(t.seconds, kNoteSeconds, 1e-9);
    EXPECT_EQ(r.text(23, 1, 43), kReplayQuestion);
    EXPECT_EQ(r.text(23, 44, 1), "n");
    EXPECT_NE(r.pixel(229, 152), 15) << "no letter strip";
    EXPECT_FALSE(r.screenHas("snimiti")) << "no save question after n";
    EXPECT_TRUE(r.events("open").empty());
}

TEST(KeypianoPlaying, KeysTypedWhileANoteSoundsPlayAfterwardsInOrder) {
    TempDir dir;
    // 3, 5, 1 and 0 arrive while key 9 is still sounding, so they have to wait in the keyboard
    // buffer. The expected list holds 9351 twice, once played and once replayed.
    ProgramRun r = play(dir, {"type 9", "sleep 0.1", "type 351", "type 0", "wait poslušati", "line d", "wait snimiti",
                              "line n"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    expectHz(toneHz(r), hzOfKeys("93519351"));
    // Covers the gaps between the four notes played by hand. Each must be at least 0.5 + 0.333 s;
    // the small tolerance absorbs rounding in the sums.
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_GE(r.tones()[i].t - r.tones()[i - 1].t, kNoteSeconds + kAnimationSeconds - 1e-6)
            << "note " << i + 1 << " waits for the note and animation before it";
    // Keys 9, 3, 5, 1 give D, E, G, C from column 30 on. The space at the end proves that no fifth
    // letter was drawn.
    EXPECT_EQ(r.text(21, 30, 5), "DEGC ");
}

TEST(KeypianoReplay, ReplaysWithTheLettersCForKeys1And8AndDFor2And9) {
    TempDir dir;
    ProgramRun r = play(dir, {"type 18290", "wait poslušati", "line d", "wait snimiti", "snap ask", "line n"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    expectHz(toneHz(r), hzOfKeys("18291829"));
    EXPECT_EQ(r.text("ask", 21, 30, 5), "CCDD ");
    EXPECT_EQ(r.row("ask", 23), "         Želite li snimiti muziku - D/N ?") << "the replay question is gone";
    EXPECT_EQ(r.pixel("ask", 229, 152), 15) << "strip frame";
    EXPECT_EQ(r.pixel("ask", 392, 170), 15) << "strip frame";
    EXPECT_EQ(r.pixel("ask", 300, 152), 15) << "strip frame";
    EXPECT_TRUE(r.events("open").empty()) << "n saves nothing";
}

TEST(KeypianoReplay, ALetterRecordsAnEndMarkerWhereTheReplayStops) {
    TempDir dir;
    // The letter a is stored as 0 but playing goes on, so 3 and 4 are still heard and recorded.
    // The replay reads that 0 as the end and repeats just 1 and 2.
    ProgramRun r = play(dir, {"type 12a34", "key f1", "type 0", "wait poslušati", "line d", "wait snimiti", "snap ask",
                              "line d", "wait Otipkajte", "line stop"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    expectHz(toneHz(r), hzOfKeys("123412"));
    EXPECT_EQ(r.text("ask", 21, 30, 3), "CD ");
    // The save writes the whole buffer, including 3 and 4 behind the marker. The zeros listed for
    // F1 and the final 0 look the same as the fill after them.
    expectTuneFile(dir, "stop.muz", recording({1, 2, 0, 3, 4, 0, 0}));
    EXPECT_EQ(r.text(21, 30, 20), "*  S N I M A  S E  *");
}

TEST(KeypianoReplay, ZeroAsTheFirstKeyGivesAnEmptyReplayThenTheSaveQuestion) {
    TempDir dir;
    ProgramRun r = play(dir, {"type 0", "wait poslušati", "line d", "wait snimiti", "snap ask", "line n"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_TRUE(r.tones().empty());
    EXPECT_EQ(r.row("ask", 21), "");
    EXPECT_EQ(r.pixel("ask", 229, 152), 15) << "the strip frame is drawn all the same";
}

TEST(KeypianoReplay, TwentyFiveNotesShowNotesSixToTwentyFiveAndSaveByteByByte) {
    TempDir dir;
    // 25 notes, five more than the letter strip has room for. The strip is 20 letters wide,
    // columns 30 to 49, so the first five notes have scrolled out at the end.
    const std::string keys = "9876543211234567899876543";
    ProgramRun r = play(dir, {"type " + keys + "0", "wait poslušati", "line d", "wait snimiti", "snap ask", "line d",
                              "wait Otipkajte", "line tune25"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // 25 tones while playing and 25 in the replay: the strip's width limits what is shown, not
    // what is played.
    EXPECT_EQ(r.tones().size(), 50u);
    // Notes 6 to 25: 4 3 2 1 1 2 ... 9 9 8 7 6 5 4 3
    EXPECT_EQ(r.text("ask", 21, 30, 21), "FEDCCDEFGABCDDCBAGFE ");
    std::string data(kTuneLength, '\0');
    for (std::size_t i = 0; i < keys.size(); ++i) data[i] = static_cast<char>(keys[i] - '0');
    expectTuneFile(dir, "tune25.muz", data);
}

TEST(KeypianoReplay, TheFourHundredNinetyNinthKeyPressEndsTheRecording) {
    TempDir dir;
    // Key 1, then 497 presses that record end markers, then key 2: the recording is full.
    ProgramRun r = play(dir, {"type 1" + std::string(497, 'x') + "2", "wait poslušati", "line d", "wait snimiti",
                              "line d", "wait Otipkajte", "line full"});
    // 1 + 497 + 1 makes 499 presses, stored at 0 to 498. No 0 is typed, so reaching the replay
    // question shows that the full recording ended by itself.
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // The third tone is the entire replay: byte 1 is already an end marker, so the 2 stored at 498
    // is saved but not heard again.
    expectHz(toneHz(r), hzOfKeys("121"));
    std::string data(kTuneLength, '\0');
    data[0] = 1;
    data[498] = 2;
    expectTuneFile(dir, "full.muz", data);
}

TEST(KeypianoReplayQuestion, OnlyLowerCaseDOrNIsAcceptedOtherAnswersAreReadAgain) {
    TempDir dir;
    // Capitals, a trailing space and another letter are refused in turn. The pause gives the
    // program time to handle them before the snapshot, and the d afterwards is accepted.
    ProgramRun r = play(dir, {"type 30", "wait poslušati", "line D", "line N", "line d ", "line x", "sleep 1",
                              "snap again", "line d", "wait snimiti", "line n"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row("again", 23), kReplayQuestion) << "the refused answers are taken away";
    EXPECT_NE(r.pixel("again", 229, 152), 15) << "no replay yet";
    // Key 3 once by hand and once from the replay; an extra tone would mean that one of the
    // refused answers had started a replay.
    expectHz(toneHz(r), hzOfKeys("33"));
}

// ---------------------------------------------------------------- Tune files

TEST(KeypianoTuneFiles, AnEightCharacterNameIsSavedANineCharacterOneAskedAgain) {
    TempDir dir;
    // Three names in a row: nine characters, then 100, more than fit on a row of 80 columns, then
    // eight, the longest accepted here.
    ProgramRun r = play(dir, {"type 50", "wait poslušati", "line d", "wait snimiti", "line d", "wait Otipkajte",
                              "line abcdefghi", "sleep 0.5", "snap again", "line " + std::string(100, 'x'),
                              "sleep 0.5", "snap long", "line abcdefgh"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row("again", 23), "         Otipkajte naziv muzike ?") << "asked again on a cleared row";
    EXPECT_EQ(r.row("long", 23), "         Otipkajte naziv muzike ?") << "a long refused name is cleared whole";
    expectTuneFile(dir, "abcdefgh.muz", recording({5}));
    // The refused names must leave no file behind, not even an empty or shortened one.
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"abcdefgh.muz"});
}

TEST(KeypianoTuneFiles, NamesAreTakenAsTypedWithMuzAppended) {
    struct Case {
        std::string typed, file;
    };
    // An empty name is accepted and leaves just the ending. "abcd.muz" is exactly eight
    // characters, so it passes the length limit and gets a second ending.
    const Case cases[] = {
        {"", ".muz"},
        {"a:tune", "tune.muz"},  // drive A is the current folder here
        {"abcd.muz", "abcd.muz.muz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.typed + "\"");
        // A fresh folder for each case, so the count of one file below cannot include the file of
        // an earlier name.
        TempDir dir;
        ProgramRun r = play(dir, {"type 70", "wait poslušati", "line d", "wait snimiti", "line d", "wait Otipkajte",
                                  "line " + c.typed});
        ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
        expectTuneFile(dir, c.file, recording({7}));
        EXPECT_EQ(filesIn(dir).size(), 1u);
    }
}

TEST(KeypianoTuneFiles, ALoadedTuneIsReplayedAtOnceAndSavedAgainUnchanged) {
    TempDir dir;
    // Bytes 10 to 255 among the notes play nothing; after the end marker anything may stand.
    std::string data(kTuneLength, '\0');
    // These fill bytes 0 to 5, and byte 6 keeps its zero as the end marker. From byte 7 on the
    // value is the index modulo 256, so a replay running past the marker would sound key 7 at
    // once.
    const int notes[] = {1, 10, 2, 255, 128, 3};
    for (int i = 0; i < 6; ++i) data[i] = static_cast<char>(notes[i]);
    for (int i = 7; i < kTuneLength; ++i) data[i] = static_cast<char>(i % 256);
    // The name has ten characters, so the limit of eight that applies when saving does not apply
    // when loading.
    dir.write("pjesmica12.muz", tuneFile(data));
    ProgramRun r = load(dir, "pjesmica12", {"sleep 0.2", "snap loaded", "wait snimiti", "snap ask", "line d",
                                      "wait Otipkajte", "line copy"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    // Three tones in all: a loaded tune goes straight to the replay, with no playing by hand
    // before it and no replay question.
    expectHz(toneHz(r), hzOfKeys("123"));
    EXPECT_EQ(r.text("loaded", 21, 30, 27), std::string(27, ' ')) << "the loading message is gone";
    EXPECT_EQ(r.text("loaded", 21, 57, 11), "pjesmica12 ") << "the tune's name stays during the replay";
    EXPECT_EQ(r.row("loaded", 23), "");
    EXPECT_EQ(r.row("ask", 21), "                             CDE") << "the name is gone after the replay";
    EXPECT_FALSE(r.screenHas("poslušati"));
    expectTuneFile(dir, "copy.muz", data);
    EXPECT_EQ(dir.read("pjesmica12.muz"), tuneFile(data)) << "the loaded file is left as it was";
}

TEST(KeypianoTuneFiles, ALengthAboveFiveHundredLoadsTheFirstFiveHundredBytes) {
    TempDir dir;
    // The replay ends at position 499 however the byte there reads.
    std::string data(600, '\x0A');
    // The data holds no zero byte, so no marker can end this replay. Byte 498 is the last one
    // played; the 2 at 499 stays silent, and a 3 from 500 on would betray reading too far.
    data[498] = 1;
    data[499] = 2;
    std::fill(data.begin() + 500, data.end(), '\x03');
    dir.write("long.muz", tuneFile(data, 600));
    ProgramRun r = load(dir, "long", {"wait snimiti", "line d", "wait Otipkajte", "line copy"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    expectHz(toneHz(r), hzOfKeys("1"));
    // The copy carries length 500 in its header, not the 600 of the file that was loaded, and byte
    // 499 is kept although it was not played.
    expectTuneFile(dir, "copy.muz", data.substr(0, kTuneLength));
}

TEST(KeypianoTuneFiles, AFileWithFewerDataBytesLeavesZerosAfterThem) {
    TempDir dir;
    // The header still promises 500 bytes while three follow. The missing ones must read as zeros,
    // and the first of them, at index 3, also ends the replay.
    dir.write("short.muz", tuneFile(std::string("\x01\x02\x03", 3)));
    ProgramRun r = load(dir, "short", {"wait snimiti", "line d", "wait Otipkajte", "line copy"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    expectHz(toneHz(r), hzOfKeys("123"));
    expectTuneFile(dir, "copy.muz", recording({1, 2, 3}));
}

TEST(KeypianoTuneFiles, AFileThatIsNoTuneEndsWithTheRunTimesMessageAndChangesNothing) {
    struct Case {
        const char* what;
        std::string bytes;  // empty: no file
        const char* message;
    };
    std::string unsigned_ = tuneFile(recording({1, 2, 3}));
    // A complete tune file except for its first byte, so the signature alone is the reason for the
    // refusal.
    unsigned_[0] = '\xFE';
    const Case cases[] = {
        {"header cut short", std::string("\xFD\x00\x10\x40", 4), "not a memory image"},
        {"no signature", unsigned_, "not a memory image"},
        {"missing file", "", "File not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // An unrelated tune in the same folder, so the comparison of file names also notices if a
        // failed load removes or adds something.
        dir.write("other.muz", tuneFile(recording({4})));
        if (!c.bytes.empty()) dir.write("bad.muz", c.bytes);
        const std::set<std::string> before = filesIn(dir);
        // No further steps are given, because the run is expected to stop with an error right
        // after the name. The message must contain both the reason and the file name with .muz
        // appended.
        ProgramRun r = load(dir, "bad", {});
        EXPECT_EQ(r.how(), RunOutcome::error);
        EXPECT_NE(r.message().find(c.message), std::string::npos) << r.message();
        EXPECT_NE(r.message().find("bad.muz"), std::string::npos) << r.message();
        EXPECT_TRUE(r.tones().empty());
        EXPECT_EQ(filesIn(dir), before);
        // For the missing file there is nothing to read back; the unchanged set of names already
        // shows that the failed load did not create it.
        if (!c.bytes.empty()) {
            EXPECT_EQ(dir.read("bad.muz"), c.bytes);
        }
    }
}

}  // namespace
