// toneplayer end to end: the DIR listing and the name prompt, the playing screen, the pair count
// and values, the two bars and their clearing rule, the marker and the credit text, the tones at
// their rounded frequencies, the end marker, the closing texts and the key wait, and the run-time
// errors of a broken tone file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

// Runs the tone player as a whole on a headless console and checks what it leaves on screen, in
// its tones, in its event log and in its folder. play() turns a list of steps into a script, runs
// the program in a temporary folder and hands back the finished run to be questioned. A snapshot
// step names its picture, and an assertion has to ask for that same name; calls without a name
// look at the screen as the run left it. Text is addressed by row and column from 1, pixels by x
// and y from 0.
void toneplayer(Console& con);

namespace {

// Tone lengths in the data files are timer ticks, so 9 ticks should last 9 / 18.2 = 0.495 s.
constexpr double kTicksPerSecond = 18.2;
constexpr int kRed = 4, kBrown = 6, kBlue = 1, kGreen = 2, kBlack = 0;
const std::string kCredit = "Zbirka Suite za računala (c) 2026";
// Eight blanks, 30 characters of text and 11 blanks make 49 characters. Printed from column 19
// they cover columns 19 to 67, so the credit's first letter in column 18 is left standing before
// them.
const std::string kClosing = "        ZA KRAJ PRITISNITE NEKI TASTER           ";

HeadlessOptions in(const TempDir& dir) {
    HeadlessOptions options;
    options.cwd = dir.path();
    return options;
}

// Plays `name` from `dir`: waits for the prompt, types the name, then the further steps.
ProgramRun play(const TempDir& dir, const std::string& name, std::vector<std::string> steps = {"sleep 1", "key space"}) {
    // The snapshot "first" comes before the name is typed, so it holds the listing and the
    // unanswered prompt. Later steps run only once the name and Enter have gone in.
    std::string text = "wait NAZIV DATOTEKE\nsnap first\nline " + name + "\n";
    for (const std::string& s : steps) text += s + "\n";
    return ProgramRun(toneplayer, text, in(dir));
}

// The greatest x in pixel row y that has `color`, or -1.
int lastX(const ProgramRun& r, const std::string& snap, int y, int color) {
    int last = -1;
    for (int x = 0; x < 640; ++x)
        if (r.pixel(snap, x, y) == color) last = x;
    return last;
}

std::map<std::string, std::string> filesOf(const TempDir& dir) {
    // Keyed by file name, so the order in which the folder is walked does not matter. Comparing a
    // map from before the run with one from after it shows a file that was added, removed or
    // rewritten.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files[entry.path().filename().string()] = dir.read(entry.path().filename().string());
    return files;
}

// ---------------------------------------------------------------- The first screen

TEST(ToneplayerListing, RunsDirMusicAndListsOnlyTheNamesItMatchesBeforeThePrompt) {
    TempDir dir;
    for (const char* name : {"music1.txt", "music2.txt", "musicx.txt", "music12", "music12.txt", "other.txt"})
        dir.write(name, "0,0\r\n");
    ProgramRun r = play(dir, "music1.txt");

    ASSERT_EQ(r.events("shell").size(), 1u);
    EXPECT_NE(r.events("shell")[0].find("\"cmd\":\"dir music?\""), std::string::npos) << r.events("shell")[0];
    EXPECT_EQ(r.row("first", 1), kCredit);
    EXPECT_EQ(r.row("first", 2), std::string(25, '-'));
    EXPECT_EQ(r.row("first", 3), "");

    std::vector<std::string> listed;
    int promptRow = 0;
    for (int row = 4; row <= 25; ++row) {
        std::string line = r.row("first", row);
        // The 12 characters kept are the listing's name column of eight, a blank and three of
        // extension. OTHER is collected too, so an entry that should not match turns up in the
        // comparison instead of being passed over.
        if (line.rfind("MUSIC", 0) == 0 || line.rfind("OTHER", 0) == 0) listed.push_back(line.substr(0, 12));
        if (line.rfind("NAZIV DATOTEKE: ", 0) == 0) promptRow = row;
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"MUSIC1   TXT", "MUSIC2   TXT", "MUSICX   TXT"}))
        << "music plus at most one character, any extension";
    // A missing prompt has to end the test here, because the checks below count rows back from
    // promptRow.
    ASSERT_GT(promptRow, 0) << "the name prompt follows the listing";
    EXPECT_NE(r.row("first", promptRow - 2).find("bytes free"), std::string::npos) << "an empty line after the listing";
    EXPECT_EQ(r.row("first", promptRow - 1), "");
    EXPECT_EQ(r.how(), RunOutcome::ended);
}

TEST(ToneplayerListing, AnEmptyFolderShowsDirsOwnMessageAndThePromptStillFollows) {
    TempDir dir;
    ProgramRun r = play(dir, "nema.txt");
    int notFound = 0;
    for (int row = 4; row <= 25; ++row)
        if (r.row("first", row) == "File not found") notFound = row;
    ASSERT_GT(notFound, 0) << "DIR's own message";
    EXPECT_EQ(r.row("first", notFound + 1), "");
    EXPECT_EQ(r.row("first", notFound + 2), "NAZIV DATOTEKE: ?");

    // Any name may be typed; one that does not exist ends with the run time's message over the
    // drawn playing screen, and nothing is written.
    EXPECT_EQ(r.how(), RunOutcome::error);
    EXPECT_EQ(r.message(), "File not found: nema.txt");
    EXPECT_EQ(r.text(10, 60, 15), "NAZIV DATOTEKE:");
    EXPECT_EQ(r.text(12, 61, 8), "nema.txt");
    EXPECT_TRUE(r.tones().empty());
    EXPECT_TRUE(filesOf(dir).empty());
}

// ---------------------------------------------------------------- The playing screen

TEST(ToneplayerScreen, DrawsLabelsTitleFramesScaleFaceAndTheNameInItsBox) {
    TempDir dir;
    dir.write("music1.txt", "440,9\r\n0,0\r\n");
    ProgramRun r = play(dir, "music1.txt", {"wait PODATAK: 1", "snap playing", "sleep 1", "key space"});
    const std::string s = "playing";
    EXPECT_EQ(r.text(s, 1, 1, 14), "      PODATAK:");
    EXPECT_EQ(r.text(s, 1, 33, 12), "FREKVENCIJA:");
    EXPECT_EQ(r.text(s, 1, 64, 9), "TRAJANJE:");
    EXPECT_EQ(r.text(s, 5, 17, 47), " SLUŠANJE MUZIKE POMOĆU SEKVENCIJALNE DATOTEKE ");
    EXPECT_EQ(r.text(s, 10, 7, 11), "FREKVENCIJA");
    EXPECT_EQ(r.text(s, 13, 7, 13), "TRAJANJE TONA");
    EXPECT_EQ(r.text(s, 10, 60, 15), "NAZIV DATOTEKE:");
    EXPECT_EQ(r.text(s, 12, 61, 10), "music1.txt");
    EXPECT_EQ(r.text(s, 15, 67, 1), "-") << "the mouth";

    struct Pixel {
        int x, y, color;
        const char* what;
    };
    // The bottom frames lie one inside the other, 3 pixels apart: the first has its top at y 130,
    // the second at 133, the seventh at 130 + 18 = 148. Black at 151 shows that no eighth follows.
    const Pixel pixels[] = {
        {465, 80, kBlue, "name box, left side"}, {592, 67, kBlue, "name box, top right corner"},
        {300, 15, kBlue, "inner title frame"}, {300, 13, kBlue, "outer title frame"}, {300, 14, kBlack, "between the frames"},
        {300, 130, kBlue, "first bottom frame"}, {300, 148, kBlue, "seventh bottom frame (i = 18)"},
        {300, 151, kBlack, "inside the seventh bottom frame"}, {300, 133, kBlue, "second bottom frame"},
        {0, 100, kBlue, "outer frame, left"}, {639, 199, kBlue, "outer frame, bottom right"},
        {300, 10, kBlue, "outer frame, top"},
        {50, 120, kGreen, "scale line"}, {460, 120, kGreen, "scale line's end"}, {461, 120, kBlack, "past the scale"},
        {460, 117, kGreen, "last tick"}, {55, 118, kBlack, "between ticks"},
        {510, 114, kGreen, "face, left"}, {550, 114, kGreen, "face, right"}, {530, 114, kBlack, "inside the face"},
    };
    for (const Pixel& p : pixels) EXPECT_EQ(r.pixel(s, p.x, p.y), p.color) << p.what << " at (" << p.x << ", " << p.y << ")";
    int ticks = 0;
    // Row 117 is above the scale line at y 120, so only the ticks are counted, and stopping at x
    // 479 keeps the face, which starts at 510, out of the sum.
    for (int x = 40; x < 480; ++x) ticks += r.pixel(s, x, 117) == kGreen;
    EXPECT_EQ(ticks, 42) << "a tick every 10 pixels from 50 to 460";
}

// ---------------------------------------------------------------- Playing

TEST(ToneplayerPlaying, ThreeTonesAndTheEndMarkerCountFourPairsAndWaitForAKey) {
    TempDir dir;
    dir.write("music1.txt", "440.5,9\r\n261.5,4.5\r\n300.4,18.2\r\n0,0\r\n");
    ProgramRun r = play(dir, "music1.txt", {"wait ZA KRAJ", "sleep 5", "snap waiting", "type x"});

    struct Heard {
        double hz, ticks;
    };
    // The file's 440.5 must sound as 440 and 261.5 as 262, so rounding every half up fails the
    // first and rounding every half down fails the second. Lengths are not rounded: 4.5 ticks last
    // about 0.247 s.
    const Heard heard[] = {{440, 9}, {262, 4.5}, {300, 18.2}};  // halves round to the even neighbour
    ASSERT_EQ(r.tones().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.tones()[i].hz, heard[i].hz) << "tone " << i + 1;
        EXPECT_NEAR(r.tones()[i].seconds, heard[i].ticks / kTicksPerSecond, 1e-6) << "tone " << i + 1;
    }
    EXPECT_EQ(r.text("waiting", 1, 15, 3), " 4 ") << "the end marker is counted";
    // The last frequency, " 300.4 ", filled columns 45 to 51. Blanking 45 to 48 and printing " 0 "
    // there leaves ".4 " from column 49 on. The duration is not blanked first, so " 0 " over "
    // 18.2 " gives " 0 .2".
    EXPECT_EQ(r.text("waiting", 1, 45, 7), " 0  .4 ") << "4 columns cleared, then the frequency";
    EXPECT_EQ(r.text("waiting", 1, 73, 5), " 0 .2") << "the duration printed over the last one";
    EXPECT_EQ(r.text("waiting", 21, 18, 50), "Z" + kClosing);
    EXPECT_EQ(r.row("waiting", 20), "") << "the marker is wiped";
    EXPECT_EQ(r.how(), RunOutcome::ended);
    EXPECT_GE(r.result().seconds, r.tones()[2].t + 5) << "the program waits for the key";
    ASSERT_EQ(r.events("close").size(), 1u);
}

TEST(ToneplayerPlaying, BarsShowATonOnlyWhenItIsNotHigherOrLongerThanTheOneBefore) {
    TempDir dir;
    // The frequencies fall while the durations stay equal, so from the second pair on both bars
    // are due: 220 is below 440, and 9 is not longer than 9. The first pair is compared with 0 and
    // loses both bars.
    dir.write("music1.txt", "440,9\r\n220,9\r\n200,9\r\n0,0\r\n");
    ProgramRun r = play(dir, "music1.txt",
                        {"wait PODATAK: 1", "snap one", "wait PODATAK: 2", "snap two", "wait PODATAK: 3", "snap three",
                         "sleep 1", "key space"});
    EXPECT_EQ(lastX(r, "one", 85, kRed), -1) << "440 above the starting 0 clears its own bar";
    EXPECT_EQ(lastX(r, "one", 110, kBrown), -1) << "9 above the starting 0 clears its own bar";

    EXPECT_EQ(r.pixel("two", 50, 80), kRed);
    EXPECT_EQ(lastX(r, "two", 85, kRed), 87) << "220 / 6 + 50";
    EXPECT_EQ(r.pixel("two", 60, 79), kBlack);
    EXPECT_EQ(r.pixel("two", 60, 91), kBlack);
    EXPECT_EQ(lastX(r, "two", 110, kBrown), 140) << "10 * 9 + 50";
    EXPECT_EQ(r.pixel("two", 50, 105), kBrown);
    EXPECT_EQ(r.pixel("two", 50, 115), kBrown);

    // 200 / 6 + 50 rounds to 83, short of the 87 reached by the pair before. No clearing happens
    // between them, so the red still ends at 87.
    EXPECT_EQ(lastX(r, "three", 85, kRed), 87) << "the bar to 83 leaves the longer one's end standing";
    EXPECT_EQ(r.pixel("three", 83, 85), kRed);
    EXPECT_EQ(lastX(r, "three", 110, kBrown), 140);
    EXPECT_EQ(r.tones().size(), 3u);
}

TEST(ToneplayerPlaying, AZeroFrequencyWithADurationIsARestNotTheEnd) {
    TempDir dir;
    dir.write("music1.txt", "0,5\r\n0,0\r\n");
    ProgramRun r = play(dir, "music1.txt");
    ASSERT_EQ(r.tones().size(), 1u);
    EXPECT_EQ(r.tones()[0].hz, 0);
    EXPECT_NEAR(r.tones()[0].seconds, 5 / kTicksPerSecond, 1e-6);
    EXPECT_EQ(r.text(1, 15, 3), " 2 ");
    EXPECT_EQ(r.how(), RunOutcome::ended);
}

TEST(ToneplayerPlaying, CommasBlanksLineEndsSignsAndDecimalPointsReadTheSame) {
    TempDir dir;
    // The numbers pair up across line ends: 440 with 9, 220 with 9, +330.5 with .5E1, which is 5
    // ticks. 330.5 rounds to the even 330. Then 0 and -0 close the tune, and the pair 1,1 behind
    // them must stay silent.
    dir.write("music1.txt", "440, 9 220\r\n  9,+330.5\n\n .5E1\t\r\n0,-0\r\n1,1\r\n");
    ProgramRun r = play(dir, "music1.txt");
    ASSERT_EQ(r.tones().size(), 3u) << "nothing after the end marker is read";
    EXPECT_EQ(r.tones()[0].hz, 440);
    EXPECT_EQ(r.tones()[1].hz, 220);
    EXPECT_EQ(r.tones()[2].hz, 330);
    EXPECT_NEAR(r.tones()[2].seconds, 5 / kTicksPerSecond, 1e-6);
    EXPECT_EQ(r.text(1, 15, 3), " 4 ");
    EXPECT_EQ(r.how(), RunOutcome::ended);
}

TEST(ToneplayerPlaying, TheMarkerAndTheCreditTextStartAgainAfterThe47thPair) {
    TempDir dir;
    std::string tune;
    for (int i = 0; i < 48; ++i) tune += "100,1\r\n";
    dir.write("music1.txt", tune + "0,0\r\n");
    ProgramRun r = play(dir, "music1.txt",
                        {"wait PODATAK: 1 ", "snap p1", "wait PODATAK: 2 ", "snap p2", "wait PODATAK: 47", "snap p47",
                         "wait PODATAK: 48", "snap p48", "sleep 1", "key space"});
    // The marker starts in column 65 and moves one column left with each pair: column 64 at pair
    // 2, and 65 - 46 = 19 at pair 47. The credit text meanwhile grows by one letter a pair from
    // column 18.
    EXPECT_EQ(r.text("p1", 20, 64, 3), " « ");
    EXPECT_EQ(r.row("p1", 21), std::string(17, ' ') + "Z");
    EXPECT_EQ(r.text("p2", 20, 63, 4), " «  ") << "its own blanks wipe its last place";
    EXPECT_EQ(r.row("p2", 21), std::string(17, ' ') + "Zb");

    EXPECT_EQ(r.text("p47", 20, 18, 3), " « ");
    EXPECT_EQ(r.text("p47", 21, 18, 47), kCredit + std::string(14, ' ')) << "the credit line padded to 47";

    EXPECT_EQ(r.text("p48", 21, 18, 2), "Zb") << "column 19 keeps the second character";
    EXPECT_EQ(r.text("p48", 21, 20, 47), std::string(47, ' '));
    // The 50 blanks cover columns 15 to 64, which proves that the old marker in column 19 is gone
    // and that the new one stands in column 65.
    EXPECT_EQ(r.text("p48", 20, 15, 51), std::string(50, ' ') + "«");
    EXPECT_EQ(r.text("p48", 20, 64, 3), " « ");
    EXPECT_EQ(r.tones().size(), 48u);
}

TEST(ToneplayerPlaying, AShorterValueLeavesTheLongerOnesLastCharactersStanding) {
    TempDir dir;
    dir.write("music1.txt", "12345,18.5\r\n5,9\r\n0,0\r\n");
    ProgramRun r = play(dir, "music1.txt", {"wait PODATAK: 2", "snap two", "sleep 1", "key space"});
    EXPECT_EQ(r.text("two", 1, 73, 6), " 9 .5 ");
    // " 12345 " filled columns 45 to 51. With 45 to 48 blanked and " 5 " printed, the old 4 and 5
    // remain in columns 49 and 50.
    EXPECT_EQ(r.text("two", 1, 45, 7), " 5  45 ") << "only 4 columns are cleared before the frequency";
}

// ---------------------------------------------------------------- Broken tone files

struct BrokenCase {
    const char* name;
    const char* file;  // nullptr: no file
    const char* message;
    // Counts the pairs read whole and accepted before the failure; the pair that fails makes no
    // sound.
    std::size_t tonesSounded;
};

// Lets the test framework print a failing case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const BrokenCase& c) { return out << c.name; }

class ToneplayerBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(ToneplayerBroken, EndsWithTheRunTimesMessageAfterEveryCompletePairHasSounded) {
    const BrokenCase& c = GetParam();
    TempDir dir;
    if (c.file) dir.write("music1.txt", c.file);
    // Taken after the tone file is written, so the file itself belongs to the expected state.
    const auto before = filesOf(dir);
    ProgramRun r = play(dir, "music1.txt");

    EXPECT_EQ(r.how(), RunOutcome::error);
    EXPECT_EQ(r.message(), c.message);
    EXPECT_EQ(r.row(25).substr(0, std::string(c.message).size()), c.message) << "shown on the bottom row";
    EXPECT_EQ(r.tones().size(), c.tonesSounded);
    EXPECT_EQ(r.text(10, 60, 15), "NAZIV DATOTEKE:") << "the playing screen stays drawn";
    EXPECT_EQ(filesOf(dir), before) << "nothing is written";
    EXPECT_TRUE(r.printerLines().empty());
    for (const std::string& open : r.events("open")) EXPECT_NE(open.find("\"as\":\"input\""), std::string::npos) << open;
}

// In halfAPair the lone 220 is read as a frequency and the file ends where its duration should be,
// so one tone has sounded. In numberWithJunk and negativeDuration the frequency 220 is good, yet
// the pair stays silent because of its second number. The names become part of the test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ToneplayerBroken,
    ::testing::Values(
        BrokenCase{"missing", nullptr, "File not found: music1.txt", 0},
        BrokenCase{"noEndMarker", "440,9\r\n220,9\r\n", "Input past end of file", 2},
        BrokenCase{"halfAPair", "440,9\r\n220\r\n", "Input past end of file", 1},
        BrokenCase{"notANumber", "440,9\r\nabc,9\r\n0,0\r\n", "Type mismatch: \"abc\" in music1.txt is not a number", 1},
        BrokenCase{"numberWithJunk", "440,9\r\n220,9x\r\n0,0\r\n", "Type mismatch: \"9x\" in music1.txt is not a number", 1},
        BrokenCase{"negativeDuration", "440,9\r\n220,-9\r\n0,0\r\n", "Illegal function call: tone length -9 ticks", 1},
        BrokenCase{"tooHigh", "440,9\r\n40000,9\r\n0,0\r\n",
                   "Illegal function call: tone frequency 40000 (0 to 32767 Hz)", 1}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

}  // namespace
