// meter-report: the reading report of a substation's billing meters. The reader types one reading
// period on a drawn form, screen by screen, and the form fills with the kWh of every register.
#include <cmath>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/text/numbers.h"

namespace {

// ---------------------------------------------------------------- Colours, tones, timing

constexpr int kFormColor = 2;   // labels, lines and boxes of the form
constexpr int kValueColor = 7;  // prompts, typed and computed values, the credit line
constexpr int kWipeColor = 0;
constexpr int kScreenColumns = 80;
constexpr int kScreenRight = 639;

constexpr double kEntryBeepHz = 500;
constexpr double kEntryBeepTicks = 1;
constexpr double kSummaryToneHz = 600;
constexpr double kSummaryToneTicks = 2;

// A wipe blanks the pixel rows 130 to 420 one at a time, leaving the header and the credit line.
// The pause after each row makes a whole wipe of 291 rows last about a second.
constexpr int kWipeTop = 130;
constexpr int kWipeBottom = 420;
constexpr double kWipeLinePauseSeconds = 1.0 / 291;

constexpr std::string_view kHome = "\v";  // character 11: the cursor goes to row 1, column 1
constexpr std::string_view kEightPlaces = "########";

constexpr auto kWaitFirst = "pritisnite  > SPACE <"_cp;
constexpr auto kWait = "pritisnite > SPACE <"_cp;

// The ringed "c" of the credit line stands in column 47, inside the circle drawn around it.
constexpr auto kCreditLine = "                    Zbirka Suite za računala  c  2026"_cp;

// ---------------------------------------------------------------- The drawn form

constexpr std::string_view kFormGrid =
    "r300 d200 l300 u200 d50 r300 d75 l300 r20 u75 d50 l20 r300 d80 l300 r20 d20 u150 r150 d150";
constexpr std::string_view kTotalBox = "r200 d25 l200 u25";
constexpr std::string_view kDateBox = "r90 d34 l90 u34";
constexpr std::string_view kHourBox = "r60 d34 l60 u34";

constexpr std::string_view kBaseHeader[] = {
    "                    IZVJEŠTAJ O OČITANJU OBRAČUNSKIH BROJILA"_cp,
    "                                RADNA ENERGIJA",
    "KVR - DP MERIDAN",
    "TS Vrhovinac                      Konačno stanje dana             u         sati"_cp,
    "Napon 110/30/10 kV                Početno stanje dana             u         sati"_cp,
    "",
    "              TRAFO I                                 TRAFO III",
};

// Rows 12 to 23; the first starts in column 2, the others carry their own leading blank.
constexpr std::string_view kBaseLabels[] = {
    "Temeljno brojilo:                        Temeljno brojilo:",
    " Konstanta brojčanika:                    Konstanta brojčanika:"_cp,
    "",
    " K                    VT                  K                    VT",
    " P                                        P",
    "",
    " R                                        R",
    "",
    " K                    NT                  K                    NT",
    " P                                        P",
    "",
    " R                                        R",
};

constexpr std::string_view kSummationLabels[] = {
    "Sumarno brojilo br.                      Sumarni brojčanik br."_cp,
    " Konstanta brojčanika:                    Konstanta brojčanika:"_cp,
    "",
    " K                    Sumand A            K                    VT ",
    " P                                        P",
    "",
    " R                                        R",
    "",
    " K                    Sumand B            K                    NT",
    " P                                        P",
    "",
    " R                                        R",
    "",
    "Sumand A+B=                      kWh     VT + NT =                         kWh",
};

// Rows 10 to 23 of the Maxiprint screen.
constexpr std::string_view kMaxiprintLabels[] = {
    "          MAXIPRINT",
    "",
    " Maxiprint broj:",
    " Konstanta brojčanika:"_cp,
    "",
    " K                        VT",
    " P",
    "",
    " R                                                 Ukupno VT + NT =",
    "",
    " K                        NT",
    " P",
    "",
    " R",
};

// ---------------------------------------------------------------- Entries and meter blocks

struct Cell {
    int row, column;
};

struct TextEntry {
    std::string_view prompt;
    Cell echo;
};

// The reading period, shown in the boxes of the header.
constexpr TextEntry kPeriodEntries[] = {
    {"Početno stanje - dana (dd.mm.gg.)"_cp, {8, 56}},
    {"Početno stanje - sati (hh.mm)"_cp, {8, 70}},
    {"Konačno stanje - dana (dd.mm.gg.)"_cp, {7, 56}},
    {"Konačno stanje - sati (hh.mm)"_cp, {7, 70}},
};

// How a register's difference is rounded down: floor(difference x factor + offset) / factor.
// The base meters and the Maxiprint keep three decimals, the summation meter two; the Maxiprint
// adds half of the last kept place before rounding down, the others 0.3 of it.
struct RoundingStep {
    float factor, offset;
};
constexpr RoundingStep kBaseMeterStep{1000, 0.3f};
constexpr RoundingStep kSummationStep{100, 0.3f};
constexpr RoundingStep kMaxiprintStep{1000, 0.5f};

// Where one register stands on the form: the rows of its end reading (K), start reading (P) and
// difference (R), the column of those three numbers, and the column of the energy in the R row.
struct BlockPlace {
    int endRow, startRow, differenceRow, numberColumn, energyColumn;
};
constexpr BlockPlace kLeftUpper{15, 16, 18, 4, 24};
constexpr BlockPlace kLeftLower{20, 21, 23, 4, 24};
constexpr BlockPlace kRightUpper{15, 16, 18, 45, 65};
constexpr BlockPlace kRightLower{20, 21, 23, 45, 65};

struct Block {
    std::string_view startPrompt, endPrompt;
    BlockPlace place;
    RoundingStep step;
};

constexpr Block kTrafoOneVt{"Trafo I - početno stanje brojila VT"_cp,
                            "Trafo I - konačno stanje brojila VT"_cp, kLeftUpper, kBaseMeterStep};
constexpr Block kTrafoOneNt{"Trafo I - početno stanje brojila NT"_cp,
                            "Trafo I - konačno stanje brojila NT"_cp, kLeftLower, kBaseMeterStep};
constexpr Block kTrafoThreeVt{"Trafo III - početno stanje brojila VT"_cp,
                              "Trafo III - konačno stanje brojila VT"_cp, kRightUpper, kBaseMeterStep};
constexpr Block kTrafoThreeNt{"Trafo III - početno stanje brojila NT"_cp,
                              "Trafo III - konačno stanje brojila NT"_cp, kRightLower, kBaseMeterStep};
constexpr Block kSumandA{"Sumarno brojilo (sumand A) - početno stanje"_cp,
                         "Sumarno brojilo (sumand A) - konačno stanje"_cp, kLeftUpper, kSummationStep};
constexpr Block kSumandB{"Sumarno brojilo (sumand B) - početno stanje"_cp,
                         "Sumarno brojilo (sumand B) - konačno stanje"_cp, kLeftLower, kSummationStep};
constexpr Block kRegisterVt{"Sumarni brojčanik (VT) - početno stanje"_cp,
                            "Sumarni brojčanik (VT) - konačno stanje"_cp, kRightUpper, kSummationStep};
constexpr Block kRegisterNt{"Sumarni brojčanik (NT) - početno stanje"_cp,
                            "Sumarni brojčanik (NT) - konačno stanje"_cp, kRightLower, kSummationStep};
constexpr Block kMaxiprintVt{"Maxiprint (VT) - početno stanje"_cp,
                             "Maxiprint (VT) - konačno stanje"_cp, kLeftUpper, kMaxiprintStep};
constexpr Block kMaxiprintNt{"Maxiprint (NT) - početno stanje"_cp,
                             "Maxiprint (NT) - konačno stanje"_cp, kLeftLower, kMaxiprintStep};

// ---------------------------------------------------------------- Helpers

enum class Beep { no, yes };
// On the base-meter screen the end reading is beeped and the input line cleared before the result
// shows; on the other screens the end-reading prompt and answer stay on row 1 under the result.
enum class EndReading { beepAndClear, stayOnInputLine };
// The result tone of a block sounds before its numbers are printed, or after them.
enum class ResultTone { first, last };

void entryBeep(Console& con) { con.tone(kEntryBeepHz, kEntryBeepTicks); }

void drawFigure(Console& con, int x, int y, std::string_view commands) {
    con.setPoint(x, y);
    con.drawString(commands);
}

// Blanks the whole input line (an answer may run to its last column) and homes the cursor.
void clearInputLine(Console& con) {
    con.print(kHome, End::stay);
    con.print(std::string(kScreenColumns, ' '));
    con.print(kHome, End::stay);
}

// A text as typed, cut at the end of its row so that a long one never runs onto the form below.
void showText(Console& con, Cell at, std::string_view text) {
    con.setCursor(at.row, at.column);
    con.print(text.substr(0, kScreenColumns - at.column + 1));
}

void showNumber(Console& con, Cell at, float value) {
    con.setCursor(at.row, at.column);
    con.print(value);
}

void showEnergy(Console& con, Cell at, float value) {
    con.setCursor(at.row, at.column);
    con.printFormatted(kEightPlaces, value);
}

// Text entries are only shown, never checked: the whole line is kept as typed, commas included.
std::string textEntry(Console& con, std::string_view prompt) {
    clearInputLine(con);
    std::string text = con.inputLine(prompt);
    entryBeep(con);
    return text;
}

float numberEntry(Console& con, std::string_view prompt, Beep beep = Beep::yes) {
    clearInputLine(con);
    float value = con.inputNumber(prompt);
    if (beep == Beep::yes) entryBeep(con);
    return value;
}

// One register: its two readings, then its difference rounded down, its energy, and all four
// numbers in its block of the form. Returns the energy in kWh.
float meterBlock(Console& con, const Block& block, float constant, EndReading endReading,
                 ResultTone tone = ResultTone::first) {
    const float start = numberEntry(con, block.startPrompt);
    const float end = numberEntry(con, block.endPrompt, endReading == EndReading::beepAndClear ? Beep::yes : Beep::no);
    if (endReading == EndReading::beepAndClear) clearInputLine(con);

    // Every step is worked in double from single values and kept as a single value.
    float difference = toSingle(static_cast<double>(end) - static_cast<double>(start));
    difference = toSingle(
        std::floor(static_cast<double>(difference) * block.step.factor + block.step.offset) / block.step.factor);
    const float energy = toSingle(static_cast<double>(difference) * static_cast<double>(constant));

    if (tone == ResultTone::first) entryBeep(con);
    const BlockPlace& at = block.place;
    showNumber(con, {at.endRow, at.numberColumn}, end);
    showNumber(con, {at.startRow, at.numberColumn}, start);
    showNumber(con, {at.differenceRow, at.numberColumn}, difference);
    showEnergy(con, {at.differenceRow, at.energyColumn}, energy);
    if (tone == ResultTone::last) entryBeep(con);
    return energy;
}

float sum(float a, float b) { return toSingle(static_cast<double>(a) + static_cast<double>(b)); }

// Waits for the space bar; every other key is taken and dropped.
void spaceWait(Console& con, std::string_view waitText, Beep beep = Beep::no) {
    clearInputLine(con);
    con.print(waitText);
    if (beep == Beep::yes) entryBeep(con);
    while (con.pollKey() != " ") {
    }
}

void wipeLine(Console& con, int y) {
    con.drawLine(0, y, kScreenRight, y, kWipeColor);
    con.pause(kWipeLinePauseSeconds);
}

// From the bottom of the band up to its top.
void singleWipe(Console& con) {
    for (int y = kWipeBottom; y >= kWipeTop; --y) wipeLine(con, y);
}

// The even rows upwards, then the odd rows downwards.
void interlacedWipe(Console& con) {
    for (int y = kWipeBottom; y >= kWipeTop; y -= 2) wipeLine(con, y);
    for (int y = kWipeTop + 1; y <= kWipeBottom - 1; y += 2) wipeLine(con, y);
}

void printLines(Console& con, int row, int column, const auto& lines) {
    con.setCursor(row, column);
    for (std::string_view line : lines) con.print(line);
}

}  // namespace

void meterReport(Console& con) {
    // ---- Screen 1: the base meters of Trafo I and Trafo III.
    con.setMode(12);
    con.clear();
    con.setColor(kFormColor);
    con.newLine();
    con.print(std::string(77, '_'));
    printLines(con, 4, 1, kBaseHeader);
    printLines(con, 12, 2, kBaseLabels);
    drawFigure(con, 0, 170, kFormGrid);
    drawFigure(con, 330, 170, kFormGrid);
    con.setCursor(26);
    con.print(" UKUPNO (Trafo I (VT+NT)) + (Trafo III (VT+NT)) ");
    drawFigure(con, 430, 395, kTotalBox);
    drawFigure(con, 430, 95, kDateBox);
    drawFigure(con, 540, 95, kHourBox);

    con.setColor(kValueColor);
    con.newLine();
    con.print(kCreditLine);
    con.drawCircle(371, 440, 8);

    for (const TextEntry& entry : kPeriodEntries) showText(con, entry.echo, textEntry(con, entry.prompt));
    showText(con, {12, 23}, textEntry(con, "Trafo I - broj temeljnog brojila"));
    const float trafoOneConstant = numberEntry(con, "Trafo I - konstanta brojčanika"_cp);
    showNumber(con, {13, 25}, trafoOneConstant);
    showText(con, {12, 64}, textEntry(con, "Trafo III - broj temeljnog brojila"));
    const float trafoThreeConstant = numberEntry(con, "Trafo III - konstanta brojčanika"_cp);
    showNumber(con, {13, 66}, trafoThreeConstant);

    // The four energies are added in order and the base-meter total drops its fraction.
    double baseEnergies = meterBlock(con, kTrafoOneVt, trafoOneConstant, EndReading::beepAndClear);
    baseEnergies += meterBlock(con, kTrafoOneNt, trafoOneConstant, EndReading::beepAndClear);
    baseEnergies += meterBlock(con, kTrafoThreeVt, trafoThreeConstant, EndReading::beepAndClear);
    baseEnergies += meterBlock(con, kTrafoThreeNt, trafoThreeConstant, EndReading::beepAndClear);
    clearInputLine(con);
    const float baseTotal = toSingle(std::floor(baseEnergies));
    entryBeep(con);
    showEnergy(con, {26, 57}, baseTotal);
    con.setCursor(26, 75);
    con.print("kWh");

    spaceWait(con, kWaitFirst);
    clearInputLine(con);
    con.setColor(kFormColor);
    singleWipe(con);

    // ---- Screen 2: the summation meter, its sumands A and B and its register VT and NT.
    con.setCursor(10, 1);
    con.print("           SUMARNO BROJILO                         SUMARNI BROJČANIK"_cp);
    printLines(con, 12, 2, kSummationLabels);
    drawFigure(con, 100, 375, kTotalBox);
    drawFigure(con, 430, 375, kTotalBox);
    drawFigure(con, 0, 170, kFormGrid);
    drawFigure(con, 330, 170, kFormGrid);
    con.setColor(kValueColor);

    // The meter and its register share the number and the constant, shown under each.
    const std::string summationNumber = textEntry(con, "Upi{i broj sumarnog brojila i brojčanika"_cp);
    showText(con, {12, 24}, summationNumber);
    showText(con, {12, 65}, summationNumber);
    const float summationConstant = numberEntry(con, "Upiši konstantu sumarnog brojila i brojčanika"_cp);
    showNumber(con, {13, 23}, summationConstant);
    showNumber(con, {13, 64}, summationConstant);

    const float sumandA = meterBlock(con, kSumandA, summationConstant, EndReading::stayOnInputLine);
    const float sumandB = meterBlock(con, kSumandB, summationConstant, EndReading::stayOnInputLine);
    clearInputLine(con);
    const float summationTotal = sum(sumandA, sumandB);
    entryBeep(con);
    showEnergy(con, {25, 20}, summationTotal);

    const float registerVt = meterBlock(con, kRegisterVt, summationConstant, EndReading::stayOnInputLine);
    const float registerNt = meterBlock(con, kRegisterNt, summationConstant, EndReading::stayOnInputLine);
    showEnergy(con, {25, 60}, sum(registerVt, registerNt));
    entryBeep(con);

    spaceWait(con, kWait);
    clearInputLine(con);
    con.setColor(kFormColor);
    singleWipe(con);

    // ---- Screen 3: the Maxiprint meter, VT and NT.
    printLines(con, 10, 1, kMaxiprintLabels);
    drawFigure(con, 0, 170, kFormGrid);
    drawFigure(con, 380, 313, kTotalBox);
    con.setCursor(21, 70);
    con.print("kwh");
    clearInputLine(con);
    con.setColor(kValueColor);

    // The number and the constant are shown only once both are in.
    const std::string maxiprintNumber = textEntry(con, "Upiši broj maxiprinta"_cp);
    const float maxiprintConstant = numberEntry(con, "Upiši konstantu maxiprinta"_cp);
    showText(con, {12, 24}, maxiprintNumber);
    showNumber(con, {13, 24}, maxiprintConstant);

    const float maxiprintVt = meterBlock(con, kMaxiprintVt, maxiprintConstant, EndReading::stayOnInputLine);
    const float maxiprintNt =
        meterBlock(con, kMaxiprintNt, maxiprintConstant, EndReading::stayOnInputLine, ResultTone::last);
    clearInputLine(con);
    const float maxiprintTotal = sum(maxiprintVt, maxiprintNt);
    showEnergy(con, {21, 55}, maxiprintTotal);

    spaceWait(con, kWait, Beep::yes);
    clearInputLine(con);
    interlacedWipe(con);

    // ---- The summary: the three totals of the report, in the plain number form.
    con.setColor(kFormColor);
    con.setCursor(15, 15);
    con.print("TEMELJNA BROJILA                             kWh");
    con.setCursor(18, 15);
    con.print("SUMARNO BROJILO                              kWh");
    con.setCursor(21, 15);
    con.print("MAXIPRINT                                    kWh");
    drawFigure(con, 257, 219, kTotalBox);
    drawFigure(con, 257, 267, kTotalBox);
    drawFigure(con, 257, 316, kTotalBox);
    con.setColor(kValueColor);
    con.tone(kSummaryToneHz, kSummaryToneTicks);
    showNumber(con, {15, 40}, baseTotal);
    showNumber(con, {18, 40}, summationTotal);
    showNumber(con, {21, 40}, maxiprintTotal);

    spaceWait(con, kWait);
    con.end();
}
