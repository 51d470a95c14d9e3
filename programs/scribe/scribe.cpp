// scribe: writes, appends, reads and searches text files and lists directories from a drawn menu.
// The reading can copy every line to the printer, converted from the 7-bit letter code if asked.
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/text/letters.h"

namespace {

constexpr double kKeyToneHz = 800;  // the tone that answers a menu key
constexpr double kKeyToneTicks = 1;
constexpr int kBackgroundColor = 1, kFrameColor = 3, kShadowColor = 5, kBoxColor = 6, kBlack = 0;
constexpr int kMenuColor = 5, kKeyColor = 10;

// The frame, in the order it is drawn: filled boxes and outlines, corners in pixels.
struct Box {
    int x1, y1, x2, y2, color;
    bool filled;
};
constexpr Box kFrameBoxes[] = {
    {2, 2, 638, 478, kBackgroundColor, true},
    {1, 1, 638, 478, kFrameColor, false},
};
constexpr Box kPanelBoxes[] = {
    {65, 45, 550, 85, kShadowColor, true},  // the title's shadow
    {70, 50, 555, 90, kBoxColor, true},     // the title's box
    {84, 120, 522, 200, kShadowColor, true},  // behind the menu lines
    {168, 390, 465, 423, kBlack, true},     // the credit line's plate
    {165, 387, 468, 426, kShadowColor, false},
    {162, 385, 471, 429, kShadowColor, false},
};

// The credit line: the stroke over character 19 makes "racunala" read računala, the circle around
// character 27 rings the lone "c" as ©.
constexpr std::string_view kCredit = "Zbirka Suite za racunala  c  2026";
constexpr int kCreditRow = 26, kCreditColumn = 24;

constexpr std::string_view kTitle = " PISANJE, DOPISIVANJE I CITANJE TEKSTUALNIH DATOTEKA ";
constexpr int kTitleRow = 5, kTitleColumn = 14;

// The menu lines, each 55 characters wide at column 13, and the key each one names.
constexpr int kMenuColumn = 13, kMenuWidth = 55;
struct MenuLine {
    int row;
    std::string_view text;
};
constexpr MenuLine kMenu[] = {
    {9, " Pisanje u novu ili dopisivanje u staru datoteku - (D) "},
    {10, "          Citanje tekstualnih datoteka - (C)           "},
    {11, "             Pretrazivanje podataka - (P)              "},
    {12, "                  Kraj rada - (K)                      "},
    {13, "         Ispis datoteka u direktoriju - (I)            "},
};
constexpr bool menuLinesFit() {
    for (const MenuLine& line : kMenu)
        if (line.text.size() != kMenuWidth) return false;
    return true;
}
static_assert(menuLinesFit(), "every menu line is 55 characters wide");

// Carons over the C of CITANJE (row 5), the C of Citanje (row 10) and the z of Pretrazivanje (row 11).
struct Stroke {
    int x1, y1, x2, y2;
};
constexpr Stroke kCarons[] = {{298, 65, 302, 65}, {178, 144, 180, 144}, {249, 162, 253, 162}};

// The key disc: a green ring of radius 40 around a black disc of radius 20, the key at its centre.
constexpr int kDiscX = 315, kDiscY = 295, kRingRadius = 40, kDiscRadius = 20;
constexpr int kKeyRow = 19, kKeyColumn = 40;
constexpr int kScreenColumns = 80;

// Names typed for a DOS command line are taken as DOS takes them: a name, then perhaps switches
// ("tekst /w"), which go to the command as typed. A name that DOS would refuse is asked for again
// after a short word on the prompt's row about why.
constexpr std::string_view kNotInNames = "\"<>|+=;[]";  // nor a blank; ':' only after a drive letter
constexpr double kRefusalSeconds = 1.5;
constexpr std::string_view kBlankRefused = "Naziv ne smije imati razmak";
constexpr std::string_view kSignRefusedBefore = "Znak ", kSignRefusedAfter = " nije dopušten u nazivu"_cp;
constexpr std::string_view kSwitchRefused = "Iza znaka / treba slovo prekidača (npr. /w)"_cp;
constexpr std::string_view kNameAfterSwitchRefused = "Iza prekidača ne može doći naziv"_cp;
constexpr std::string_view kDriveRefused = "Disk se označava slovom (c: ili a:)"_cp;

void drawBox(Console& con, const Box& box) {
    if (box.filled)
        con.fillBox(box.x1, box.y1, box.x2, box.y2, box.color);
    else
        con.drawBox(box.x1, box.y1, box.x2, box.y2, box.color);
}

void drawFrame(Console& con) {
    con.clear();
    con.setMode(12);
    for (const Box& box : kFrameBoxes) drawBox(con, box);
    con.floodFill(0, 0, kFrameColor, kFrameColor);
    for (const Box& box : kPanelBoxes) drawBox(con, box);
}

void waitForSpace(Console& con) {
    con.clear();
    con.print("pritisnite >SPACE<");
    while (con.pollKey() != " ") {
    }
}

void waitForAnyKey(Console& con) { con.waitKey(); }

// Why DOS would refuse `answer` (a name, then perhaps switches), or "" when it takes it. A drive
// letter may lead the name only `withDrive`.
std::string refusalOf(std::string_view answer, bool withDrive) {
    std::size_t i = 0;
    for (; i < answer.size() && answer[i] != '/' && answer[i] != ' '; ++i) {
        const char c = answer[i];
        const bool driveColon = c == ':' && withDrive && i == 1;
        if (static_cast<unsigned char>(c) < ' ' || kNotInNames.find(c) != std::string_view::npos ||
            (c == ':' && !driveColon))
            return std::string(kSignRefusedBefore) + c + std::string(kSignRefusedAfter);
    }
    const std::size_t nameEnd = i;
    while (i < answer.size() && answer[i] == ' ') ++i;
    if (i < answer.size() && answer[i] != '/') return std::string(i > nameEnd ? kBlankRefused : kSwitchRefused);
    while (i < answer.size()) {
        // A switch: the slash and at least one sign, up to a blank or the next slash.
        const std::size_t start = ++i;
        for (; i < answer.size() && answer[i] != '/' && answer[i] != ' '; ++i)
            if (answer[i] == '"') return std::string(kSignRefusedBefore) + '"' + std::string(kSignRefusedAfter);
        if (i == start) return std::string(kSwitchRefused);
        while (i < answer.size() && answer[i] == ' ') ++i;
        if (i < answer.size() && answer[i] != '/') return std::string(kNameAfterSwitchRefused);
    }
    return {};
}

// The reason stands on the prompt's row for a moment; then the row is clear for the question.
void showRefusal(Console& con, int row, std::string_view why) {
    std::string shown(why);
    shown.resize(kScreenColumns, ' ');
    con.setCursor(row, 1);
    con.print(shown, End::stay);
    con.pause(kRefusalSeconds);
    con.setCursor(row, 1);
    con.print(std::string(kScreenColumns, ' '), End::stay);
    con.setCursor(row, 1);
}

// A name that goes into a DOS command line, asked again while DOS would refuse it.
std::string inputCommandName(Console& con, std::string_view prompt, bool withDrive) {
    for (;;) {
        const int row = con.cursorRow();
        std::string name = con.inputText(prompt);
        std::string why = refusalOf(name, withDrive);
        if (why.empty()) return name;
        showRefusal(con, row, why);
    }
}

// Inside FIND's quotes a quote is written twice, so a typed quote is searched for, not a string end.
std::string quotedForFind(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

void writeText(Console& con) {
    waitForSpace(con);
    con.clear();
    std::string fileName = con.inputText("Naziv datoteke");
    con.clear();
    con.print("Unesi podatak i pritisni Enter (za kraj unosa pritisni samo Enter) !");
    con.print(std::string(68, '='));
    TextFile file = con.openText(fileName, TextMode::append);
    for (;;) {
        std::string line = con.inputLine("");
        if (line.empty()) break;
        file.writeLine(line);
    }
    con.print(std::string(36, '.') + " Pritisnite neki taster za meni !");
    file.close();
    waitForAnyKey(con);
}

void askConversion(Console& con, bool& conversionOn) {
    con.clear();
    if (con.inputText("Želite li izvršiti konverziju monitorskih slova u slova za printer D/N"_cp) == "d")
        conversionOn = true;
}

void readText(Console& con, bool& conversionOn) {
    waitForSpace(con);
    bool printOn = false;
    con.clear();
    std::string fileName = con.inputText("Unesite put i naziv datoteke (npr c:\\tekst\\brojevi.txt)");
    con.clear();
    std::string printerAnswer = con.inputText("Ispis na printer (d/n)");
    if (printerAnswer == "d") askConversion(con, conversionOn);
    con.clear();
    if (printerAnswer == "d") printOn = true;

    TextFile file = con.openText(fileName, TextMode::input);
    con.print(" PODACI IZ DATOTEKE: \"" + fileName + "\"   - za listanje prit. taster \x19");
    con.print(std::string(77, '-'));
    con.newLine();
    // The heading stays in place while the lines of the file scroll below it.
    con.setTextWindow(3, 25);
    // A file with no data at all has no line to show: it goes straight to the closing line.
    while (!file.atEnd()) {
        std::string line = file.readLine();
        con.print(line);
        if (conversionOn) line = convertLetters(line);
        if (printOn) con.printerPrint(line);
        waitForAnyKey(con);
    }
    con.print(std::string(61, '-') + " kraj podataka");
    con.print("pritisnite taster (K)");
    file.close();
    while (con.pollKey() != "k") {
    }
    con.setTextWindow(1, 25);
}

void searchText(Console& con) {
    waitForSpace(con);
    con.clear();
    std::string fileName = inputCommandName(con, "Naziv datoteke koju želite pretražiti"_cp, true);
    std::string searched = con.inputText("Unesite neki poznati podatak");
    con.clear();
    // No blank between the closing quote and the file name.
    con.runCommand("find " + quotedForFind(searched) + fileName);
    con.newLine();
    con.print(std::string(52, '_') + " prit. neki taster");
    waitForAnyKey(con);
}

void listDirectory(Console& con) {
    waitForSpace(con);
    con.clear();
    // Only the first character of the answer names the drive: c, c: and cd all give c:.
    // A quote or a slash there would change the words of the command line.
    std::string drive;
    for (;;) {
        const int row = con.cursorRow();
        drive = con.inputText("Koji disk želite pregledati (c: ili a:)"_cp).substr(0, 1);
        if (drive != "\"" && drive != "/") break;
        showRefusal(con, row, kDriveRefused);
    }
    drive += ":";
    std::string directory = inputCommandName(con, "Koji direktorij", false);
    std::string path = drive + "\\" + directory;
    con.runCommand(" dir " + path + " /p ");
    con.print(std::string(54, '-') + "  prit. neki taster");
    waitForAnyKey(con);
}

// Control keys and the two-byte function and cursor keys have no character to show.
std::string shownKey(const std::string& key) {
    return key.size() == 1 && static_cast<unsigned char>(key[0]) >= ' ' ? key : std::string();
}

// One pass of the key disc: waits for a key, shows it in the disc and returns it. `lastKey` is the
// key the disc shows from the pass before: the fill from the centre wipes whatever part of its
// glyph crosses the centre pixel, so it is shown again until the next key comes.
std::string keyPass(Console& con, const std::string& lastKey) {
    con.setColor(kKeyColor);
    con.drawCircle(kDiscX, kDiscY, kRingRadius);
    con.drawCircle(kDiscX, kDiscY, kDiscRadius, kBlack);
    con.floodFill(kDiscX, kDiscY, kBlack, kBlack);
    if (!lastKey.empty()) {
        con.setCursor(kKeyRow, kKeyColumn);
        con.print(shownKey(lastKey));
    }
    con.setCursor(kKeyRow, kKeyColumn);
    std::string key = con.waitKey();
    con.print(shownKey(key));
    return key;
}

}  // namespace

void scribe(Console& con) {
    for (;;) {
        bool conversionOn = false;
        drawFrame(con);

        con.setCursor(kCreditRow, kCreditColumn);
        con.print(kCredit);
        con.drawLine(330, 399, 333, 399);
        con.drawCircle(395, 408, 10);

        con.setCursor(kTitleRow, kTitleColumn);
        con.setColor(kMenuColor);
        con.print(kTitle);
        for (int i = 0; i < 3; ++i) con.newLine();
        for (const MenuLine& line : kMenu) {
            con.setCursor(line.row, kMenuColumn);
            con.print(line.text);
        }
        for (const Stroke& caron : kCarons) con.drawLine(caron.x1, caron.y1, caron.x2, caron.y2);

        std::string key;
        do {
            key = keyPass(con, key);
        } while (key != "k" && key != "d" && key != "c" && key != "p" && key != "i");
        con.tone(kKeyToneHz, kKeyToneTicks);
        if (key == "k") {
            con.clear();
            con.end();
        }
        if (key == "d") writeText(con);
        if (key == "c") readText(con, conversionOn);
        if (key == "p") searchText(con);
        if (key == "i") listDirectory(con);
    }
}
