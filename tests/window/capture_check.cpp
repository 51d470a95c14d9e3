// The window's own keys for keeping a run, on a real X display: a cyclechart session typed with
// xdotool, in which Ctrl+F6 after the first answer starts the program again from the top to record
// it; a Ctrl+F5 screenshot of the finished chart and the screen's text copied with Ctrl+Shift+C;
// then the program's own end, which saves the recording. The title must tell of the recording and
// name the screenshot; the screenshot must be the console's picture at its own resolution, equal to
// the headless machine's picture of the same screen; and the recorded script, replayed headless
// with the recorded clock, must end on the very text the window showed. Exit status 0 when all
// holds, 1 when not, 77 without xdotool, xprop, xclip, ImageMagick or a display.
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "tests/window/x_display.h"
#include "platform/backends/window/window.h"
#include "tools/suite/registry.h"

namespace {

Program chartProgram() { return suiteProgram("cyclechart")->function; }

// The one file in `dir` with this extension, or an empty path.
std::filesystem::path onlyFile(const std::filesystem::path& dir, const std::string& extension) {
    std::filesystem::path found;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == extension) found = entry.path(), ++count;
    return count == 1 ? found : std::filesystem::path();
}

bool check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    return ok;
}

int driver(const char* self) {
    if (int skip = skipUnlessReady({"xdotool", "xprop", "xclip", "convert"})) return skip;
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("capture-check-" + std::to_string(getpid()));
    fs::create_directories(dir / "Pictures");
    fs::create_directories(dir / "work");
    setenv("HOME", dir.c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    fs::current_path(dir / "work");

    pid_t child = startChild(self);
    if (child < 0) return 1;
    std::string windowId = waitForWindow(child);
    bool ok = check(!windowId.empty(), "the window appears");
    std::string copied;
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
        run({"xdotool", "key", "ctrl+shift+c"});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run({"xclip", "-o", "-selection", "clipboard"}, &copied);
        run({"xdotool", "key", "space"});  // the program's own end
    }
    int status = endOf(child, 5);
    if (ok) ok &= check(status == 0, "the program ends on its key with status " + std::to_string(status));

    fs::path png = onlyFile(dir / "Pictures", ".png");
    fs::path scriptFile = onlyFile(dir / "Pictures", ".script");
    if (ok && (png.empty() || scriptFile.empty())) {
        std::printf("FAILED: the pictures folder holds no screenshot or no script\n");
        ok = false;
    }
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
        ok &= check(script.size() > 8 && script.compare(script.size() - 8, 8, "\ntype  \n") == 0,
                    "the script ends with the key that ended the program");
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
        // The screenshot is the console's own picture: mode 0 at 720x400, the same pixels.
        Picture shot;
        fs::path ppm = dir / "shot.ppm";
        if (run({"convert", png.string(), "-depth", "8", "ppm:" + ppm.string()}) != 0 || !readPpm(ppm, shot)) {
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
    std::error_code ec;
    fs::current_path("/");
    if (ok) fs::remove_all(dir, ec);
    else std::printf("the files are in %s\n", dir.c_str());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return runInWindow("cyclechart", chartProgram(), argc, argv);
    return driver(argv[0]);
}
