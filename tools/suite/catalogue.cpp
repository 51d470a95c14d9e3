// The suite's own words about its programs, for `--help` and the deliverables' mains. The tour of
// the console (demo) comes after the fourteen.
#include "tools/suite/catalogue.h"


namespace {

constexpr ProgramInfo kPrograms[] = {
    {"meter-report", "Izvještaj o očitanju brojila trafostanice",
     "Fills the reading form of a substation's billing meters: type each reading and register\n"
     "constant and press Enter; the form shows the energy in kWh of every register, the totals\n"
     "follow each screen, and the space bar leads to the next screen. Reads and writes no file."},
    {"payroll", "Obračun poreza i prireza na osobni dohodak",
     "Keeps the workers of a firm in poduzece.dat (in the current folder) and works out their\n"
     "income tax and surtax. Menu keys 1 to 9 and Enter: enter workers and incomes, compute,\n"
     "list on the screen or the printer, change a worker, sort by name, end (9)."},
    {"scribe", "Pisanje, čitanje i pretraživanje tekstualnih datoteka",
     "Writes, appends to and reads DOS text files, searches them with FIND and lists folders with\n"
     "DIR. Menu keys: D write, C read (with a copy to the printer), P search, I list, K end.\n"
     "Reads and writes the text files you name."},
    {"combos39", "Lutrijske kombinacije 7 od 39 na nacrtanom listiću",
     "Draws a lottery ticket and eight combinations of 7 numbers from 1 to 39, on the printer\n"
     "too when asked (answer d). At the end, d draws again and n ends. Writes only to the printer."},
    {"combos45", "Lutrijske kombinacije 6 od 45 na nacrtanom listiću",
     "Draws a lottery ticket and eight combinations of 6 numbers from 1 to 45, on the printer\n"
     "too when asked (answer d). At the end, d draws again and n ends. Writes only to the printer."},
    {"keypiano", "Klavir na brojčanim tipkama: sviranje, snimanje i ponavljanje",
     "Plays notes on the digit keys 1 to 9 and records them; 0 ends the recording. Then d\n"
     "replays the tune and n goes on; a tune can be saved to and loaded from a .muz file\n"
     "(a memory image of 500 bytes) in the current folder."},
    {"cyclechart", "Bioritam: tri ciklusa i grafikon od 41 dan",
     "Asks a name, the birth date and today's date (day,month,year) and draws the physical,\n"
     "emotional and intellectual cycles for 41 days. Any key ends it once the chart is complete.\n"
     "Reads and writes no file."},
    {"hangman", "Vješala: pogodi riječ od pet slova",
     "Choose a word by its number (1 to 20), then guess its letters one at a time with Enter;\n"
     "five misses hang the man. At the end the space bar starts a new game and k ends.\n"
     "Reads and writes no file."},
    {"toneplayer", "Svirač tonskih datoteka s prikazom tonova",
     "Lists the tone files music? of the current folder with DIR, asks a file name and plays its\n"
     "pairs of frequency (Hz) and duration (ticks of 1/18.2 s), ended by 0, 0, with bars and a\n"
     "marker. A key ends it after the tune. Reads the file you name."},
    {"bigclock", "Digitalni sat s velikim znamenkama i datumom",
     "Shows the time in large segment digits with a blinking colon, the seconds and the date.\n"
     "Any key ends it. Reads and writes no file."},
    {"rainsong", "Pjesma o kiši: tri kitice uz melodiju",
     "Shows the three verses of the rain song line by line as its tune plays. The space bar ends\n"
     "it once the song is over. Reads and writes no file."},
    {"anthem", "Himna: naslov, kitica i melodija",
     "Shows the title, a chequered flag and the stanza line by line with its tune, then plays the\n"
     "whole tune once more. A key ends it after the tune. Reads and writes no file."},
    {"melody", "Melodija koja se ponavlja dok se ne pritisne tipka",
     "Plays its melody over and over under a title. Any key ends it after the figure that is\n"
     "playing. Reads and writes no file."},
    {"ripple", "Tekst koji putuje na valu",
     "Animates the credit line along a wave across the screen. Any key ends it.\n"
     "Reads and writes no file."},
    {"demo", "Obilazak načina rada zaslona, boja i crteža",
     "A tour of the text and graphics modes with coloured Croatian text and drawings; the space\n"
     "bar moves on. Reads and writes no file."},
};

}  // namespace

std::span<const ProgramInfo> programCatalogue() { return kPrograms; }

const ProgramInfo* programInfo(std::string_view name) {
    for (const ProgramInfo& p : kPrograms)
        if (name == p.name) return &p;
    return nullptr;
}

std::string suiteVersion() { return SUITE_VERSION; }
