// hangman end to end: choosing a word by its number, the guessing turns and their beeps, the hit
// count that counts each place once, the hanged man miss by miss, the closing tune and the keys
// that restart or end the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

void hangman(Console& con);

namespace {

const char* const kWords[] = {
    "avion", "tepih", "ormar", "pokus", "slika", "vrata", "trava", "astra", "torba", "lampa",
    "lonac", "kanta", "beton", "kaput", "video", "pegla", "barka", "karta", "jelka", "ekran",
};

const std::string kInstruction = "               otipkajte neki broj od 1 do 20 i pritisnite <ENTER>";
const std::string kNumberPrompt = "                     ? ";
const std::string kGuessPrompt = " UPIŠI SLOVO I PRITISNI <ENTER> ? ";
const std::string kWon = "              B R A V O";
const std::string kLost = "SLABO POGADJATE - OBJESILI STE COVJEKA !";
const std::string kEndLine1 = " za nastavak pritisnite taster <space>  ";
const std::string kEndLine2 = "   za kraj igre pritisnite taster <K>   ";
constexpr double kBeepHz = 800;

// The steps that choose word `number` and type each guess as a line.
std::vector<std::string> game(const std::string& number, const std::vector<std::string>& guesses) {
    std::vector<std::string> steps = {"wait otipkajte", "line " + number};
    for (const std::string& g : guesses) steps.push_back(g.empty() ? "line" : "line " + g);
    return steps;
}

ProgramRun run(const std::vector<std::string>& steps) {
    std::string text;
    for (const std::string& s : steps) text += s + "\n";
    return ProgramRun(hangman, text);
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The letters of a word, each once, in the order they first appear.
std::vector<std::string> distinctLetters(const std::string& word) {
    std::vector<std::string> letters;
    for (char c : word)
        if (std::find(letters.begin(), letters.end(), std::string(1, c)) == letters.end()) letters.emplace_back(1, c);
    return letters;
}

// Row 5 as the boxes show a word: its letters in columns 15, 17, 19, 21 and 23.
std::string spaced(const std::string& shownPlaces) {
    std::string row;
    for (std::size_t i = 0; i < shownPlaces.size(); ++i) {
        if (i > 0) row += ' ';
        row += shownPlaces[i];
    }
    return row;
}

int beeps(const ProgramRun& r) {
    int n = 0;
    for (const ToneRecord& t : r.tones())
        if (t.hz == kBeepHz) ++n;
    return n;
}

// The closing tune: g g a in octave 2, f f g in octave 1, f f c in octave 3.
struct Note {
    double hz, seconds;
};
const Note kClosingTune[] = {
    {196.00, 1}, {196.00, 2}, {220.00, 0.5}, {87.31, 1}, {87.31, 0.4},
    {98.00, 2},  {349.23, 1}, {349.23, 1},   {261.63, 2},
};

// The tones after the last beep must be the closing tune, each note starting as the one before ends.
void expectClosingTune(const ProgramRun& r) {
    const auto& tones = r.tones();
    ASSERT_GE(tones.size(), 9u);
    const std::size_t first = tones.size() - 9;
    double total = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(tones[first + i].hz, kClosingTune[i].hz, 0.01) << "note " << i + 1;
        EXPECT_NEAR(tones[first + i].seconds, kClosingTune[i].seconds, 1e-6) << "note " << i + 1;
        if (i > 0) {
            EXPECT_NEAR(tones[first + i].t, tones[first + i - 1].t + tones[first + i - 1].seconds, 1e-6);
        }
        total += tones[first + i].seconds;
    }
    EXPECT_NEAR(total, 10.9, 1e-6);
    EXPECT_EQ(tones[first - 1].hz, kBeepHz) << "the tune follows the last beep";
}

// ---------------------------------------------------------------- The first screen

TEST(HangmanFirstScreen, ShowsTitleCreditInstructionAndNumberPrompt) {
    ProgramRun r = run({"wait otipkajte", "snap first", "type k"});
    EXPECT_EQ(r.snap("first").mode, 0);
    EXPECT_EQ(r.row("first", 1), "         D I Z U D I R          Zbirka Suite za računala (c) 2026");
    for (int row : {2, 3, 4, 6, 7, 8}) EXPECT_EQ(r.row("first", row), "") << "row " << row;
    EXPECT_EQ(r.row("first", 5), kInstruction);
    EXPECT_EQ(r.text("first", 9, 1, 23), kNumberPrompt);
}

// Every word, chosen by its number and won by typing its distinct letters once each.
class HangmanEveryWord : public ::testing::TestWithParam<int> {};

TEST_P(HangmanEveryWord, IsWonByItsDistinctLettersWithTheClosingTune) {
    const int number = GetParam();
    const std::string word = kWords[number - 1];
    const std::vector<std::string> letters = distinctLetters(word);
    ProgramRun r = run(plus(game(std::to_string(number), letters), {"wait B R A V O", "type k"}));
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.text(5, 15, 9), spaced(word));
    EXPECT_EQ(r.row(2), kWon);
    EXPECT_EQ(beeps(r), static_cast<int>(letters.size())) << "one beep for each weighed guess";
    expectClosingTune(r);
    // The k typed during the tune waits in the key buffer and ends the game once the tune is over.
    const ToneRecord& last = r.tones().back();
    EXPECT_GE(r.result().seconds, last.t + last.seconds - 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Words1To20, HangmanEveryWord, ::testing::Range(1, 21));

// Numbers are rounded half to even once they lie in 1 to 20.
struct Choice {
    const char* typed;
    int word;
};
void PrintTo(const Choice& c, std::ostream* os) { *os << "\"" << c.typed << "\" gives word " << c.word; }
class HangmanChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(HangmanChoice, RoundsHalfToEven) {
    const std::string word = kWords[GetParam().word - 1];
    ProgramRun r = run(plus(game(GetParam().typed, distinctLetters(word)), {"wait B R A V O", "type k"}));
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.text(5, 15, 9), spaced(word));
    EXPECT_EQ(r.row(2), kWon);
}

INSTANTIATE_TEST_SUITE_P(HalvesAndFractions, HangmanChoice,
                         ::testing::Values(Choice{"1.5", 2}, Choice{"2.5", 2}, Choice{"20.4", 20}, Choice{"3.5", 4},
                                           Choice{"1", 1}, Choice{"20", 20},
                                           Choice{"0.6", 1}, Choice{"20.5", 20}));

TEST(HangmanChoice, NumbersOutsideOneToTwentyAreRefusedWithTheInstructionAgain) {
    ProgramRun r = run({"wait otipkajte", "line 0.5", "line 20.6", "line 21", "sleep 1", "snap asked", "line abc",
                        "sleep 2", "line 8", "wait UPI", "snap game"});
    const std::string asked = "asked";
    EXPECT_EQ(r.snap(asked).mode, 0);
    // Each refusal prints the instruction at the cursor, three empty lines, and reads again.
    for (int row : {10, 15, 20}) {
        EXPECT_EQ(r.row(asked, row), kInstruction) << "row " << row;
        for (int empty = row + 1; empty <= row + 3; ++empty) EXPECT_EQ(r.row(asked, empty), "") << "row " << empty;
    }
    EXPECT_EQ(r.text(asked, 9, 1, 26), kNumberPrompt + "0.5");
    EXPECT_EQ(r.text(asked, 14, 1, 27), kNumberPrompt + "20.6");
    EXPECT_EQ(r.text(asked, 19, 1, 25), kNumberPrompt + "21");
    EXPECT_EQ(r.text(asked, 24, 1, 23), kNumberPrompt);
    // A text that is not a number is asked again by the prompted read itself; 8 then starts the game.
    EXPECT_EQ(r.snap("game").mode, 1);
}

// ---------------------------------------------------------------- The game screen

TEST(HangmanGameScreen, DrawsTitleCreditBoxesGallowsAndPrompt) {
    ProgramRun r = run({"wait otipkajte", "line 8", "wait UPI", "snap game"});
    const std::string g = "game";
    ASSERT_EQ(r.snap(g).mode, 1);
    EXPECT_EQ(r.row(g, 1), " UPIŠI SLOVO I PRITISNI <ENTER> ?");
    EXPECT_EQ(r.text(g, 10, 4, 7), "DIZUDIR");
    // The circle of the credit line rings the "c" on row 11; nothing else of the credit line stands
    // left of column 30, clear of the gallows.
    EXPECT_EQ(r.row(g, 11), std::string(29, ' ') + "c  Zbirka");
    EXPECT_EQ(r.row(g, 12), std::string(32, ' ') + "Suite");
    EXPECT_EQ(r.pixel(g, 228, 84), 3) << "credit circle, left";
    EXPECT_EQ(r.pixel(g, 242, 84), 3) << "credit circle, right";

    struct Probe {
        int x, y, color;
        const char* what;
    };
    const Probe probes[] = {
        {105, 25, 3, "box top left"},      {190, 25, 3, "box top right"},    {150, 45, 3, "box bottom"},
        {122, 35, 3, "second upright"},    {173, 35, 3, "fifth upright"},    {113, 35, 0, "inside the first box"},
        {105, 160, 3, "base bottom left"}, {195, 155, 3, "base right end"},  {130, 150, 3, "base top"},
        {115, 147, 3, "stool left leg"},   {130, 145, 3, "stool top"},       {145, 147, 3, "stool right leg"},
        {185, 100, 3, "post right side"},  {175, 100, 3, "post left side"},  {180, 100, 0, "inside the post"},
        {150, 60, 3, "beam top"},          {150, 65, 3, "beam bottom"},      {160, 80, 3, "brace"},
        {130, 70, 3, "rope"},              {130, 75, 3, "rope end"},         {130, 76, 0, "below the rope"},
        {137, 82, 0, "no head yet"},
    };
    for (const Probe& p : probes) EXPECT_EQ(r.pixel(g, p.x, p.y), p.color) << p.what << " at " << p.x << "," << p.y;
    // The drawing's colour 3 is white, the picture's colour 0 black.
    const ScreenShot& shot = r.snap(g);
    const Rgb drawing = shot.palette[shot.pixel(105, 25)], ground = shot.palette[shot.pixel(113, 35)];
    EXPECT_TRUE(drawing.r == 0xFF && drawing.g == 0xFF && drawing.b == 0xFF)
        << "the gallows in white, not (" << int(drawing.r) << ", " << int(drawing.g) << ", " << int(drawing.b) << ")";
    EXPECT_TRUE(ground.r == 0 && ground.g == 0 && ground.b == 0) << "on black";

    // Every pixel of the credit cells' columns right of the gallows and the hanged man is apart
    // from them: nothing lit between the post (x 185) and column 29 on rows 11 and 12.
    for (int y = 80; y < 96; ++y)
        for (int x = 186; x < 224; ++x) EXPECT_EQ(r.pixel(g, x, y), 0) << x << "," << y;
}

// ---------------------------------------------------------------- Hits counted by places shown

struct Sequence {
    int word;
    std::vector<std::string> guesses;
    bool won;
    const char* shown;  // the places on row 5, blank where a place is empty
    int beeps;          // guesses weighed
};
void PrintTo(const Sequence& s, std::ostream* os) {
    *os << "word " << s.word << ":";
    for (const std::string& g : s.guesses) *os << " \"" << g << "\"";
}
class HangmanHitCount : public ::testing::TestWithParam<Sequence> {};

TEST_P(HangmanHitCount, CountsEachPlaceOnceAndWinsOnlyWithEveryPlaceShown) {
    const Sequence& s = GetParam();
    std::vector<std::string> steps = game(std::to_string(s.word), s.guesses);
    steps.push_back("sleep 2");
    ProgramRun r = run(steps);
    EXPECT_EQ(r.text(5, 15, 9), spaced(s.shown));
    EXPECT_EQ(r.row(2) == kWon, s.won) << "row 2: " << r.row(2);
    int weighed = beeps(r);
    EXPECT_EQ(weighed, s.beeps);
    if (s.won) {
        expectClosingTune(r);
    } else {
        EXPECT_EQ(r.tones().size(), static_cast<std::size_t>(s.beeps)) << "no tune while the game goes on";
        EXPECT_EQ(r.row(1), " UPIŠI SLOVO I PRITISNI <ENTER> ?") << "the next guess is asked for";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, HangmanHitCount,
    ::testing::Values(
        // "a" shows both of its places at once; the second "a" after "r" is read again silently.
        Sequence{8, {"a", "r", "a", "s", "t"}, true, "astra", 4},
        // The count stays 3 after the repeated "a": the game is not won with s and r missing.
        Sequence{8, {"a", "t", "a"}, false, "a t a", 2},
        Sequence{8, {"a", "t", "a", "r", "a", "t"}, false, "a tra", 3},
        Sequence{12, {"k", "a", "n", "a", "t"}, true, "kanta", 4},
        Sequence{12, {"k", "a", "n", "a", "k", "n"}, false, "kan a", 3},
        // The last hit is read again silently, an empty line before the first hit too.
        Sequence{12, {"", "k", "k", "a"}, false, "ka  a", 2},
        // Misses count each time: capitals, more than one letter, an empty line after the first hit,
        // the same miss again.
        Sequence{12, {"k", "K", "ka", "", "x"}, false, "k    ", 5},
        Sequence{12, {"x", "x", "a", "x", "x"}, false, " a  a", 5}));

// No order of the word's letters, repeated or not, wins before every place is shown.
TEST(HangmanHitCount, NoSequenceOfHitsWinsWithAPlaceEmpty) {
    const std::string letters[] = {"k", "a", "n", "t"};
    for (int code = 0; code < 256; ++code) {
        std::vector<std::string> guesses;
        bool seen[4] = {};
        for (int i = 0, c = code; i < 4; ++i, c /= 4) {
            guesses.push_back(letters[c % 4]);
            seen[c % 4] = true;
        }
        const bool all = seen[0] && seen[1] && seen[2] && seen[3];
        std::vector<std::string> steps = game("12", guesses);
        steps.push_back("sleep 1");
        ProgramRun r = run(steps);
        std::string sequence = guesses[0] + guesses[1] + guesses[2] + guesses[3];
        ASSERT_EQ(r.row(2) == kWon, all) << sequence;
        if (all) {
            ASSERT_EQ(r.text(5, 15, 9), "k a n t a") << sequence;
        }
    }
}

// A guess longer than the rest of row 1 scrolls inside its row, reaches the game whole and is a miss.
TEST(HangmanHitCount, LongGuessScrollsInItsRowAndIsOneMiss) {
    const std::string longGuess = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
    ProgramRun r = run({"wait otipkajte", "line 8", "wait UPI", "line a", "sleep 1", "snap before", "type " + longGuess,
                        "sleep 1", "snap typing", "key enter", "sleep 1", "snap after"});
    EXPECT_EQ(r.text("typing", 1, 1, 34), kGuessPrompt);
    EXPECT_EQ(r.text("typing", 1, 35, 6), longGuess.substr(longGuess.size() - 5) + " ") << "the end of the guess";
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(r.row("typing", row), r.row("before", row)) << "row " << row;
    EXPECT_EQ(beeps(r), 2);
    EXPECT_EQ(r.pixel("before", 137, 82), 0);
    EXPECT_EQ(r.pixel("after", 137, 82), 3) << "the head of the first miss";
    EXPECT_EQ(r.text("after", 5, 15, 9), "a       a");
}

// ---------------------------------------------------------------- Misses and the hanged man

TEST(HangmanMisses, DrawTheHangedManPartByPartAndTheFifthLoses) {
    ProgramRun r = run({"wait otipkajte", "line 12", "wait UPI", "line x", "sleep 1", "snap miss1", "line zz",
                        "sleep 1", "snap miss2", "line K", "sleep 1", "snap miss3", "line q", "sleep 1", "snap miss4",
                        "line w", "wait OBJESILI", "snap lost", "wait za kraj", "type k"});
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    struct Probe {
        int x, y;
        const char* what;
    };
    struct Part {
        const char* snap;
        std::vector<Probe> lit;
    };
    const std::vector<Part> parts = {
        {"miss1", {{137, 82, "head, right"}, {123, 82, "head, left"}, {130, 76, "head, top"}, {128, 79, "left eye"},
                   {132, 81, "right eye"}, {130, 82, "nose"}, {129, 85, "mouth, left"}, {131, 85, "mouth, right"},
                   {121, 81, "left ear"}, {139, 81, "right ear"}}},
        {"miss2", {{130, 90, "body, top"}, {130, 120, "body, bottom"}}},
        {"miss3", {{110, 110, "left arm"}, {109, 110, "left arm, outer"}, {150, 110, "right arm"},
                   {151, 110, "right arm, outer"}, {125, 95, "left shoulder"}, {137, 94, "right shoulder"}}},
        {"miss4", {{124, 130, "left leg"}, {126, 140, "left leg, inner"}, {136, 130, "right leg"},
                   {134, 140, "right leg, inner"}, {120, 141, "left foot"}, {140, 141, "right foot"}}},
    };
    // Each part appears with its miss and not before.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (const Probe& p : parts[i].lit) {
            EXPECT_EQ(r.pixel(parts[i].snap, p.x, p.y), 3) << parts[i].snap << ": " << p.what;
            if (i > 0) {
                EXPECT_EQ(r.pixel(parts[i - 1].snap, p.x, p.y), 0) << parts[i - 1].snap << ": " << p.what;
            }
        }
    }
    // The body is an upright ellipse: hollow, 15 pixels up and down, about 7.5 to each side.
    EXPECT_EQ(r.pixel("miss2", 130, 105), 0);
    EXPECT_EQ(r.pixel("miss2", 141, 105), 0);
    EXPECT_EQ(r.pixel("miss2", 119, 105), 0);
    EXPECT_TRUE(r.pixel("miss2", 138, 105) == 3 || r.pixel("miss2", 137, 105) == 3);
    EXPECT_TRUE(r.pixel("miss2", 122, 105) == 3 || r.pixel("miss2", 123, 105) == 3);

    // The fifth miss: the knot filled, the stool gone, the feet hanging.
    const std::string lost = "lost";
    EXPECT_EQ(r.pixel("miss4", 130, 87), 0) << "no knot before the fifth miss";
    EXPECT_EQ(r.pixel(lost, 130, 87), 3) << "knot centre, filled";
    EXPECT_EQ(r.pixel(lost, 130, 86), 3) << "knot, filled";
    for (int x = 115; x <= 145; x += 5) EXPECT_EQ(r.pixel(lost, x, 145), 0) << "stool top at x " << x;
    for (int y = 145; y <= 149; ++y) {
        EXPECT_EQ(r.pixel(lost, 115, y), 0) << "stool left leg at y " << y;
        EXPECT_EQ(r.pixel(lost, 145, y), 0) << "stool right leg at y " << y;
    }
    EXPECT_EQ(r.pixel(lost, 130, 150), 3) << "the base stays";
    EXPECT_EQ(r.pixel(lost, 120, 141), 0) << "left flat foot gone";
    EXPECT_EQ(r.pixel(lost, 140, 141), 0) << "right flat foot gone";
    EXPECT_EQ(r.pixel(lost, 120, 144), 3) << "left foot hangs";
    EXPECT_EQ(r.pixel(lost, 140, 144), 3) << "right foot hangs";
    EXPECT_EQ(r.pixel(lost, 126, 141), 3) << "left foot joins the leg";
    EXPECT_EQ(r.pixel(lost, 134, 141), 3) << "right foot joins the leg";

    // The losing line fills row 2 exactly; the word is not shown.
    EXPECT_EQ(r.row(lost, 2), kLost);
    EXPECT_EQ(r.row(lost, 3), "");
    EXPECT_EQ(r.text(5, 15, 9), "         ");
    // Five beeps for the misses, a sixth after the losing line, then the tune.
    EXPECT_EQ(beeps(r), 6);
    expectClosingTune(r);
    EXPECT_EQ(r.row(22), " za nastavak pritisnite taster <space>");
    EXPECT_EQ(r.row(23), "   za kraj igre pritisnite taster <K>");
}

// ---------------------------------------------------------------- The end of the game

TEST(HangmanEnd, EndLinesStandOnRows22And23) {
    ProgramRun r = run(plus(game("7", distinctLetters("trava")), {"wait za kraj", "snap end", "type k"}));
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.text("end", 22, 1, 40), kEndLine1);
    EXPECT_EQ(r.text("end", 23, 1, 40), kEndLine2);
    EXPECT_EQ(r.row("end", 24), "");
    EXPECT_EQ(r.row("end", 21), "");
}

TEST(HangmanEnd, SpaceDuringTheTuneStartsANewGameWhenTheTuneHasEnded) {
    // The second game chooses another word and is won too: nothing of the first one is left.
    ProgramRun r = run(plus(plus(game("8", distinctLetters("astra")), {"wait B R A V O", "type  "}),
                            plus(game("20", distinctLetters("ekran")), {"wait B R A V O", "type k"})));
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.text(5, 15, 9), "e k r a n");
    EXPECT_EQ(r.row(2), kWon);
    // The modes: 1 for the first game, 0 for the first screen again after the first tune, 1 again.
    std::vector<double> modeZero;
    for (const std::string& e : r.events("mode"))
        if (e.find("\"mode\":0") != std::string::npos) modeZero.push_back(std::stod(e.substr(e.find("\"t\":") + 4)));
    ASSERT_FALSE(modeZero.empty());
    // The first tune's last note: the ninth tone after the fourth beep.
    const auto& tones = r.tones();
    ASSERT_GE(tones.size(), 13u);
    const ToneRecord& lastNote = tones[12];
    EXPECT_NEAR(lastNote.hz, 261.63, 0.01);
    EXPECT_GE(modeZero.back(), lastNote.t + lastNote.seconds - 1e-6) << "the restart waits for the tune's end";
}

TEST(HangmanEnd, CapitalKAndOtherKeysDoNothingLowerKEnds) {
    ProgramRun r = run(plus(game("5", distinctLetters("slika")),
                            {"wait za kraj", "type Kx", "key enter", "key esc", "type K", "sleep 15", "snap waiting",
                             "type k"}));
    ASSERT_EQ(r.how(), RunOutcome::ended) << r.message();
    EXPECT_EQ(r.snap("waiting").mode, 1) << "no restart";
    EXPECT_EQ(r.row("waiting", 2), kWon);
    EXPECT_EQ(r.events("mode").size(), 2u) << "modes 0 and 1 at the start, no change after the game screen";
    EXPECT_GE(r.result().seconds, 15) << "the program waited through the other keys";
}

TEST(HangmanEnd, ScriptRunningOutLeavesTheProgramWaitingForItsKey) {
    ProgramRun r = run(plus(game("5", distinctLetters("slika")), {"wait za kraj"}));
    EXPECT_EQ(r.how(), RunOutcome::stopped) << "neither restart nor end without a key";
}

}  // namespace
