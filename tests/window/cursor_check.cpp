// The text cursor in a real window (a virtual X display in CI): while a read waits, screenshots
// taken over one second must show the cursor at the insertion point both on and off, an underline
// while typing inserts (in mode 0) and a half-cell block while it overwrites (in mode 12, over a
// drawn box), and everything else exactly as the headless run's picture of the same screen, which
// has no cursor at all. Run as `cursor_check`; it starts itself again as `cursor_check --child` for
// the program in the window. Exit status 0 when all is seen, 1 when not, 77 when skipped.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/backends/headless/headless.h"
#include "platform/backends/window/window.h"
#include "tests/window/x_display.h"

namespace {

constexpr const char* kTitle = "cursor-check";
constexpr double kPictureTimeout = 10;  // seconds a picture may take to appear
constexpr double kBlinkWatchSeconds = 1.0;
constexpr int kTextInk = 14, kTextPaper = 1;
constexpr int kGraphicsInk = 10, kBoxColor = 4;

void cursorProgram(Console& con) {
    con.setColor(kTextInk, kTextPaper);
    con.clear();
    con.setCursor(3, 5);
    con.print("Kursor u tekstu");
    con.setCursor(5, 5);
    con.inputLine("Ime");

    con.setMode(12);
    con.fillBox(200, 136, 420, 170, kBoxColor);
    con.setColor(kGraphicsInk);
    con.setCursor(10, 20);
    con.inputLine("Grafika");
    con.waitKey();
}

// The same session as the keys typed below.
const char* kScript =
    "wait Ime?\n"
    "type abc\n"
    "sleep 0.1\n"
    "snap text\n"
    "key enter\n"
    "wait Grafika\n"
    "snap graphicsPrompt\n"
    "type xy\n"
    "key ins\n"
    "sleep 0.1\n"
    "snap graphics\n"
    "key enter\n"
    "key space\n";

// Where the cursor stands on each snap: its cell, and its scan lines in the cell.
struct CursorSpot {
    const char* snap;
    int row, column;             // the insertion point
    int cellWidth, cellHeight;
    int firstLine, lastLine;     // scan lines of the cursor in the cell
    int ink;                     // the colour typed text takes
    const char* shape;
    SourceRect cell() const {
        return {(column - 1) * cellWidth, (row - 1) * cellHeight, column * cellWidth, row * cellHeight};
    }
};

// "Ime? " at column 5 and "abc": column 13; "Grafika? " at column 20 and "xy": column 31.
constexpr CursorSpot kSpots[] = {
    {"text", 5, 13, 9, 16, 13, 14, kTextInk, "an underline"},
    {"graphics", 10, 31, 8, 16, 8, 15, kGraphicsInk, "a half-cell block"},
};

bool waitForPicture(const std::string& windowId, const ScreenShot& shot, const std::filesystem::path& file,
                    SourceRect skip = {}) {
    return waitForShot(windowId, shot, file, kPictureTimeout, skip).bad == 0;
}

// Watches the cursor for one second: every screenshot shows the headless picture outside the
// cursor's cell, and in it either the cursor's lines in the ink (the rest of the cell as headless)
// or the headless cell alone; both must be seen.
bool watchBlink(const std::string& windowId, const HeadlessResult& headless, const CursorSpot& spot,
                const std::filesystem::path& dir) {
    const ScreenShot& shot = headless.snaps.at(spot.snap);
    const SourceRect cell = spot.cell();
    const Rgb ink = shot.palette[spot.ink];

    // The headless picture has no cursor: the cursor's lines there are not all the ink.
    bool headlessInk = true;
    for (int y = cell.y0 + spot.firstLine; y <= cell.y0 + spot.lastLine; ++y)
        for (int x = cell.x0; x < cell.x1; ++x) headlessInk = headlessInk && shot.pixel(x, y) == spot.ink;
    if (headlessInk) {
        std::printf("FAILED: %s: the headless picture shows a cursor\n", spot.snap);
        return false;
    }

    std::filesystem::path file = dir / (std::string(spot.snap) + "-blink.ppm");
    if (!waitForPicture(windowId, shot, file, cell)) {
        std::printf("FAILED: %s: the window never showed the headless picture around the cursor\n", spot.snap);
        return false;
    }
    int on = 0, off = 0, shots = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kBlinkWatchSeconds);
    while (std::chrono::steady_clock::now() < end) {
        Picture window;
        if (!grabWindow(windowId, file, window)) continue;
        ++shots;
        std::string why;
        long bad = mismatches(window, shot, why, cell);
        if (bad != 0) {
            std::printf("FAILED: %s: %ld pixels outside the cursor's cell differ from the headless screen\n", spot.snap, bad);
            return false;
        }
        bool lit = true, plain = true;
        for (int y = cell.y0; y < cell.y1; ++y)
            for (int x = cell.x0; x < cell.x1; ++x) {
                bool cursorLine = y - cell.y0 >= spot.firstLine && y - cell.y0 <= spot.lastLine;
                bool asHeadless = showsColor(window, shot, x, y, shot.palette[shot.pixel(x, y) & 15]);
                plain = plain && asHeadless;
                lit = lit && (cursorLine ? showsColor(window, shot, x, y, ink) : asHeadless);
            }
        if (lit) ++on;
        else if (plain) ++off;
        else {
            std::printf("FAILED: %s: the cursor's cell is neither %s nor the headless cell\n", spot.snap, spot.shape);
            return false;
        }
    }
    std::printf("%s: %s: %d screenshots in %.1f s, cursor on in %d, off in %d\n", on && off ? "ok" : "FAILED",
                spot.snap, shots, kBlinkWatchSeconds, on, off);
    return on > 0 && off > 0;
}

int driver(const char* self) {
    if (int skip = skipUnlessReady({"xdotool", "import"})) return skip;

    HeadlessOptions options;
    options.script = kScript;
    HeadlessResult headless = runHeadless(cursorProgram, options);
    if (headless.snaps.size() != 3 || headless.outcome.how != RunOutcome::ended) {
        std::printf("FAILED: the headless run did not reach every step: %s\n", headless.outcome.message.c_str());
        return 1;
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("cursor-check-" + std::to_string(getpid()));
    useSettings(dir, "scale = 2\n");

    pid_t child = startChild(self);
    if (child < 0) {
        std::printf("FAILED: cannot start the window\n");
        return 1;
    }
    std::string windowId = waitForWindow(child);

    bool ok = false;
    if (windowId.empty()) {
        std::printf("FAILED: no window appeared\n");
    } else {
        run({"xdotool", "windowfocus", "--sync", windowId});
        // The prompt of the first read: the cursor at the field's start; then "abc" moves it on.
        run({"xdotool", "type", "--delay", "40", "abc"});
        ok = watchBlink(windowId, headless, kSpots[0], dir);
        if (ok) {
            run({"xdotool", "key", "Return"});
            ok = waitForPicture(windowId, headless.snaps.at("graphicsPrompt"), dir / "graphicsPrompt.ppm",
                                SourceRect{(29 - 1) * 8, (10 - 1) * 16, 29 * 8, 10 * 16});
            if (!ok) std::printf("FAILED: the graphics prompt never showed\n");
        }
        if (ok) {
            run({"xdotool", "type", "--delay", "40", "xy"});
            run({"xdotool", "key", "Insert"});
            ok = watchBlink(windowId, headless, kSpots[1], dir);
        }
        if (ok) {
            run({"xdotool", "key", "Return"});
            run({"xdotool", "key", "space"});
        }
    }

    int status = endOf(child, 2);
    if (status < 0) {
        if (ok) std::printf("FAILED: the program did not end on its last key\n");
        ok = false;
    } else if (status != 0) {
        std::printf("FAILED: the program's exit status is %d\n", status);
        ok = false;
    }
    std::error_code ec;
    if (ok)
        std::filesystem::remove_all(dir, ec);
    else
        std::printf("the window's screenshots are in %s\n", dir.c_str());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return runInWindow(kTitle, cursorProgram, argc, argv);
    return driver(argv[0]);
}
