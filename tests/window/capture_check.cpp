// The window's own keys for keeping a run, on a real X display: a cyclechart session typed with
// xdotool, in which Ctrl+F6 after the first answer starts the program again from the top to record
// it; a Ctrl+F5 screenshot of the finished chart, another in a larger window, and the screen's text
// copied with Ctrl+Shift+C; then the program's own end, which saves the recording. The title and a
// notice over the picture's foot (at either size) must name the screenshot, the notice must go after a few seconds
// and never reach the screenshot or the copied text; the files must be in Suite in the pictures
// folder, made at their first use; the screenshot must be the console's picture at its own
// resolution, equal to the headless machine's picture of the same screen; and the recorded script,
// replayed headless with the recorded clock, must end on the very text the window showed. Exit
// status 0 when all holds, 1 when not, 77 without xdotool, xprop, xclip, ImageMagick or a display.
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "tests/window/x_display.h"
#include "platform/backends/window/window.h"
#include "tools/suite/registry.h"

namespace {

Program chartProgram() { return suiteProgram("cyclechart")->function; }

// The first source row whose colours the window does not show, or -1 when it shows them all.
int firstRowAmiss(const Picture& window, const ScreenShot& shot) {
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (!showsColor(window, shot, x, y, shot.palette[shot.pixel(x, y) & 15])) return y;
    return -1;
}

int driver(const char* self) {
    if (int skip = skipUnlessReady({"xdotool", "xprop", "xclip", "convert"})) return skip;
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("capture-check-" + std::to_string(getpid()));
    useHomeOfItsOwn(dir);
    const fs::path captures = dir / "Pictures" / "Suite";

    pid_t child = startChild(self);
    if (child < 0) return 1;
    std::string windowId = waitForWindow(child);
    bool ok = check(!windowId.empty(), "the window appears");
    std::string copied;
    Picture withNotice, afterNotice, fullScreenNotice;
    if (ok) {
        run({"xdotool", "windowfocus", "--sync", windowId});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto typeLine = [&](const std::string& text) {
            run({"env", "LC_ALL=C.UTF-8", "xdotool", "type", "--delay", "30", text});
            run({"xdotool", "key", "Return"});
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        };
        typeLine("Zlatko");  // an answer before the recording, which the recording must not hold
        run({"xdotool", "key", "ctrl+F6"});
        ok &= check(within(3, [&] { return titleOf(windowId).find("recording") != std::string::npos; }),
                    "the title tells of the recording: \"" + titleOf(windowId) + "\"");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        typeLine("Ana Kovač");
        typeLine("5,6,1980");
        typeLine("25,12,2026");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the chart is drawn
        run({"xdotool", "key", "ctrl+F5"});
        ok &= check(within(3, [&] { return titleOf(windowId).find("screenshot saved as cyclechart-") != std::string::npos; }),
                    "the title names the screenshot: \"" + titleOf(windowId) + "\"");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ok &= check(grabWindow(windowId, dir / "notice.ppm", withNotice), "a screenshot of the window with the notice");
        ok &= check(within(8, [&] { return titleOf(windowId).find("screenshot") == std::string::npos; }), "the notice goes after a few seconds");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ok &= check(grabWindow(windowId, dir / "after.ppm", afterNotice), "a screenshot of the window after the notice");
        // A larger picture at a scale that is no whole number, as full screen gives one (an X server
        // without a window manager does not resize a window for full screen, so the size is set).
        run({"xdotool", "windowsize", "--sync", windowId, "1440", "1080"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        run({"xdotool", "key", "ctrl+F5"});
        ok &= check(within(3, [&] { return titleOf(windowId).find("screenshot saved as cyclechart-") != std::string::npos; }),
                    "in the larger window the title names the second screenshot");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ok &= check(grabWindow(windowId, dir / "full.ppm", fullScreenNotice), "a screenshot of the large window with the notice");
        run({"xdotool", "key", "ctrl+shift+c"});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run({"xclip", "-o", "-selection", "clipboard"}, &copied);
        run({"xdotool", "key", "space"});  // the program's own end
    }
    int status = endOf(child, 5);
    if (ok) ok &= check(status == 0, "the program ends on its key with status " + std::to_string(status));

    std::vector<fs::path> pngs = filesOf(captures, ".png"), scripts = filesOf(captures, ".script");
    if (ok && (pngs.size() != 2 || scripts.size() != 1)) {
        std::printf("FAILED: Suite in the pictures folder holds %zu screenshots and %zu scripts, not 2 and 1\n",
                    pngs.size(), scripts.size());
        ok = false;
    }
    ok &= check(filesOf(dir / "work", ".png").empty() && filesOf(dir / "work", ".script").empty() &&
                    filesOf(dir / "Pictures", ".png").empty(),
                "nothing is saved in the program's folder or beside the pictures folder's own files");
    fs::path png = pngs.empty() ? fs::path() : pngs.front();
    fs::path scriptFile = scripts.empty() ? fs::path() : scripts.front();
    if (ok && !std::regex_match(png.filename().string(), std::regex(R"(cyclechart-\d{8}-\d{6}\.png)"))) {
        std::printf("FAILED: the screenshot's name %s has no time stamp\n", png.filename().c_str());
        ok = false;
    }
    if (ok) {
        // The recorded run again, headless, from the recorded clock.
        std::string script = slurp(scriptFile);
        std::smatch clock;
        std::regex_search(script, clock, std::regex("--clock \"([^\"]+)\""));
        HeadlessOptions options;
        options.script = script;
        options.clock = clock.size() > 1 ? clock[1].str() : "";
        fs::create_directories(dir / "replay");
        options.cwd = dir / "replay";
        HeadlessResult replay = runHeadless(chartProgram(), options);
        ok &= check(script.find("Zlatko") == std::string::npos && script.find("Ana Kovač") != std::string::npos,
                    "the script holds the run from the program's start again, not the answer before it");
        ok &= check(script.size() > 11 && script.compare(script.size() - 11, 11, "\nkey space\n") == 0,
                    "the script ends with the key that ended the program, a space as key space");
        ok &= check(script.find("\nline Ana Kovač\n") != std::string::npos, "an answer typed into its field is one step");
        ok &= check(script.find("--cwd '" + (dir / "work").string() + "'") != std::string::npos,
                    "the replay line names the program's folder");
        ok &= check(replay.outcome.how == RunOutcome::ended,
                    "the replay ends by the program's own end (" + replay.outcome.message + ")");
        std::vector<std::string> rows = replay.screen.rows;
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        std::string text;
        for (std::size_t k = 0; k < rows.size(); ++k) text += (k ? "\n" : "") + rows[k];
        if (text != copied) {
            std::printf("FAILED: the replay ends on\n%s\nbut the window showed\n%s\nscript:\n%s\n", text.c_str(),
                        copied.c_str(), script.c_str());
            ok = false;
        } else {
            std::printf("ok: the recorded script replayed headless ends on the window's text (%zu rows)\n", rows.size());
        }
        // The notice stands over the picture's foot while it lasts, in full screen too, and the
        // picture is whole again once it has gone.
        const int foot = replay.screen.height * 3 / 4;
        int amiss = firstRowAmiss(withNotice, replay.screen);
        ok &= check(amiss >= foot, "the notice covers the picture's foot alone (first row amiss " + std::to_string(amiss) + ")");
        amiss = firstRowAmiss(fullScreenNotice, replay.screen);
        ok &= check(fullScreenNotice.width == 1440 && amiss >= foot,
                    "in the larger window (" + std::to_string(fullScreenNotice.width) + " wide) the notice stands over the foot (row " +
                        std::to_string(amiss) + ")");
        std::string why;
        ok &= check(mismatches(afterNotice, replay.screen, why) == 0, "once the notice has gone the window shows the picture alone" + why);
        // The screenshots are the console's own picture: mode 0 at 720x400, the same pixels.
        for (const fs::path& file : pngs) {
        Picture shot;
        fs::path ppm = dir / "shot.ppm";
        if (run({"convert", file.string(), "-depth", "8", "ppm:" + ppm.string()}) != 0 || !readPpm(ppm, shot)) {
            std::printf("FAILED: the screenshot cannot be read\n");
            ok = false;
        } else if (shot.width != replay.screen.width || shot.height != replay.screen.height) {
            std::printf("FAILED: the screenshot is %dx%d, the console %dx%d\n", shot.width, shot.height,
                        replay.screen.width, replay.screen.height);
            ok = false;
        } else {
            long differ = 0;
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x) {
                    Rgb want = replay.screen.palette[replay.screen.pixel(x, y) & 15];
                    const uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
                    if (p[0] != want.r || p[1] != want.g || p[2] != want.b) ++differ;
                }
            if (differ) {
                std::printf("FAILED: %ld pixels of the screenshot differ from the headless picture\n", differ);
                ok = false;
            } else {
                std::printf("ok: the screenshot is the console's %dx%d picture, pixel for pixel\n", shot.width, shot.height);
            }
        }
        }
    }
    return leaveHome(dir, ok);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return runInWindow("cyclechart", chartProgram(), argc, argv);
    return driver(argv[0]);
}
