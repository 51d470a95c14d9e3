// The state of one running program's machine: screen, keyboard buffer, drawing and music state,
// random generator, disks and printer. Shared by the console's concerns and read by the backends.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/screen/draw.h"
#include "platform/screen/font.h"
#include "platform/sound/music.h"
#include "platform/text/numbers.h"
#include "platform/settings.h"
#include "platform/screen/surface.h"

// ---------------------------------------------------------------- How a program stops
// A run-time error: the program ends with this one-line message.
struct RuntimeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct ProgramEnded {};      // the end operation
struct ProgramRestarted {};  // the restart operation
// Started again from the top as a new run (the window's recording key): as a restart, and the keys
// typed ahead and the print job end too.
struct ProgramStartedAfresh {};
struct ProgramStopped {      // stopped from outside: window closed, headless limit reached
    std::string reason;
    bool failure = false;    // a script `wait` that timed out
};

// ---------------------------------------------------------------- Screen
struct ModeInfo {
    int mode = 0;
    int width = 720, height = 400;  // pixels of the picture
    int columns = 80, rows = 25;
    int cellWidth = 9, cellHeight = 16;
    bool text = true;
    int pages = 1;
    int colors = 16;
};

// The text cursor while a read waits for keys: at the screen's cursor, an underline when typing
// inserts and a half-cell block when it overwrites. Only a window shows it, over the picture; it is
// never part of the screen's pixels or text.
struct InputCursor {
    bool shown = false;
    bool overwrite = false;
    bool operator==(const InputCursor&) const = default;
};

struct Cell {
    uint8_t code = ' ';
    uint8_t fg = 7;
    uint8_t bg = 0;
};

class Screen {
public:
    Screen();
    void setMode(int mode);
    const ModeInfo& info() const { return info_; }
    const Font& font() const;

    // Text: rows and columns from 1.
    void putText(std::string_view text);   // at the cursor, wrapping, scrolling, control characters
    void lineEnd();                        // to the next line, scrolling the window at its bottom
    void nextZone();
    void clear();
    void setCursor(int row, int column);
    void placeCursor(int row, int column);  // like setCursor, but column may be one past the last
    void setWindow(int top, int bottom);
    int row() const { return row_; }
    int column() const { return column_ > info_.columns ? info_.columns : column_; }
    int rawColumn() const { return column_; }  // info_.columns + 1 while a wrap is pending
    int windowTop() const { return top_; }
    int windowBottom() const { return bottom_; }
    void putCell(int row, int column, uint8_t code);  // one cell in the current colours, no cursor move

    // Colours.
    int foreground = 7;
    int background = 0;
    int cgaPalette = 1;
    int colorMask() const { return info_.colors - 1; }
    int foregroundIndex() const { return foreground & colorMask(); }

    // Graphics.
    Surface& drawn() { return pages_[drawnPage_]; }
    const Surface& shown() const { return pages_[shownPage_]; }
    Surface& page(int n) { return pages_[n]; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    void setPages(int drawn, int shown);
    int drawnPage() const { return drawnPage_; }
    int shownPage() const { return shownPage_; }
    PenPoint lastPoint;
    InputCursor inputCursor;

    void copyPage(int from, int to);        // pixels and the text read from them

    // What the screen shows.
    Frame frame();                          // renders text mode into pixels first
    // Code page 852 bytes, one string per row, read back from the pixels in graphics modes. Kept
    // current cell by cell: only the cells whose pixels changed are read again.
    const std::vector<std::string>& textRows();
    // For each row of textRows(), a number that changes whenever the row's text changes.
    const std::vector<uint64_t>& rowVersions() { textRows(); return rowVersions_; }
    // Reads every cell again at the next textRows(), as after a change of mode.
    void forgetText();
    std::array<Rgb, 16> palette() const;

    // Bumped on every change, so that read-backs and presents happen only when something changed.
    uint64_t generation = 0;
    void touched() {
        ++generation;
        if (info_.text || drawnPage_ == shownPage_) ++shownGeneration;
    }
    // Bumped only when what the screen shows may have changed: drawing on a hidden page leaves it.
    uint64_t shownGeneration = 0;
    void shownTouched() {
        ++generation;
        ++shownGeneration;
    }

private:
    // The text last read back from a page's pixels, good for the cells that are not marked on
    // the page; the ink is told from the background colour it was read with.
    struct PageText {
        std::vector<std::string> rows;
        int background = -1;  // -1: never read
    };

    void scrollWindow();
    void paintCell(int row, int column, uint8_t code, uint8_t fg, uint8_t bg);
    void renderText();
    void readPageText(int page);
    uint8_t readCell(const Surface& page, int row, int column) const;

    ModeInfo info_;
    std::vector<Surface> pages_;
    std::vector<PageText> pageText_;
    std::vector<Cell> cells_;  // text mode
    int drawnPage_ = 0, shownPage_ = 0;
    int row_ = 1, column_ = 1;
    int top_ = 1, bottom_ = 25;
    uint64_t renderedGeneration_ = ~0ull;
    uint64_t textGeneration_ = ~0ull;
    std::vector<std::string> text_;
    std::vector<uint64_t> rowVersions_;
    uint64_t lastRowVersion_ = 0;
};

// ---------------------------------------------------------------- Keyboard
// Every key stays here until the program reads it. A key is one code page 852 byte, or two bytes
// (0 and the scan code) for function, cursor and editing keys.
class KeyBuffer {
public:
    void push(std::string_view key);
    void pushText(std::string_view cp852);  // one key per byte
    bool empty() const { return keys_.empty(); }
    std::string pop();
    void clear() { keys_.clear(); }
    std::size_t size() const { return keys_.size(); }
    uint64_t popped = 0;  // keys read so far

private:
    // Two bytes a key however many wait (a script may type millions): a byte as it is, an extended
    // key as kExtended plus its scan code.
    static constexpr uint16_t kExtended = 0x100;
    std::deque<uint16_t> keys_;
};

// The scan codes of the extended keys.
namespace scan {
inline constexpr int up = 72, down = 80, left = 75, right = 77, home = 71, end = 79, pageUp = 73,
                     pageDown = 81, insert = 82, del = 83, f1 = 59, f11 = 133, f12 = 134;
}
std::string extendedKey(int scanCode);

// ---------------------------------------------------------------- Disks and printer
// The drive table: the host folder behind each DOS drive letter, and the program's current folder.
struct Disks {
    std::filesystem::path current = ".";
    std::map<char, std::filesystem::path> drives;  // upper-case letters; missing ones are `current`
};

// Where printer lines go. Lines are code page 852; a job ends when the program ends. A failure is
// a RuntimeError from any of the three.
class PrinterOutput {
public:
    virtual ~PrinterOutput() = default;
    virtual void line(std::string_view cp852) = 0;
    virtual void finish() {}
    virtual void check() {}  // a failure already known, raised now
};

// ---------------------------------------------------------------- The machine
class Machine {
public:
    explicit Machine(Backend& backend);
    // Clears what a restart clears: the drawing and music state, the random generator and a
    // printer line not yet ended. The screen stays as it is, and keys typed stay pending.
    void restart();
    // A restart on a fresh screen: mode 0 with its colours.
    void reset();
    // Takes the run's settings: the `drive.X` folders go into the drive table, relative ones from
    // the current folder.
    void applySettings(const Settings& s);

    Backend& backend;
    Screen screen;
    KeyBuffer keys;
    DrawState drawState;
    MusicState musicState;
    RandomGenerator random;
    Disks disks;
    Settings settings;         // the run time's settings for this run (printer, drives)
    std::shared_ptr<PrinterOutput> printer;
    std::string printerLine;   // the printer line being built (End::stay)
    double soundEnd = 0;       // when the speaker's last sound ends
    unsigned hiddenDrawings = 0;  // drawings on a page not on view, counted for the backend's notices

    // Presents the screen when it changed; cheap to call often. While the screen is held the
    // change is only noted, and shown when the hold ends.
    void changed(bool urgent = false);
    bool screenHeld = false;
    bool heldChange = false;
    void record(const Event& e) { backend.record(e); }
};

// The beep of a full field: it does not hold the program, and sounds only when the speaker is
// quiet, so a paste or keys typed ahead past the end give one beep, not one for every key.
void fullFieldBeep(Machine& machine);
