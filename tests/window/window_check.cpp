// The window as a person meets it, on a real X display (a virtual one in CI): a small program runs
// in a window, keys are typed into it with xdotool (a Croatian letter among them), the screen's
// text is copied to the clipboard and pasted back as keys, and screenshots
// of the window (ImageMagick's import) must show what the headless run of the same program shows
// at the same steps; a request to quit then ends the program at once. Run as `window_check`; it starts itself again as `window_check --child` for
// the program in the window. Exit status 0 when all pictures match, 1 when one does not.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/backends/headless/headless.h"
#include "platform/backends/window/window.h"
#include "tests/window/x_display.h"

namespace {

constexpr const char* kTitle = "window-check";
constexpr double kPictureTimeout = 10;  // seconds a picture may take to appear

void checkProgram(Console& con) {
    con.setColor(14, 1);
    con.clear();
    con.setCursor(1, 1);
    con.print("Provjera prozora: čćđšž ČĆĐŠŽ"_cp);
    con.setColor(15, 1);
    con.setCursor(4, 5);
    std::string name = con.inputLine("Ime: "_cp);
    con.setCursor(6, 5);
    con.print("Upisano: "_cp.str() + name);
    // The screen's text copied and pasted back: its first row is the answer, and the rest of the
    // pasted keys are dropped.
    con.setCursor(8, 5);
    std::string copy = con.inputLine("Kopija: "_cp);
    while (!con.pollKey().empty()) {
    }
    con.setCursor(10, 5);
    con.print("Kopirano: "_cp.str() + copy);
    con.waitKey();

    // The 320x200 mode, stretched to the 4:3 picture.
    con.setMode(1);
    con.setColor(1, 0);
    con.drawBox(10, 10, 309, 189, 3);
    con.drawCircle(160, 110, 60, 2);
    con.fillBox(40, 150, 120, 180, 1);
    con.setCursor(3, 4);
    con.print("Grafika: "_cp.str() + name);
    con.waitKey();

    // The 640x350 mode with a frame built on the hidden page and copied onto the shown one.
    con.setMode(9);
    con.setPages(1, 0);
    con.setColor(12);
    for (int k = 0; k < 8; ++k) con.drawLine(20 + 70 * k, 40, 600 - 70 * k, 330, k + 8);
    con.setCursor(2, 10);
    con.print("Stranica 1 kopirana"_cp);
    con.copyPage(1, 0);
    con.waitKey();
}

// The same session as the keys typed below.
const char* kScript =
    "wait Ime:\n"
    "snap prompt\n"
    "line Žuto č\n"
    "wait Kopija\n"
    "line Provjera prozora: čćđšž ČĆĐŠŽ\n"
    "wait Kopirano\n"
    "snap typed\n"
    "key space\n"
    "wait Grafika\n"
    "snap graphics\n"
    "key space\n"
    "wait kopirana\n"
    "snap copied\n"
    "key esc\n";

// Waits until the window shows the headless run's picture `name`.
bool expectPicture(const std::string& windowId, const HeadlessResult& headless, const std::string& name,
                   const std::filesystem::path& dir) {
    const ScreenShot& shot = headless.snaps.at(name);
    ShotMatch match = waitForShot(windowId, shot, dir / (name + ".ppm"), kPictureTimeout);
    if (match.window.width != 0 && match.window.width != 1280) {
        std::printf("FAILED: %s: the window is %d pixels wide at scale 2\n", name.c_str(), match.window.width);
        return false;
    }
    if (match.bad == 0) {
        std::printf("ok: %s (%dx%d frame in a %dx%d window)\n", name.c_str(), shot.width, shot.height,
                    match.window.width, match.window.height);
        return true;
    }
    std::printf("FAILED: %s: %s\n", name.c_str(),
                match.bad < 0 ? (match.why.empty() ? "no screenshot" : match.why.c_str())
                              : (std::to_string(match.bad) + " pixels differ from the headless screen").c_str());
    return false;
}

int driver(const char* self) {
    if (int skip = skipUnlessReady({"xdotool", "import"})) return skip;

    HeadlessOptions options;
    options.script = kScript;
    HeadlessResult headless = runHeadless(checkProgram, options);
    if (headless.snaps.size() != 4) {
        std::printf("FAILED: the headless run did not reach every step: %s\n", headless.outcome.message.c_str());
        return 1;
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("window-check-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    // The window at scale 2 (the `scale` setting), whatever the desktop, so that every mode's pixels
    // are at least a window pixel wide.
    useSettings(dir, "scale = 2\n");

    pid_t child = startChild(self);
    if (child < 0) {
        std::printf("FAILED: cannot start the window\n");
        return 1;
    }

    bool ok = false;
    std::string windowId = waitForWindow(child);
    if (windowId.empty()) {
        std::printf("FAILED: no window appeared\n");
    } else {
        run({"xdotool", "windowfocus", "--sync", windowId});
        ok = expectPicture(windowId, headless, "prompt", dir);
        if (ok) {
            // xdotool reads its text by the locale, so it gets a UTF-8 one whatever the program has.
            run({"env", "LC_ALL=C.UTF-8", "xdotool", "type", "--delay", "40", "Žuto č"});
            run({"xdotool", "key", "Return"});
            run({"xdotool", "key", "ctrl+shift+c"});
            run({"xdotool", "key", "ctrl+v"});
            ok = expectPicture(windowId, headless, "typed", dir);
        }
        if (ok) {
            run({"xdotool", "key", "space"});
            ok = expectPicture(windowId, headless, "graphics", dir);
        }
        if (ok) {
            run({"xdotool", "key", "space"});
            ok = expectPicture(windowId, headless, "copied", dir);
        }
    }

    // A request to quit (SIGTERM closes the window as its close button does) ends the program at
    // once, and cleanly, with the status that tells of the signal.
    kill(child, SIGTERM);
    int status = endOf(child, 1);
    if (status < 0) {
        std::printf("FAILED: the program did not end within a second of the request to quit\n");
        ok = false;
    } else if (status != 128 + SIGTERM) {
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
    if (argc > 1 && std::string(argv[1]) == "--child") return runInWindow(kTitle, checkProgram, argc, argv);
    return driver(argv[0]);
}
