// The field editor of every read, end to end: long answers typed at real prompts reach the program
// whole while the field scrolls inside its own row, the editing keys, and the beep of a full field.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

// Feeds scripted keystrokes to line reads on the headless machine and compares what comes out: the
// string the program receives, the cells of the screen and the tones. Two full programs take the
// 200-character answers, while small programs defined here, which leave their answers in globals,
// serve the editing keys, the beep and the scrolling. A test builds its script, runs it through
// ProgramRun, checks how the run ended and then reads the globals, snaps and tones. The random
// test also keeps its own model of the text, insertion point and overwrite mode as the expected
// result.
void meterReport(Console& con);
void scribe(Console& con);

namespace {

// The tests use this both to build a field that is exactly full and as the limit in the random
// test's model, so the two must change together.
constexpr int kLongestLine = 255;
constexpr double kFullFieldBeepHz = 800;

// ---------------------------------------------------------------- Long answers at real prompts

// 200 characters: 60 leading zeros, then 1.5 with zeros and an exponent at the very end, so that
// the number is 15 only when every character arrives.
const std::string kLongNumber = std::string(60, '0') + "1.5" + std::string(133, '0') + "E+01";

// A path of 200 characters through two folders of 92-character names.
const std::string kLongFolderA(92, 'm'), kLongFolderB(92, 'n');
// The parts add up to 3 + 92 + 1 + 92 + 1 + 11 = 200 characters, the length the test insists on.
const std::string kLongPath = "c:\\" + kLongFolderA + "\\" + kLongFolderB + "\\brojevi.txt";

struct LongAnswer {
    const char* name;
    Program program;
    std::vector<std::string> toPrompt;   // steps up to the prompt
    std::string prompt;                  // as the row shows it, the "? " included (UTF-8)
    std::string answer;
    std::vector<std::string> afterEnter; // steps after the answer, ending with a snap "after"
    std::function<void(const ProgramRun&, const TempDir&)> check;
};

void PrintTo(const LongAnswer& c, std::ostream* os) { *os << c.name; }

class FieldEditorLongAnswer : public testing::TestWithParam<LongAnswer> {};

TEST_P(FieldEditorLongAnswer, ReachesTheProgramWholeWhileTheFieldScrollsInItsRow) {
    const LongAnswer& c = GetParam();
    // The halves and the offsets 100 and 200 below rest on this length, so an answer of another
    // length needs those changed too.
    ASSERT_EQ(c.answer.size(), 200u);
    TempDir dir;
    std::filesystem::create_directories(dir / kLongFolderA / kLongFolderB);
    dir.write(kLongFolderA + "/" + kLongFolderB + "/brojevi.txt", "prvi red\r\n");

    std::vector<std::string> steps = c.toPrompt;
    const std::string half = c.answer.substr(0, 100);
    // Two bytes are cut from the prompt to drop its "? ". Both are ASCII, so a letter of several
    // bytes such as č is never split. The short sleeps let the typed keys reach the screen before
    // each snap.
    steps.insert(steps.end(), {"wait " + c.prompt.substr(0, c.prompt.size() - 2), "snap before", "type " + half,
                               "sleep 0.1", "snap half", "type " + c.answer.substr(100), "sleep 0.1",
                               "snap scrolling", "key enter"});
    steps.insert(steps.end(), c.afterEnter.begin(), c.afterEnter.end());
    HeadlessOptions options;
    options.cwd = dir.path();
    std::string text;
    for (const std::string& s : steps) text += s + "\n";
    ProgramRun r(c.program, text, options);
    // The steps stop at a snap while the program may still be waiting for input, so the run need
    // not have ended by itself; only an error is ruled out.
    ASSERT_NE(r.how(), RunOutcome::error) << r.message();

    // The field runs from after the prompt to the row's end; the text ends just before the cursor,
    // which stands in the last column.
    const int width = 80 - static_cast<int>(cp852::fromUtf8(c.prompt).size());
    // A row is compared without its trailing blanks, so the blank after the question mark is left
    // out here.
    EXPECT_EQ(r.row("before", 1), c.prompt.substr(0, c.prompt.size() - 1));
    // The meter prompt fills 32 cells, which leaves a width of 48: 47 characters and the cursor.
    // The row must then show the half from index 100 - 47 = 53 on. The width is counted in CP852,
    // one byte to a cell, because the UTF-8 length would count č twice.
    EXPECT_EQ(r.row("half", 1), c.prompt + half.substr(100 - (width - 1))) << "the field shows the text up to the cursor";
    EXPECT_EQ(r.row("scrolling", 1), c.prompt + c.answer.substr(200 - (width - 1)));
    const ScreenShot& before = r.snap("before");
    const int cellHeight = before.height / static_cast<int>(before.rows.size());
    // Row index 0 is the field's own row and may change, so the comparison starts at index 1.
    for (const char* snap : {"half", "scrolling"}) {
        const ScreenShot& shot = r.snap(snap);
        for (std::size_t row = 1; row < before.rows.size(); ++row)
            EXPECT_EQ(shot.rows[row], before.rows[row]) << snap << ": row " << row + 1 << " changed";
        // The number of pixels in the first text row, one cell high and the full screen wide.
        // Skipping them starts the comparison at the top of the second row, which also catches
        // stray pixels that the text rows would not show.
        const std::size_t below = static_cast<std::size_t>(cellHeight) * before.width;
        EXPECT_TRUE(std::equal(before.pixels.begin() + below, before.pixels.end(), shot.pixels.begin() + below))
            << snap << ": pixels below the field's row changed";
    }
    c.check(r, dir);
}

INSTANTIATE_TEST_SUITE_P(Prompts, FieldEditorLongAnswer, testing::Values(
    LongAnswer{"MeterReportConstantWithSixtyLeadingZeros", meterReport,
               {"line 01.12.26.", "line 07.30", "line 01.01.27.", "line 08.15", "line 12345678"},
               "Trafo I - konstanta brojčanika? ", kLongNumber,
               {"wait Trafo III - broj", "snap after"},
               [](const ProgramRun& r, const TempDir&) {
                   // The blanks on both sides are part of the comparison, so a longer number that
                   // merely contains 15 would fail.
                   EXPECT_EQ(r.text("after", 13, 25, 4), " 15 ") << "the constant shown under its meter";
               }},
    LongAnswer{"ScribeFileNameAsALongPath", scribe, {"type c", "type  "},
               "Unesite put i naziv datoteke (npr c:\\tekst\\brojevi.txt)? ", kLongPath,
               {"line n", "wait prvi red", "snap after"},
               [](const ProgramRun& r, const TempDir&) {
                   // Exactly one open is expected, and the size is asserted first because the next
                   // lines index the list.
                   ASSERT_EQ(r.events("open").size(), 1u);
                   EXPECT_NE(r.events("open")[0].find("brojevi.txt"), std::string::npos) << r.events("open")[0];
                   EXPECT_NE(r.events("open")[0].find("\"as\":\"input\""), std::string::npos);
               }}),
    [](const testing::TestParamInfo<LongAnswer>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- The editing keys

std::string gAnswer;
// Each run overwrites these globals. A run that stops before a read would leave the answer of an
// earlier test in them, so the tests assert that the program ended before comparing.
std::string gSecondAnswer;

// A read in the middle of the screen with text after it on its row and on the rows around it.
void twoReads(Console& con) {
    con.setCursor(4, 1);
    con.print("above");
    con.setCursor(6, 1);
    con.print("below");
    con.setCursor(5, 70);
    con.print("|right");
    con.setCursor(5, 1);
    gAnswer = con.inputLine("Ime");
    // This prompt lands on row 6 over "below": the six cells of "Opet? " cover all five letters,
    // which is why the row is later expected to read "Opet? x".
    gSecondAnswer = con.inputLine("Opet");
}

struct EditCase {
    const char* name;
    std::vector<std::string> keys;  // script steps before Enter
    std::string answer;
    std::size_t beeps = 0;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class FieldEditorKeys : public testing::TestWithParam<EditCase> {};

TEST_P(FieldEditorKeys, EditAtTheInsertionPoint) {
    const EditCase& c = GetParam();
    std::vector<std::string> steps = c.keys;
    // The first Enter ends the edited read; the extra line answers the second read so that the
    // program can end.
    steps.insert(steps.end(), {"key enter", "line x"});
    std::string text;
    for (const std::string& s : steps) text += s + "\n";
    ProgramRun r(twoReads, text);
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(gAnswer, c.answer);
    EXPECT_EQ(gSecondAnswer, "x") << "the next read starts empty, inserting";
    ASSERT_EQ(r.tones().size(), c.beeps);
    for (const ToneRecord& tone : r.tones()) EXPECT_EQ(tone.hz, kFullFieldBeepHz);
    // After Enter the row shows the answer's start; what stood beyond the text stays unless the
    // text reached it.
    const std::string shown = ("Ime? " + c.answer).substr(0, 80);
    // The mark "|right" starts in column 70, so a short row is padded to 69 cells first: "Ime?
    // abXc" has 9 characters and gets 60 blanks. A 255-character answer fills all 80 cells and
    // covers the mark.
    const std::string row = shown.size() < 69 ? shown + std::string(69 - shown.size(), ' ') + "|right" : shown;
    EXPECT_EQ(r.row(5), row);
    EXPECT_EQ(r.row(4), "above");
    EXPECT_EQ(r.row(6), "Opet? x");
}

const std::string kFull(kLongestLine, 'a');

// Everything after "type " and its one blank is typed, so "type  a, b " begins with a typed blank.
// In RightThenTyping, X goes in at 1 and leaves the cursor at 2; two rights move it past c to 4,
// and Y is appended, giving "aXbcY".
INSTANTIATE_TEST_SUITE_P(Keys, FieldEditorKeys, testing::Values(
    EditCase{"TypingOnly", {"type abc"}, "abc"},
    EditCase{"LeftThenTyping", {"type abc", "key left", "type X"}, "abXc"},
    EditCase{"LeftAtTheStartStays", {"type ab", "key home", "key left", "type X"}, "Xab"},
    EditCase{"RightThenTyping", {"type abc", "key home", "key right", "type X", "key right", "key right", "type Y"}, "aXbcY"},
    EditCase{"HomeThenTyping", {"type abc", "key home", "type X"}, "Xabc"},
    EditCase{"EndAfterHome", {"type abc", "key home", "key end", "type X"}, "abcX"},
    EditCase{"DeleteAtTheCursor", {"type abc", "key home", "key del"}, "bc"},
    EditCase{"DeleteAtTheEndDoesNothing", {"type abc", "key del"}, "abc"},
    EditCase{"InsertSwitchesToOverwriting", {"type abcd", "key home", "key ins", "type XY"}, "XYcd"},
    EditCase{"OverwritingPastTheEndAppends", {"type ab", "key left", "key ins", "type XYZ"}, "aXYZ"},
    EditCase{"InsertTwiceInsertsAgain", {"type ab", "key home", "key ins", "key ins", "type X"}, "Xab"},
    EditCase{"EscClearsTheField", {"type abc", "key esc", "type d"}, "d"},
    EditCase{"BackspaceInTheMiddle", {"type abcd", "key left", "key left", "key backspace"}, "acd"},
    EditCase{"BackspaceAtTheStartDoesNothing", {"type ab", "key home", "key backspace"}, "ab"},
    EditCase{"CommasAndBlanksStay", {"type  a, b "}, " a, b "},
    EditCase{"TheLongestLineFitsWithoutABeep", {"type " + kFull}, kFull},
    EditCase{"The256thCharacterBeepsAndIsDropped", {"type " + kFull + "b"}, kFull, 1},
    EditCase{"KeysTypedAheadPastTheEndBeepOnce", {"type " + kFull + "bcdefg"}, kFull, 1},
    EditCase{"InsertingInAFullFieldBeeps", {"type " + kFull, "key home", "type b"}, kFull, 1},
    EditCase{"OverwritingInAFullFieldDoesNot", {"type " + kFull, "key home", "key ins", "type b"}, "b" + kFull.substr(1)},
    EditCase{"RoomMadeByBackspaceTakesAKey", {"type " + kFull, "key backspace", "type b"}, kFull.substr(1) + "b"}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(FieldEditorBeep, SoundsWhenTheKeyThatWouldPassTheLongestLineIsTyped) {
    ProgramRun r(twoReads, script({"type " + kFull, "sleep 2", "type b", "sleep 1", "type c", "key enter", "line x"}));
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(gAnswer, kFull);
    ASSERT_EQ(r.tones().size(), 2u) << "each key typed past the end, a second apart, beeps";
    // The sleeps set the times: b is typed after 2 seconds and c one second later. Tones at 2.0
    // and 3.0 show that the beep comes with the key, not when Enter ends the read.
    EXPECT_NEAR(r.tones()[0].t, 2.0, 0.05);
    EXPECT_NEAR(r.tones()[1].t, 3.0, 0.05);
}

TEST(FieldEditorScrolling, MovingTheCursorBackScrollsTheFieldBack) {
    // The field of "Ime? " at row 5 runs from column 6 to 80: 75 cells.
    std::string text(120, '.');
    // Writes 100, 110 and so on up to 210 at every tenth position. With dots alone, a field
    // scrolled to the wrong place could look the same as the right one.
    for (int i = 0; i < 120; i += 10) text.replace(static_cast<std::size_t>(i), 3, std::to_string(100 + i));
    ProgramRun r(twoReads, script({"type " + text, "sleep 0.1", "snap end", "key home", "sleep 0.1", "snap home",
                                   "key end", "key left", "type X", "sleep 0.1", "snap inserted", "key enter",
                                   "line x"}));
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.row("end", 5), "Ime? " + text.substr(120 - 74)) << "the last 74 characters and the cursor";
    EXPECT_EQ(r.row("home", 5), "Ime? " + text.substr(0, 75)) << "Home shows the start again";
    const std::string edited = text.substr(0, 119) + "X" + text.substr(119);
    // The X makes 121 characters, and the cursor is on the last one, index 120. The 75 cells
    // therefore show indexes 46 to 120, with no empty cell for the cursor as there was after
    // typing at the end.
    EXPECT_EQ(r.row("inserted", 5), "Ime? " + edited.substr(121 - 75)) << "the cursor on the last character, in view";
    EXPECT_EQ(gAnswer, edited);
    EXPECT_EQ(r.row("end", 4), "above");
    EXPECT_EQ(r.row("end", 6), "below");
}

// Random runs of the editing keys: the program gets what the keys make of the text, the field's row
// shows a stretch of it that holds the insertion point, and no other row changes.
std::string gRandomAnswer;
// Nothing is printed to the right of the field here, because the random test expects blanks in the
// cells after the text.
void oneRead(Console& con) {
    con.setCursor(4, 1);
    con.print("above");
    con.setCursor(6, 1);
    con.print("below");
    con.setCursor(5, 1);
    gRandomAnswer = con.inputLine("Ime");
}

TEST(FieldEditorRandomKeys, TextAndRowFollowEveryKey) {
    const std::vector<std::string> keys = {"left", "right", "home", "end", "del", "backspace", "ins", "esc"};
    constexpr int kFieldStart = 6, kWidth = 75;
    // The fixed seed repeats the same key sequences each time, so a run number in a failure
    // message can be followed up.
    std::mt19937 random(20270115);
    for (int run = 0; run < 150; ++run) {
        std::string text, steps;
        std::size_t at = 0;
        bool overwrite = false;
        const int count = 1 + static_cast<int>(random() % 400);
        for (int k = 0; k < count; ++k) {
            // Eight of the sixteen values are editing keys and the rest type letters, so texts
            // grow long enough to scroll and to reach the limit.
            const unsigned pick = random() % 16;
            if (pick < keys.size()) {
                const std::string& key = keys[pick];
                steps += "key " + key + "\n";
                if (key == "left" && at > 0) --at;
                if (key == "right" && at < text.size()) ++at;
                if (key == "home") at = 0;
                if (key == "end") at = text.size();
                if (key == "del" && at < text.size()) text.erase(at, 1);
                if (key == "backspace" && at > 0) text.erase(--at, 1);
                if (key == "ins") overwrite = !overwrite;
                // The overwrite flag is left alone: clearing the field does not switch back to
                // inserting.
                if (key == "esc") text.clear(), at = 0;
            } else {
                const std::string typed(1 + random() % 40, static_cast<char>('a' + random() % 26));
                steps += "type " + typed + "\n";
                for (char c : typed) {
                    // At the end of the text, overwriting falls through to the insert branch and
                    // appends. With "ab", the point at 1 and XY typed, X replaces b and Y is
                    // added. Once 255 characters are held, a key that would add another is dropped
                    // and the point stays.
                    if (overwrite && at < text.size()) text[at++] = c;
                    else if (text.size() < kLongestLine) text.insert(at++, 1, c);
                }
            }
        }
        ProgramRun r(oneRead, steps + "sleep 0.1\nsnap editing\nkey enter\n");
        ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
        ASSERT_EQ(gRandomAnswer, text) << "run " << run;
        // The field shows text[first, first + shown) followed by blanks, and the insertion point is
        // one of its cells.
        const std::string field = r.text("editing", 5, kFieldStart, kWidth);
        bool found = false;
        // Tries every scroll position that keeps the insertion point in view, without prescribing
        // which one the editor picks. For a point at 100, starts 0 to 25 are skipped, since 100 -
        // 25 = 75 is already one cell past the field. As first never exceeds the text's length,
        // substr cannot throw.
        for (std::size_t first = 0; first <= at && !found; ++first) {
            if (at - first >= static_cast<std::size_t>(kWidth)) continue;
            std::string stretch = text.substr(first, kWidth);
            found = field == stretch + std::string(kWidth - stretch.size(), ' ');
        }
        EXPECT_TRUE(found) << "run " << run << ": the row shows \"" << field << "\"";
        EXPECT_EQ(r.row("editing", 4), "above");
        EXPECT_EQ(r.row("editing", 6), "below");
        // After Enter the field is back at the start of the text, however far it had scrolled. An
        // empty answer leaves "Ime?" because the trailing blank is not part of the row.
        EXPECT_EQ(r.row(5), text.empty() ? "Ime?" : "Ime? " + text.substr(0, kWidth)) << "run " << run;
    }
}

}  // namespace
