// demo: a tour of the console's screen modes, with text in colour and the suite's drawing-string
// figures (form grid and boxes, lottery ticket, gallows, segment digits) on the last screen.
#include "platform/console.h"
#include "platform/machine.h"

#include <string>
#include <string_view>

namespace {

// How long a screen stays up when nobody presses a key; the last screen waits for a key only.
constexpr double kScreenSeconds = 8;
constexpr double kPollSeconds = 0.05;
// How long mode 9 shows its first page while the second is drawn.
constexpr double kPageSeconds = 2;

constexpr auto kCroatian = "Hrvatska slova: čćđšž ČĆĐŠŽ"_cp;

// The figures of the suite, as the programs keep them.
constexpr std::string_view kFormGrid =
    "r300 d200 l300 u200 d50 r300 d75 l300 r20 u75 d50 l20 r300 d80 l300 r20 d20 u150 r150 d150";
constexpr std::string_view kTotalBox = "r200 d25 l200 u25";
constexpr std::string_view kDateBox = "r90 d34 l90 u34";
constexpr std::string_view kHourBox = "r60 d34 l60 u34";
constexpr std::string_view kGallows =
    "d10 r90 u10 l90 r10 u5 r30 d5 r40 u90 l10 d90 u90 l50 d5 r50 d30 h30 r5 f25 h25 l20 d10";

struct Figure {
    int x, y;
    std::string_view commands;
};

// The lottery ticket: a doubled frame and the tilted letters L O T O, each drawn twice a little
// apart. The L sets scale 5 and angle 350, which the O and T strings inherit.
constexpr Figure kTicket[] = {
    {450, 35, "c1 r150 d350 l150 u350"}, {455, 30, "c1 r150 d350 l150 u350"},
    {475, 180, "c3 s5 ta350 d40 r20"},   {477, 182, "c3 s5 ta350 d40 r20"},
    {500, 180, "c7 r20 d40 l20 u40"},    {502, 182, "c7 r20 d40 l20 u40"},
    {530, 180, "c9 r20 l10 d40"},        {532, 182, "c9 r20 l10 d40"},
    {555, 180, "c7 r20 d40 l20 u40"},    {557, 182, "c7 r20 d40 l20 u40"},
};

// The segment digits 0 to 9, 40 x 80 pixels on a grey (colour 8) field; each string is "ta0"
// joined in front of the digit's body. The 1 moves to its stroke in the grey of the field.
constexpr std::string_view kDigitBodies[] = {
    " c3 r40 d80 l40 u80",
    " c8 r20 c3 d80",
    " c3 r40 d40 l40 d40 r40",
    " c3 r40 d40 l40 r40 d40 l40",
    " c3 d40 r40 d40",
    " c3 r40 l40 d40 r40 d40 l40",
    " c3 r40 l40 d80 r40 u40 l40",
    " c3 r40 d80",
    " c3 d80 r40 u40 l40 r40 u40 l40",
    " c3 r40 d80 l40 r40 u40 l40 u40",
};

// A drawing string starts where the last point was set.
void drawFigure(Console& con, int x, int y, std::string_view commands) {
    con.setPoint(x, y);
    con.drawString(commands);
}

// Keeps the screen up until a key is pressed, or for a few seconds when none is: a timed hold
// rather than a plain key wait, so that a run with no keys at all still reaches the last screen.
void holdScreen(Console& con) {
    for (double waited = 0; waited < kScreenSeconds; waited += kPollSeconds) {
        con.pause(kPollSeconds);
        if (!con.machine().keys.empty()) {
            con.waitKey();
            return;
        }
    }
}

void printAt(Console& con, int row, int column, int color, std::string_view text, End end = End::line) {
    con.setColor(color);
    con.setCursor(row, column);
    con.print(text, end);
}

// The last row: the cursor stays on it, so that the screen does not scroll.
void promptAtBottom(Console& con, std::string_view text) { printAt(con, 25, 1, 7, text, End::stay); }

// One line in each of the colours from `first` to `last`.
void colorLines(Console& con, int row, int column, int first, int last) {
    for (int color = first; color <= last; ++color) printAt(con, row++, column, color, kCroatian);
}

}  // namespace

void demo(Console& con) {
    // ---- Mode 0: text, 80 x 25, sixteen colours on black and on blue.
    con.setMode(0);
    con.clear();
    printAt(con, 1, 1, 15, "Način 0: tekst, 80 x 25 znakova, 16 boja"_cp);
    colorLines(con, 3, 3, 1, 15);
    con.setColor(14, 1);
    con.setCursor(3, 40);
    con.print("╔══════════════════════════╗"_cp);
    con.setCursor(4, 40);
    con.print("║ Žuto na plavom: ĆUĐ ŠAŽ  ║"_cp);
    con.setCursor(5, 40);
    con.print("╚══════════════════════════╝"_cp);
    con.setColor(7, 0);
    promptAtBottom(con, "Pritisnite tipku za sljedeći način..."_cp);
    holdScreen(con);

    // ---- Mode 1: 320 x 200, four colours, with the gallows.
    con.setMode(1);
    con.setColor(0, 1);  // background black, palette 1: cyan, magenta, white
    con.clear();
    printAt(con, 1, 1, 3, "Način 1: 320 x 200, 4 boje"_cp);
    printAt(con, 3, 1, 1, "čćđšž ČĆĐŠŽ u boji 1"_cp);
    printAt(con, 4, 1, 2, "čćđšž ČĆĐŠŽ u boji 2"_cp);
    printAt(con, 5, 1, 3, "čćđšž ČĆĐŠŽ u boji 3"_cp);
    con.setColor(3);
    drawFigure(con, 105, 150, kGallows);
    con.drawCircle(250, 120, 40, 2);
    con.drawCircle(250, 120, 20, 1);
    promptAtBottom(con, "Pritisnite tipku..."_cp);
    holdScreen(con);

    // ---- Mode 8: 640 x 200, sixteen colours, 8 x 8 cells.
    con.setMode(8);
    con.clear();
    printAt(con, 1, 1, 15, "Način 8: 640 x 200, 16 boja, znakovi 8 x 8"_cp);
    colorLines(con, 3, 3, 9, 15);
    for (int color = 1; color <= 15; ++color) con.fillBox(340 + 18 * color, 40, 352 + 18 * color, 120, color);
    con.drawBox(350, 30, 634, 130, 15);
    promptAtBottom(con, "Pritisnite tipku..."_cp);
    holdScreen(con);

    // ---- Mode 9: 640 x 350, two pages; the second page is drawn while the first is shown.
    con.setMode(9);
    con.clear();
    printAt(con, 1, 1, 15, "Način 9: 640 x 350, 16 boja, dvije stranice"_cp);
    printAt(con, 3, 1, 7, "Ovo je stranica 0; stranica 1 crta se skrivena."_cp);
    con.setPages(1, 0);
    con.clear();
    printAt(con, 1, 1, 15, "Način 9: stranica 1, nacrtana dok se gledala stranica 0"_cp);
    colorLines(con, 3, 3, 1, 15);
    for (int r = 10; r <= 150; r += 10) con.drawCircle(480, 180, r, r / 10);
    con.pause(kPageSeconds);
    con.setPages(1, 1);
    promptAtBottom(con, "Pritisnite tipku..."_cp);
    holdScreen(con);
    con.setPages(0, 0);

    // ---- Mode 12: 640 x 480, every figure of the suite.
    con.setMode(12);
    con.clear();
    printAt(con, 1, 1, 15, "Način 12: 640 x 480, 16 boja, 80 x 30 znakova"_cp);
    printAt(con, 2, 2, 14, "Obrazac"_cp);
    printAt(con, 2, 42, 14, "Vješala"_cp);
    printAt(con, 17, 3, 11, "UKUPNO: 1234 kWh"_cp);
    printAt(con, 17, 29, 11, "01.12.26"_cp);
    printAt(con, 17, 42, 11, "08:00"_cp);
    colorLines(con, 19, 1, 9, 13);
    printAt(con, 24, 1, 7, "Znamenke 0 - 9:"_cp);

    // The form grid and its boxes, drawn in the foreground colour.
    con.setColor(15);
    drawFigure(con, 10, 40, kFormGrid);
    drawFigure(con, 10, 250, kTotalBox);
    drawFigure(con, 220, 250, kDateBox);
    drawFigure(con, 320, 250, kHourBox);

    con.setColor(6);
    drawFigure(con, 330, 160, kGallows);

    for (const auto& figure : kTicket) drawFigure(con, figure.x, figure.y, figure.commands);
    // The letters left scale 5 and angle 350 in force; the digits are drawn at scale 4.
    con.drawString("s4 ta0");

    con.fillBox(5, 386, 634, 474, 8);
    for (int digit = 0; digit <= 9; ++digit)
        drawFigure(con, 20 + 62 * digit, 390, "ta0" + std::string(kDigitBodies[digit]));

    con.waitKey();
}
