// The console core through the headless machine: prompted reads, the key poll, text output and
// the text window, pages, read-back of text from pixels, restarts, run-time errors and the script.
#include <gtest/gtest.h>

#include "platform/backends/null_backend.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "tests/harness/harness.h"

namespace {

// Runs small console programs under scripted keys and compares what they read, draw and time with
// what is expected. A program is a plain function that takes only the console, so it hands its
// results to the test through file-level variables, which the test looks at once the run is over.
// Those variables outlive a test, so lists that are appended to and counters must be cleared
// before a run. Tests about calls to the backend build a Console on a small backend class of their
// own and either draw on it directly or pass it to runProgram.
float gNumber;
std::string gText;
std::vector<std::string> gFields;

void readNumberProgram(Console& con) {
    con.setMode(12);
    // Row 3 is filled before the prompt goes to row 1, so a repeated question that scrolled or
    // cleared too much would damage it.
    con.setCursor(3, 1);
    con.print("under the prompt");
    con.setCursor(1, 1);
    gNumber = con.inputNumber("Broj"_cp);
    con.print("after");
}

TEST(PromptedRead, BadNumberIsAskedAgainInPlace) {
    // The first three answers fail in different ways: no number, two decimal points, and a comma
    // that makes two fields. The value -12.5 is exact in a float, so it can be compared without a
    // tolerance.
    ProgramRun run(readNumberProgram, script({"line abc", "line 1.2.3", "line 12,5", "line -12.5"}));
    EXPECT_EQ(gNumber, -12.5f);
    EXPECT_EQ(run.row(1), "Broj? -12.5") << "the prompt stays on its row and the answer follows it";
    EXPECT_EQ(run.row(2), "after");
    EXPECT_EQ(run.row(3), "under the prompt") << "asking again must not disturb the rows below";
    EXPECT_NEAR(run.result().seconds, 3.0, 0.1) << "three short messages of about a second";
}

TEST(PromptedRead, MessageShowsWhileAskingAgain) {
    // Half a second falls inside the message's second or so on screen. The 7 is sent right after
    // the snapshot, while the message is still up, and must not be lost.
    ProgramRun run(readNumberProgram, script({"line x", "sleep 0.5", "snap redo", "line 7"}));
    EXPECT_EQ(run.row("redo", 1), "Broj? ?Ponovite unos");
    EXPECT_EQ(gNumber, 7.0f);
}

void readFieldsProgram(Console& con) {
    gFields = con.inputFields("Dva", 2);
    gText = con.inputText("Ime");
}

TEST(PromptedRead, FieldsSplitAtCommasAndWrongCountIsAskedAgain) {
    // "jedan" is one field where two are wanted. " a , b " satisfies the first read. "Ana, Ivo"
    // then makes two fields for a read that wants one, so it is refused, while the blank inside
    // "Ana Marija" splits nothing.
    ProgramRun run(readFieldsProgram, script({"line jedan", "line  a , b ", "line Ana, Ivo", "line   Ana Marija  "}));
    ASSERT_EQ(gFields.size(), 2u);
    EXPECT_EQ(gFields[0], "a");
    EXPECT_EQ(gFields[1], "b");
    EXPECT_EQ(gText, "Ana Marija") << "a comma splits fields; blanks around a field drop";
}

std::vector<float> gNumbers;
void readNumbersProgram(Console& con) {
    con.setCursor(3, 1);
    con.print("under the prompt");
    con.setCursor(1, 1);
    gNumbers = con.inputNumbers("Datum", 3);
    con.print("after");
}

TEST(PromptedRead, NumbersOnOneLineAreAskedAgainUntilTheCountAndEveryNumberHold) {
    // The refused lines are three fields that are not numbers, two numbers, four numbers, an empty
    // line, and a right count with one bad field. One wrong field is enough to ask for the whole
    // line again.
    ProgramRun run(readNumbersProgram,
                   script({"line a,b,c", "line 21,12", "line 1,2,3,4", "line", "line 1,x,3", "line 21, 12 ,2026"}));
    EXPECT_EQ(gNumbers, (std::vector<float>{21, 12, 2026}));
    EXPECT_EQ(run.row(1), "Datum? 21, 12 ,2026") << "each bad line gives way to the next in place";
    EXPECT_EQ(run.row(2), "after");
    EXPECT_EQ(run.row(3), "under the prompt") << "asking again must not disturb the rows below";
    EXPECT_NEAR(run.result().seconds, 5.0, 0.1) << "five lines asked again, a short message each";
}

void longLineProgram(Console& con) {
    gText = con.inputText("Ime");
    gNumber = con.inputNumber("Broj");
}

TEST(PromptedRead, ThousandCharactersKeepTheLongestLineAndStayOnTheRow) {
    ProgramRun run(longLineProgram, script({"line " + std::string(1000, 'a'), "line 5"}));
    EXPECT_EQ(gText, std::string(255, 'a')) << "the field takes the longest line and drops the rest";
    EXPECT_EQ(run.tones().size(), 1u) << "keys typed ahead past the end give one beep";
    // The prompt "Ime? " takes 5 of the 80 columns, leaving 75 for the answer, although 255
    // characters were accepted.
    EXPECT_EQ(run.row(1), "Ime? " + std::string(75, 'a')) << "after Enter the row shows the answer's start";
    EXPECT_EQ(gNumber, 5.0f);
    EXPECT_EQ(run.row(2), "Broj? 5");
}

void lineInputProgram(Console& con) { gText = con.inputLine(""); }

TEST(PromptedRead, WholeLineReadKeepsCommasAndEditsAtTheCursor) {
    // Backspace removes the x and leaves " Ana, Ivo,". The left key puts the cursor on the last
    // comma, so y is inserted before it, and Enter takes the whole line, including what lies right
    // of the cursor.
    ProgramRun run(lineInputProgram, script({"type  Ana, Ivo,x", "key backspace", "key left", "line y"}));
    EXPECT_EQ(gText, " Ana, Ivoy,");
}

std::vector<std::string> gKeys;
void pollProgram(Console& con) {
    gKeys.clear();
    gKeys.push_back(con.pollKey());
    con.pause(1);
    // The script sends its five keys during the pause. These four polls take a, b, F1 and c, and
    // the blocking read below takes d.
    for (int i = 0; i < 4; ++i) gKeys.push_back(con.pollKey());
    gKeys.push_back(con.readKeys(1));
}

TEST(KeyPoll, EmptyWhenNoKeyThenKeysInOrderWithoutEcho) {
    ProgramRun run(pollProgram, script({"sleep 0.5", "type ab", "key f1", "type cd"}));
    ASSERT_EQ(gKeys.size(), 6u);
    EXPECT_EQ(gKeys[0], "");
    EXPECT_EQ(gKeys[1], "a");
    EXPECT_EQ(gKeys[2], "b");
    // The length is given because the literal starts with a zero character, at which a plain C
    // string would end. The semicolon is character 59.
    EXPECT_EQ(gKeys[3], std::string("\0;", 2)) << "F1 is 0 and scan code 59";
    EXPECT_EQ(gKeys[4], "c");
    EXPECT_EQ(gKeys[5], "d");
    EXPECT_EQ(run.row(1), "") << "a poll does not echo";
}

double gCheckedAt;
void checkProgram(Console& con) {
    gKeys.clear();
    for (int i = 0; i < 1000; ++i)
        if (!con.checkKey().empty()) gKeys.push_back("early");
    // Read before the tone, which does let time pass; the loop of checks above must leave the
    // clock at 0.
    gCheckedAt = con.machine().backend.now();
    con.tone(0, 18.2);  // a second of silence, during which the script presses F1
    gKeys.push_back(con.checkKey());
    gKeys.push_back(con.checkKey());
}

TEST(KeyCheck, NeverLetsTimePassAndTakesTheKeyThatWaits) {
    ProgramRun run(checkProgram, script({"sleep 0.5", "key f1"}));
    EXPECT_EQ(gCheckedAt, 0.0) << "a thousand checks without a key take no time";
    ASSERT_EQ(gKeys.size(), 2u);
    EXPECT_EQ(gKeys[0], std::string("\0;", 2)) << "the key pressed during the tone";
    EXPECT_EQ(gKeys[1], "") << "the key was taken";
}

void textProgram(Console& con) {
    con.print("A", End::zone);
    con.print("B", End::zone);
    con.print(1.5f, End::stay);
    con.print("C");
    con.print("xyz", End::stay);
    // The escape ends before H because H is not a hexadecimal digit. The H then overwrites the A
    // in row 1, column 1.
    con.print("\x0bH", End::stay);  // character 11 homes the cursor
    con.setCursor(5, 10);
    con.print("P", End::stay);
    con.setCursor(6);
    con.print("Q");
}

TEST(TextOutput, ZonesStayLineEndsAndHome) {
    ProgramRun run(textProgram, "");
    // The number is printed with a blank before and after it: the zone starts at column 29, so 1.5
    // fills columns 30 to 32 and C lands in 34. P leaves the cursor in column 11, which is where Q
    // appears when only the row is set.
    EXPECT_EQ(run.row(1), "H             B              1.5 C") << "zones start at columns 1, 15 and 29";
    EXPECT_EQ(run.row(2), "xyz");
    EXPECT_EQ(run.text(5, 10, 1), "P");
    EXPECT_EQ(run.text(6, 11, 1), "Q") << "a row alone keeps the column";
}

void windowProgram(Console& con) {
    con.setMode(12);
    con.print("heading");
    con.setCursor(30, 1);
    con.print("bottom", End::stay);
    con.setTextWindow(3, 6);
    for (int i = 1; i <= 6; ++i) con.print("line " + std::to_string(i));
}

TEST(TextWindow, ScrollsAloneAndStartsAtItsTopRow) {
    ProgramRun run(windowProgram, "");
    EXPECT_EQ(run.row(1), "heading");
    EXPECT_EQ(run.row(2), "");
    EXPECT_EQ(run.row(3), "line 4");
    EXPECT_EQ(run.row(5), "line 6");
    EXPECT_EQ(run.row(6), "");
    EXPECT_EQ(run.row(30), "bottom");
}

void fullRowProgram(Console& con) {
    con.print(std::string(80, 'x'));
    con.print("next");
    // With the two lines above, 32 lines go to a screen of 25 rows. Each ends with a line end, so
    // the last one finishes on row 24 with the cursor on the empty row 25.
    for (int i = 0; i < 30; ++i) con.print("row " + std::to_string(i));
}

TEST(TextOutput, FullRowThenLineEndMovesOneLineAndBottomScrolls) {
    ProgramRun run(fullRowProgram, "");
    EXPECT_EQ(run.row(24), "row 29");
    EXPECT_EQ(run.row(23), "row 28");
    EXPECT_EQ(run.row(25), "");
}

void pagesProgram(Console& con) {
    con.setMode(9);
    con.setPages(1, 0);
    con.fillBox(100, 100, 110, 110, 4);
    con.setCursor(2, 1);
    con.print("hidden");
    // The script's snapshots fall at 0.5 s and 1.5 s, one on each side of the copy at 1 s.
    con.pause(1);
    con.copyPage(1, 0);
    con.pause(1);
}

TEST(Pages, DrawnAndShownPagesApartUntilCopied) {
    ProgramRun run(pagesProgram, script({"sleep 0.5", "snap before", "sleep 1", "snap after"}));
    EXPECT_EQ(run.pixel("before", 105, 105), 0);
    EXPECT_EQ(run.row("before", 2), "");
    EXPECT_EQ(run.pixel("after", 105, 105), 4);
    EXPECT_EQ(run.row("after", 2), "hidden");
}

void readBackCgaProgram(Console& con) {
    con.setMode(1);
    con.setCursor(2, 2);
    con.print("CGA");
}

TEST(ReadBack, FourColourModeReadsItsEightByEightCells) {
    ProgramRun run(readBackCgaProgram, "");
    EXPECT_EQ(run.row(2), " CGA");
}

void readBack12Program(Console& con) {
    con.setMode(12);
    con.setColor(14, 1);
    con.setCursor(4, 3);
    con.print("Žuto na plavom"_cp);
    con.setColor(2, 0);
    con.setCursor(5, 3);
    con.print("crta");
    // With cells 8 pixels wide and 16 high, row 5 covers y 64 to 79 and columns 3 to 5 cover x 16
    // to 39. The line at y 72 therefore runs through c, r and t, and reaches no further than the
    // first pixel column of a.
    con.drawLine(16, 72, 40, 72, 2);
    con.pause(1);
}

TEST(ReadBack, GlyphInOneColourOnAnotherReadsAndDrawnOverCellsAreBlank) {
    ProgramRun run(readBack12Program, "");
    EXPECT_EQ(run.row(4), "  Žuto na plavom");
    EXPECT_EQ(run.text(5, 3, 4), "   a") << "cells crossed by a line show no glyph";
}

// The two colour sets of the 320x200 mode: colours 1 to 3 of palette 0, then of palette 1, on a
// background of colour 4.
void paletteProgram(Console& con) {
    con.setMode(1);
    for (int palette : {0, 1}) {
        con.setColor(4, palette);
        // Box c spans x 10 + 20c to 25 + 20c, so the test's sample at 15 + 20c lies inside it: x
        // 15, 35, 55 and 75.
        for (int c = 0; c <= 3; ++c) con.fillBox(10 + 20 * c, 10, 25 + 20 * c, 30, c);
        con.waitKey();
    }
}

TEST(Mode1, ColourSetsAreTheBrightOnesTheAdapterSetsByDefault) {
    ProgramRun run(paletteProgram, script({"sleep 0.5", "snap p0", "type x", "sleep 0.5", "snap p1", "type x"}));
    struct Want {
        const char* snap;
        int color;
        Rgb rgb;
        const char* name;
    };
    const Want wants[] = {
        {"p0", 0, {0xAA, 0x00, 0x00}, "the background, colour 4"}, {"p0", 1, {0x55, 0xFF, 0x55}, "light green"},
        {"p0", 2, {0xFF, 0x55, 0x55}, "light red"},                 {"p0", 3, {0xFF, 0xFF, 0x55}, "yellow"},
        {"p1", 0, {0xAA, 0x00, 0x00}, "the background, colour 4"}, {"p1", 1, {0x55, 0xFF, 0xFF}, "light cyan"},
        {"p1", 2, {0xFF, 0x55, 0xFF}, "light magenta"},             {"p1", 3, {0xFF, 0xFF, 0xFF}, "white"},
    };
    for (const Want& w : wants) {
        const ScreenShot& shot = run.snap(w.snap);
        // The pixel holds a colour number, and the palette saved with the snapshot turns it into
        // red, green and blue. Checking the number first ties the palette entry to a colour that
        // was really drawn.
        ASSERT_EQ(shot.pixel(15 + 20 * w.color, 20), w.color);
        const Rgb got = shot.palette[w.color];
        EXPECT_TRUE(got.r == w.rgb.r && got.g == w.rgb.g && got.b == w.rgb.b)
            << w.snap << " colour " << w.color << " should be " << w.name << ", is (" << int(got.r) << ", "
            << int(got.g) << ", " << int(got.b) << ")";
    }
}

int gRuns = 0;
int gScaleSeen = 0;
int gModeAtStart[2];
void restartProgram(Console& con) {
    ++gRuns;
    gModeAtStart[gRuns - 1] = con.machine().screen.info().mode;
    con.setMode(12);
    // Must be read before drawString, whose s8 changes the scale. A scale left over from the first
    // run would show here as 8.
    gScaleSeen = con.machine().drawState.scale;
    con.setPoint(10, 10);
    con.drawString("s8 ta90 r10");
    // Restarting on the first run only keeps the program from looping and gRuns - 1 within the two
    // entries of gModeAtStart.
    if (gRuns == 1) con.restart();
}

TEST(System, RestartClearsDrawingStateAndRunsAgain) {
    gRuns = 0;
    ProgramRun run(restartProgram, "");
    EXPECT_EQ(gRuns, 2);
    EXPECT_EQ(gScaleSeen, 4) << "the second run starts at scale 4";
    EXPECT_EQ(gModeAtStart[0], 0);
    EXPECT_EQ(gModeAtStart[1], 12) << "the restart leaves the screen as it is";
    EXPECT_EQ(run.events("mode").size(), 3u) << "mode 0 at the start, then 12 in each run";
    EXPECT_EQ(run.how(), RunOutcome::ended);
}

// A window's keys as the runner meets them: a fresh start asked for at the program's next key
// poll, and a stop that comes while a restart clears the machine.
class WindowKeysBackend : public NullBackend {
public:
    void pump() override {
        if (afreshAtPoll) {
            // Cleared before the throw, because the second run polls for keys too and would
            // otherwise start afresh without end.
            afreshAtPoll = false;
            throw ProgramStartedAfresh{};
        }
    }
    void screenChanged(bool) override {
        if (stopAtChange) throw ProgramStopped{"window closed", false};
    }
    void programEnded() override { ++ends; }
    bool afreshAtPoll = false;
    bool stopAtChange = false;
    int ends = 0;
};

struct JobLog : PrinterOutput {
    // The text arrives as a view, so it is copied into a string that the test can still read after
    // the run.
    void line(std::string_view text) override { lines.emplace_back(text); }
    void finish() override { ++finished; }
    std::vector<std::string> lines;
    int finished = 0;
};

std::vector<bool> gKeysWaitingAtStart;
void freshStartProgram(Console& con) {
    gKeysWaitingAtStart.push_back(!con.machine().keys.empty());
    con.machine().keys.pushText("typed ahead");
    con.printerPrint("half a line", End::stay);
    con.setMode(12);
    // In the first run this poll makes the backend throw, with keys still queued and a printer
    // line still open. In the second run it returns and the program ends.
    con.pollKey();
}

TEST(System, FreshStartEndsThePrintJobAndDropsTypedKeys) {
    gKeysWaitingAtStart.clear();
    WindowKeysBackend backend;
    backend.afreshAtPoll = true;
    Console con(backend);
    auto job = std::make_shared<JobLog>();
    con.machine().printer = job;
    RunOutcome outcome = runProgram(con, freshStartProgram);
    EXPECT_EQ(outcome.how, RunOutcome::ended);
    EXPECT_EQ(gKeysWaitingAtStart, (std::vector<bool>{false, false})) << "the second run starts with no key waiting";
    EXPECT_EQ(job->lines, std::vector<std::string>{"half a line"}) << "the first run's half line goes out whole";
    EXPECT_EQ(job->finished, 1) << "the first run's print job ends before the second run";
    EXPECT_EQ(backend.ends, 1) << "the backend hears of one end, after the second run";
}

// The restart shows what was drawn on a held screen: the window is closed while it does.
void restartOnceProgram(Console& con) {
    // A restart calls the function again from its top, so the flag has to be static to outlast the
    // first call. It stays set for the rest of the process, so a later run of this program would
    // not restart.
    static bool restarted = false;
    if (!restarted) {
        restarted = true;
        con.holdScreen();
        con.print("x");
        con.restart();
    }
}

TEST(System, StopDuringARestartsClearingIsTheRunsOutcome) {
    WindowKeysBackend backend;
    Console con(backend);
    // Set after the Console is built, so a screen change during construction does not throw. The
    // held print in the program keeps its own change back until the restart shows it.
    backend.stopAtChange = true;
    RunOutcome outcome = runProgram(con, restartOnceProgram);
    EXPECT_EQ(outcome.how, RunOutcome::stopped) << "the stop comes back as the outcome, not out of the runner";
    EXPECT_EQ(outcome.message, "window closed");
}

// Each page copy onto the shown page and each change of the page shown is a frame on view until
// the next display refresh; a copy onto the hidden page and choosing the page drawn on take no time.
double gFlipTimes[6];
void flipProgram(Console& con) {
    con.setMode(9);
    Backend& clock = con.machine().backend;
    con.setPages(1, 0);
    con.copyPage(0, 1);
    gFlipTimes[0] = clock.now();
    con.copyPage(1, 0);
    gFlipTimes[1] = clock.now();
    con.copyPage(1, 0);
    gFlipTimes[2] = clock.now();
    con.pause(0.005);  // part of a frame: the next copy is still shown at the next refresh
    con.copyPage(1, 0);
    gFlipTimes[3] = clock.now();
    con.setPages(0, 1);
    gFlipTimes[4] = clock.now();
    con.setPages(1, 1);
    gFlipTimes[5] = clock.now();
}

TEST(Pages, AFrameOnViewTakesOneDisplayRefresh) {
    constexpr double kRefresh = 1.0 / 60;
    ProgramRun run(flipProgram, "");
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    // The second copy ends at 2/60 = 0.0333 s and the pause at 0.0383 s. The third copy then lasts
    // until the next refresh, 3/60 = 0.05 s, not a full frame more, which would be 0.055 s. The
    // last step changes only the page drawn on, so the time stays at 4/60.
    const double expected[] = {0, kRefresh, 2 * kRefresh, 3 * kRefresh, 4 * kRefresh, 4 * kRefresh};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(gFlipTimes[i], expected[i], 1e-9) << "step " << i;
}

// A backend that counts the screen changes it hears of.
class ChangeCounter : public NullBackend {
public:
    void screenChanged(bool) override { ++changes; }
    int changes = 0;
};

TEST(Pages, HiddenDrawingsReachTheBackendOnlyNowAndThen) {
    constexpr int kPoints = 3000;
    ChangeCounter counter;
    Console con(counter);
    con.setMode(9);
    con.setPages(1, 0);
    int before = counter.changes;
    // Each box is a single point, laid out row by row: point 2559 falls on x 639, y 3, the pixel
    // checked below.
    for (int k = 0; k < kPoints; ++k) con.fillBox(k % 640, k / 640, k % 640, k / 640, 2);
    int hidden = counter.changes - before;
    EXPECT_GE(hidden, 5) << "a long hidden drawing still lets the backend take its events";
    EXPECT_LE(hidden, 20) << "single points on a hidden page are not each a change on view";
    EXPECT_EQ(con.pointColor(639, 3), 2) << "every point is drawn on the hidden page";
    con.setPages(0, 0);
    before = counter.changes;
    // The 3000 points wrap around a row of 640, so from point 640 on the pixels already have
    // colour 3. A drawing on the shown page counts as a change even when it alters nothing.
    for (int k = 0; k < kPoints; ++k) con.fillBox(k % 640, 10, k % 640, 10, 3);
    EXPECT_EQ(counter.changes - before, kPoints) << "every drawing on the page on view is a change";
}

void errorProgram(Console& con) {
    con.print("before");
    throw RuntimeError("File not found: BROJEVI.TXT");
}

TEST(System, RunTimeErrorShowsOnBottomRowAndExitsWithFour) {
    ProgramRun run(errorProgram, "");
    EXPECT_EQ(run.how(), RunOutcome::error);
    EXPECT_EQ(run.result().exitStatus, 4);
    EXPECT_EQ(run.row(25), "File not found: BROJEVI.TXT");
    EXPECT_NEAR(run.result().seconds, 5.0, 0.01) << "the message stays five seconds without a key";
    EXPECT_NE(run.events().back().find("\"how\":\"error\""), std::string::npos);
}

void waitForKeyProgram(Console& con) {
    con.print("ready");
    con.waitKey();
    con.print("got it");
    con.waitKey();
}

TEST(Script, WaitHoldsUntilTextAndIdleProgramIsStopped) {
    // The script has no step left for the second waitKey, so the runner stops the idle program
    // after ten virtual seconds. That counts as a stop, not a failure, hence status 0.
    ProgramRun run(waitForKeyProgram, script({"wait ready", "type x"}));
    EXPECT_EQ(run.how(), RunOutcome::stopped);
    EXPECT_EQ(run.result().exitStatus, 0);
    EXPECT_EQ(run.row(2), "got it");
    EXPECT_NEAR(run.result().seconds, 10.0, 0.01);
}

TEST(Script, WaitThatNeverMatchesFailsWithThree) {
    ProgramRun run(waitForKeyProgram, script({"wait never shown"}));
    EXPECT_EQ(run.result().exitStatus, 3);
    EXPECT_NE(run.message().find("never shown"), std::string::npos);
}

TEST(Script, BadStepsAreRefused) {
    // The clock steps cover a missing value, a month 13, a time without seconds, an hour 24 and an
    // extra word. Each is refused with an exception and not with an outcome.
    for (const char* bad : {"press x", "key f13", "sleep x", "wait", "snap ../x", "clock",
                            "clock 13-01-2026 10:00:00", "clock 01-01-2026 10:00", "clock 01-15-2027 24:00:00",
                            "clock 01-15-2027 10:00:00 x"}) {
        HeadlessOptions options;
        options.script = bad;
        EXPECT_THROW(runHeadless(waitForKeyProgram, options), std::invalid_argument) << bad;
    }
}

void clockProgram(Console& con) {
    con.print(con.dateText() + " " + con.timeText());
    // 23:59:30 plus 91.5 s is 00:01:01.5 on the next day, so the day, month and year all roll over
    // and the half second is dropped from the text.
    con.pause(91.5);
    con.print(con.dateText() + " " + con.timeText());
}

TEST(Clock, VirtualClockStartsWhereTheRunSays) {
    HeadlessOptions options;
    options.clock = "12-31-2026 23:59:30";
    ProgramRun run(clockProgram, "", options);
    EXPECT_EQ(run.row(1), "12-31-2026 23:59:30");
    EXPECT_EQ(run.row(2), "01-01-2027 00:01:01");
}

void clockAtKeyProgram(Console& con) {
    con.print("ready " + con.timeText());
    con.waitKey();
    con.print(con.dateText() + " " + con.timeText());
}

TEST(Clock, ScriptSetsTheClockWhileVirtualTimeRunsOn) {
    HeadlessOptions options;
    options.clock = "12-31-2026 23:59:30";
    ProgramRun run(clockAtKeyProgram, script({"wait ready", "sleep 1", "clock 03-21-1997 08:15:00", "sleep 2", "type x"}),
                   options);
    EXPECT_EQ(run.row(1), "ready 23:59:30");
    EXPECT_EQ(run.row(2), "03-21-1997 08:15:02") << "two virtual seconds after the clock was set";
    EXPECT_NEAR(run.result().seconds, 3.0, 0.05) << "setting the clock does not move virtual time";
}

// Counts the changes the backend is told of.
class CountingBackend : public NullBackend {
public:
    void screenChanged(bool) override { ++changes; }
    int changes = 0;
};

TEST(Screen, HeldChangesReachTheBackendOnlyWhenShown) {
    CountingBackend backend;
    Console con(backend);
    con.setMode(12);
    // Counted after setMode, so changes reported while the mode is set do not enter the
    // differences below.
    int before = backend.changes;
    con.holdScreen();
    con.fillBox(10, 10, 100, 100, 8);
    con.drawLine(0, 0, 50, 50, 3);
    con.print("held");
    EXPECT_EQ(backend.changes, before) << "nothing is shown while the screen is held";
    // The point lies inside the box of colour 8 and is the end of the line of colour 3, so reading
    // 3 shows that both drawings were made, in order.
    EXPECT_EQ(con.pointColor(50, 50), 3) << "the drawing itself happens at once";
    con.showScreen();
    EXPECT_EQ(backend.changes, before + 1) << "the held changes are shown as one picture";
    con.showScreen();
    EXPECT_EQ(backend.changes, before + 1) << "nothing new, nothing to show";
    con.fillBox(0, 0, 5, 5, 1);
    EXPECT_EQ(backend.changes, before + 2) << "after the hold every change is shown again";
}

}  // namespace
