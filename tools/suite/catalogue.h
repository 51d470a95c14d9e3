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
    const char* ends;         // how it ends, the very sentence of the README's list of programs
};

// The fourteen programs, in the order of the README; the launcher lists them as they stand here.
inline constexpr ProgramInfo kSuitePrograms[] = {
    {"meter-report", "Očitanja brojila trafostanice i energija u kWh",
     "Fills the reading form of a substation's billing meters: type each reading and register\n"
     "constant and press Enter; the form shows the energy in kWh of every register, the totals\n"
     "follow each screen, and the space bar leads to the next screen. Reads and writes no file.",
     "Ends with the space bar on the summary screen, after the last reading."},
    {"payroll", "Porez i prirez na dohodak radnika poduzeća",
     "Keeps the workers of a firm in poduzece.dat (in the current folder) and works out their\n"
     "income tax and surtax. Menu keys 1 to 9 and Enter: enter workers and incomes, compute,\n"
     "list on the screen or the printer, change a worker, sort by name, end (9).",
     "Ends with 9 in the menu."},
    {"scribe", "Pisanje, čitanje i pretraga tekstualnih datoteka",
     "Writes, appends to and reads DOS text files, searches them with FIND and lists folders with\n"
     "DIR. Menu keys: D write, C read (with a copy to the printer), P search, I list, K end.\n"
     "Reads and writes the text files you name.",
     "Ends with k in the menu."},
    {"combos39", "Loto 7 od 39: osam kombinacija na listiću",
     "Draws a lottery ticket and eight combinations of 7 numbers from 1 to 39, on the printer\n"
     "too when asked (answer d). Writes only to the printer.",
     "Ends with n at the last screen (d draws again)."},
    {"combos45", "Loto 6 od 45: osam kombinacija na listiću",
     "Draws a lottery ticket and eight combinations of 6 numbers from 1 to 45, on the printer\n"
     "too when asked (answer d). Writes only to the printer.",
     "Ends with n at the last screen (d draws again)."},
    {"keypiano", "Klavir na tipkovnici: sviranje, snimanje, melodije",
     "Plays notes on the digit keys 1 to 9 and records them. Then d at the replay question\n"
     "replays the tune, and the save question that follows saves it (answer d and a name) as a\n"
     ".muz file (a memory image of 500 bytes) in the current folder; a tune saved so can be\n"
     "loaded at the start instead of playing one.",
     "0 ends the recording; n at the replay question ends it, and so does the answer to the save question."},
    {"cyclechart", "Bioritam: tjelesni, osjećajni i umni ciklus",
     "Asks a name, the birth date and today's date (day,month,year) and draws the physical,\n"
     "emotional and intellectual cycles for 41 days. Reads and writes no file.",
     "Any key ends it once the chart is drawn."},
    {"hangman", "Vješala: pogađanje riječi slovo po slovo",
     "Choose a word by its number (1 to 20), then guess its letters one at a time with Enter;\n"
     "five misses hang the man. Reads and writes no file.",
     "After a game, k ends it (the space bar starts a new game)."},
    {"toneplayer", "Sviranje datoteke tonova uz stupce i oznaku",
     "Lists the tone files music? of the current folder with DIR, asks a file name and plays its\n"
     "pairs of frequency (Hz) and duration (ticks of 1/18.2 s), ended by 0, 0, with bars and a\n"
     "marker. Reads the file you name.",
     "Any key ends it after the tune."},
    {"bigclock", "Digitalni sat s velikim znamenkama",
     "Shows the time in large segment digits with a blinking colon, the seconds and the date.\n"
     "Reads and writes no file.",
     "Any key ends it."},
    {"rainsong", "Dječja pjesma \"Kiša pada\" uz stihove",
     "Shows the three verses of the rain song line by line as its tune plays. Reads and writes\n"
     "no file.",
     "The space bar ends it after the song."},
    {"anthem", "Hrvatska himna \"Lijepa naša domovino\"",
     "Shows the title, a chequered flag and the stanza line by line with its tune, then plays the\n"
     "whole tune once more. Reads and writes no file.",
     "Any key ends it once the tune is over."},
    {"melody", "Kratka melodija razloženih akorda",
     "Plays its melody over and over under a title. Reads and writes no file.",
     "Any key ends it after the figure that is playing."},
    {"ripple", "Tekst koji putuje po valu",
     "Animates the credit line along a wave across the screen. Reads and writes no file.",
     "Any key ends it."},
};

// The keys of the window, which no program reads, for every help that tells of the window.
inline constexpr const char* kWindowKeysHelp =
    "Keys of the window:\n"
    "  Ctrl+Break    ends the program; one started from the launcher gives the list back\n"
    "  Ctrl+F5       saves the screen's picture (unscaled PNG)\n"
    "  Ctrl+F6       records the keys of one program run as a headless script: in a program it\n"
    "                starts the program again from the top, in the launcher's list it waits for\n"
    "                the next program; saved when the program ends (or at Ctrl+F6 again), its\n"
    "                first line the command that replays it from any folder: the program's\n"
    "                folder (--cwd), the settings file it read (--settings) and the clock\n"
    "  Ctrl+F7       starts and stops a video of the window with its sound (WebM); the program's\n"
    "                end, Ctrl+Break and closing the window stop it too\n"
    "  Alt+Enter     full screen on and off\n"
    "  Ctrl+V        types the text of the clipboard\n"
    "  Ctrl+Shift+C  copies the text of the screen\n"
    "Screenshots, scripts and videos go to Suite in the pictures folder (XDG_PICTURES_DIR, else\n"
    "~/Pictures), made at first use, never to the folder the program works in; a notice over the\n"
    "picture names the file and its folder for a few seconds, in full screen too.\n";
// The exit status of a command that could not start: no window can open (no display), or the
// suite's folder in the documents folder cannot be made.
inline constexpr int kCannotStartStatus = 6;
// Whether a window could open here: an X or Wayland display is named, or SDL's video driver is.
bool displayNamed();
// The one line that `command` says when no window can open, with its cause and what to do instead;
// `program` is the program it was to run, empty for the launcher.
std::string noDisplayMessage(std::string_view command, std::string_view program, std::string_view cause = "no display here");

std::span<const ProgramInfo> programCatalogue();  // the fourteen
// What a program's --help tells of it: its description, its help and how it ends.
std::string programHelpText(const ProgramInfo& info);
// One of the fourteen, or the tour of the console (demo); nullptr for a name the suite lacks.
const ProgramInfo* programInfo(std::string_view name);
std::string suiteVersion();

// The main of a deliverable (deliverable.cpp, with the window backend): `--help` and `--version`
// answer on standard output, anything else opens the window.
int deliverableMain(const char* name, Program program, int argc, char** argv);
