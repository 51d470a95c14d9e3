// What the suite tells a person about its programs: the one-line description of each deliverable
// and its help (what it does, its keys, the files it reads and writes), in the order of the README.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"

struct ProgramInfo {
    const char* name;
    const char* description;  // one line, Croatian, UTF-8
    const char* help;         // a few lines, UTF-8
};

// The fourteen programs, in the order of the README; the launcher lists them as they stand here.
inline constexpr ProgramInfo kSuitePrograms[] = {
    {"meter-report", "Očitanja brojila trafostanice i energija u kWh",
     "Fills the reading form of a substation's billing meters: type each reading and register\n"
     "constant and press Enter; the form shows the energy in kWh of every register, the totals\n"
     "follow each screen, and the space bar leads to the next screen. Reads and writes no file."},
    {"payroll", "Porez i prirez na dohodak radnika poduzeća",
     "Keeps the workers of a firm in poduzece.dat (in the current folder) and works out their\n"
     "income tax and surtax. Menu keys 1 to 9 and Enter: enter workers and incomes, compute,\n"
     "list on the screen or the printer, change a worker, sort by name, end (9)."},
    {"scribe", "Pisanje, čitanje i pretraga tekstualnih datoteka",
     "Writes, appends to and reads DOS text files, searches them with FIND and lists folders with\n"
     "DIR. Menu keys: D write, C read (with a copy to the printer), P search, I list, K end.\n"
     "Reads and writes the text files you name."},
    {"combos39", "Loto 7 od 39: osam kombinacija na listiću",
     "Draws a lottery ticket and eight combinations of 7 numbers from 1 to 39, on the printer\n"
     "too when asked (answer d). At the end, d draws again and n ends. Writes only to the printer."},
    {"combos45", "Loto 6 od 45: osam kombinacija na listiću",
     "Draws a lottery ticket and eight combinations of 6 numbers from 1 to 45, on the printer\n"
     "too when asked (answer d). At the end, d draws again and n ends. Writes only to the printer."},
    {"keypiano", "Klavir na tipkovnici: sviranje, snimanje, melodije",
     "Plays notes on the digit keys 1 to 9 and records them; 0 ends the recording. Then d\n"
     "replays the tune and n goes on; a tune can be saved to and loaded from a .muz file\n"
     "(a memory image of 500 bytes) in the current folder."},
    {"cyclechart", "Bioritam: tjelesni, osjećajni i umni ciklus",
     "Asks a name, the birth date and today's date (day,month,year) and draws the physical,\n"
     "emotional and intellectual cycles for 41 days. Any key ends it once the chart is complete.\n"
     "Reads and writes no file."},
    {"hangman", "Vješala: pogađanje riječi slovo po slovo",
     "Choose a word by its number (1 to 20), then guess its letters one at a time with Enter;\n"
     "five misses hang the man. At the end the space bar starts a new game and k ends.\n"
     "Reads and writes no file."},
    {"toneplayer", "Sviranje datoteke tonova uz stupce i oznaku",
     "Lists the tone files music? of the current folder with DIR, asks a file name and plays its\n"
     "pairs of frequency (Hz) and duration (ticks of 1/18.2 s), ended by 0, 0, with bars and a\n"
     "marker. A key ends it after the tune. Reads the file you name."},
    {"bigclock", "Digitalni sat s velikim znamenkama",
     "Shows the time in large segment digits with a blinking colon, the seconds and the date.\n"
     "Any key ends it. Reads and writes no file."},
    {"rainsong", "Dječja pjesma \"Kiša pada\" uz stihove",
     "Shows the three verses of the rain song line by line as its tune plays. The space bar ends\n"
     "it once the song is over. Reads and writes no file."},
    {"anthem", "Hrvatska himna \"Lijepa naša domovino\"",
     "Shows the title, a chequered flag and the stanza line by line with its tune, then plays the\n"
     "whole tune once more. A key ends it after the tune. Reads and writes no file."},
    {"melody", "Kratka melodija razloženih akorda",
     "Plays its melody over and over under a title. Any key ends it after the figure that is\n"
     "playing. Reads and writes no file."},
    {"ripple", "Tekst koji putuje po valu",
     "Animates the credit line along a wave across the screen. Any key ends it.\n"
     "Reads and writes no file."},
};

// The keys of the window, which no program reads, for every help that tells of the window.
inline constexpr const char* kWindowKeysHelp =
    "Keys of the window:\n"
    "  Ctrl+Break    ends the program; one started from the launcher gives the list back\n"
    "  Ctrl+F5       saves the screen's picture (unscaled PNG) in the pictures folder\n"
    "  Ctrl+F6       records the keys of one program run as a headless script: in a program it\n"
    "                starts the program again from the top, in the launcher's list it waits for\n"
    "                the next program; saved in the pictures folder when the program ends (or at\n"
    "                Ctrl+F6 again), its first line the command that replays it\n"
    "  Alt+Enter     full screen on and off\n"
    "  Ctrl+V        types the text of the clipboard\n"
    "  Ctrl+Shift+C  copies the text of the screen\n"
    "The title tells for a few seconds what Ctrl+F5 and Ctrl+F6 did and the file's name. The\n"
    "pictures folder is XDG_PICTURES_DIR, else ~/Pictures, else the current folder.\n";
// The exit status of a command that could not start: no window can open (no display), or the
// suite's folder in the documents folder cannot be made.
inline constexpr int kCannotStartStatus = 6;
// Whether a window could open here: an X or Wayland display is named, or SDL's video driver is.
bool displayNamed();
// The one line that `command` says instead of opening a window without a display, with what to do
// instead; `program` is the program it was to run, empty for the launcher.
std::string noDisplayMessage(std::string_view command, std::string_view program);

std::span<const ProgramInfo> programCatalogue();  // the fourteen
// One of the fourteen, or the tour of the console (demo); nullptr for a name the suite lacks.
const ProgramInfo* programInfo(std::string_view name);
std::string suiteVersion();

// The main of a deliverable (deliverable.cpp, with the window backend): `--help` and `--version`
// answer on standard output, anything else opens the window.
int deliverableMain(const char* name, Program program, int argc, char** argv);
