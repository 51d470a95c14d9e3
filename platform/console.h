// The console run time: the one interface through which every program of the suite does its screen,
// keyboard, sound, file, printer and clock work. All texts are code page 852 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/cp852.h"

class Backend;
class Machine;

// Where the cursor goes after a print.
enum class End {
    line,  // to the start of the next line (scrolling the text window at its bottom)
    stay,  // right after the printed text
    zone,  // to the start of the next 14-column print zone
};

enum class TextMode { input, output, append };

class Console;

// A random-access file of 128-byte records numbered from 1. Closed when destroyed or by close().
class RandomFile {
public:
    static constexpr int kRecordLength = 128;
    RandomFile(RandomFile&&) noexcept;
    RandomFile& operator=(RandomFile&&) noexcept;
    ~RandomFile();
    // Reads record n whole; bytes beyond the end of the file read as zero bytes.
    std::string get(int record);
    // Writes `bytes` (at most 128) at the start of record n; the rest of the record keeps what it
    // held. A record past the end of the file is written whole, zero bytes after the bytes given.
    void put(int record, std::string_view bytes);
    // The file's bytes, all of them; a file of more than 32767 records is refused unread.
    std::string contents();
    // Replaces the file's bytes at once: the new file is written beside the old, flushed and
    // renamed over it, so the file holds the old bytes or the new ones, never a mix.
    void replaceContents(std::string_view bytes);
    void close();

private:
    friend class Console;
    struct State;
    explicit RandomFile(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A text file opened for input, output or appending. Closed when destroyed or by close().
class TextFile {
public:
    TextFile(TextFile&&) noexcept;
    TextFile& operator=(TextFile&&) noexcept;
    ~TextFile();
    void writeLine(std::string_view line);    // the line and CR LF
    std::string readLine();                   // one whole line without its ending; past the end: run-time error
    float readNumber();                       // the next number; fields split at commas, blanks and line ends;
                                              // past the end or a field that is not a number: run-time error
    bool atEnd();                             // end-of-file test
    void close();

private:
    friend class Console;
    struct State;
    explicit TextFile(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class Console {
public:
    explicit Console(Backend& backend);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // ---------------------------------------------------------------- Screen
    void setMode(int mode);                   // 0 text 80x25; 1 320x200; 8 640x200; 9 640x350 two pages; 12 640x480 80x30
    void setPages(int drawn, int shown);      // mode 9: the page drawn on and the page shown, chosen apart
    void clear();                             // clears the text window's screen in the background colour, cursor home
    void setColor(int foreground);            // also the drawing colour of drawing strings
    void setColor(int foreground, int background);  // mode 1: background colour and palette 0 or 1
    void setCursor(int row);                  // a row alone keeps the column
    void setCursor(int row, int column);      // rows and columns from 1
    void setTextWindow(int top, int bottom);  // the rows that print and scroll; cursor to the top row
    void resetTextWindow();                   // every row of the mode
    void holdScreen();                        // later changes stay off the display until showScreen
    void showScreen();                        // shows the changes held since holdScreen as one picture
    int cursorRow() const;
    int cursorColumn() const;

    // ---------------------------------------------------------------- Text output
    void print(std::string_view text, End end = End::line);  // character 11 homes the cursor
    void print(float number, End end = End::line);           // " 12.5 ", "-.001 ", " 1.234568E+07 "
    void printFormatted(std::string_view format, float number, End end = End::line);  // "########": right-aligned whole number
    void newLine() { print(std::string_view{}, End::line); }

    // ---------------------------------------------------------------- Keyboard
    std::string pollKey();                    // "" when no key waits; no echo; extended keys as "\0" + scan code
    std::string checkKey();                   // as pollKey, but never lets time pass: a check between other work
    std::string readKeys(int count);          // waits for `count` key bytes; no echo
    std::string waitKey();                    // waits for one key and returns it; no echo
    std::string inputText(std::string_view prompt);   // prompted read of one text field (commas split fields)
    float inputNumber(std::string_view prompt);        // prompted read of one number, asked again until it is one
    std::vector<float> inputNumbers(std::string_view prompt, int count);  // `count` numbers on one line, asked again until they are
    std::vector<std::string> inputFields(std::string_view prompt, int count);  // `count` text fields
    std::string inputLine(std::string_view prompt);   // whole-line read: keeps commas and blanks
    // Every read shows "? " after a prompt that is not empty.

    // ---------------------------------------------------------------- Graphics (colour -1: the foreground)
    void setPoint(double x, double y, int color = -1);
    void drawLine(double x1, double y1, double x2, double y2, int color = -1);
    void drawBox(double x1, double y1, double x2, double y2, int color = -1);
    void fillBox(double x1, double y1, double x2, double y2, int color = -1);
    void drawCircle(double x, double y, double radius, int color = -1);  // round on the 4:3 picture
    void drawCircle(double x, double y, double radius, int color, double aspect);
    void floodFill(double x, double y, int fill, int border);
    void drawString(std::string_view commands);  // turtle drawing string from the last point touched
    int pointColor(double x, double y);          // -1 outside the screen
    void copyPage(int from, int to);

    // ---------------------------------------------------------------- Sound
    void tone(double hz, double ticks);       // ticks of 1/18.2 s; waits until it has sounded; 0 Hz is a rest
    void beep();                              // about 800 Hz for about a quarter of a second
    void playMusic(std::string_view music);   // music string; returns when the last note has ended

    // ---------------------------------------------------------------- Clock
    void pause(double seconds);
    std::string timeText();                   // "hh:mm:ss"
    std::string dateText();                   // "mm-dd-yyyy"
    double secondsSinceMidnight();

    // ---------------------------------------------------------------- Files
    RandomFile openRandom(std::string_view dosPath);  // created empty when missing
    TextFile openText(std::string_view dosPath, TextMode mode);
    void saveImage(std::string_view dosPath, std::string_view bytes, int segment, int offset);
    // Loads a memory image into `buffer` without writing past its end; returns the bytes loaded.
    std::size_t loadImage(std::string_view dosPath, std::string& buffer);

    // ---------------------------------------------------------------- Printer
    void printerPrint(std::string_view text, End end = End::line);
    void printerPrint(float number, End end = End::line);

    // ---------------------------------------------------------------- Numbers
    void reseed(double seed);                 // mixes into the running state
    float random();                           // uniform in [0, 1)

    // ---------------------------------------------------------------- System
    void runCommand(std::string_view commandLine);  // a DOS command (DIR, FIND), run to its end
    void checkpoint();                        // inside a long computation: where the run may be stopped (a closed window, a signal, a time limit)
    [[noreturn]] void end();                  // ends the program
    [[noreturn]] void error(std::string_view message); // ends the program with this run-time error
    [[noreturn]] void restart();              // starts the program again with all state cleared

    Machine& machine() { return *machine_; }

private:
    std::vector<std::string> inputChecked(std::string_view prompt, int count, bool numbers);
    std::unique_ptr<Machine> machine_;
};

// A program of the suite: a flat function over the console.
using Program = void (*)(Console&);
