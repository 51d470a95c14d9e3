// The window's video key on a real X display: a game of hangman typed with xdotool after Ctrl+F7,
// lost in five misses; Ctrl+F7 again ends the video, and a second one, begun with Ctrl+F7 once
// more, is ended by the program's own end. The title must tell of the video and then name its
// file; the first video, a WebM in the pictures folder with a picture and a sound stream, must
// hold the game's screens in the order they came, each as the headless run of the same keys shows
// it (within 40 dB of the window's enlargement of it). Exit status 0 when all holds, 1 when not,
// 77 without xdotool, xprop, ffmpeg or a display.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/window/window.h"
#include "tests/harness/video_pictures.h"
#include "tests/window/x_display.h"
#include "tools/suite/registry.h"

namespace {

namespace fs = std::filesystem;

Program hangmanProgram() { return suiteProgram("hangman")->function; }

// The answers typed, one a line: the word's number, then five misses.
const std::vector<std::string> kAnswers = {"12", "x", "zz", "K", "q", "w"};

// The screens the video must show in this order: the instructions (on view when Ctrl+F7 is
// pressed), the word's empty places, the first miss, and the hanged man with the closing prompt.
struct Screen {
    const char* snap;
    const char* what;
};
const Screen kScreens[] = {
    {"instructions", "the instructions"},
    {"word", "the word's places"},
    {"miss1", "the first miss"},
    {"lost", "the hanged man"},
};

// The same game headless, a snap of each screen once it has stood.
HeadlessResult headlessGame() {
    std::string script = "wait otipkajte\nsleep 0.5\nsnap instructions\nline 12\nwait UPI\nsleep 0.5\nsnap word\n"
                         "line x\nsleep 1\nsnap miss1\nline zz\nline K\nline q\nline w\nwait za kraj\nsleep 0.5\n"
                         "snap lost\ntype k\n";
    HeadlessOptions options;
    options.script = script;
    options.clock = "01-15-2027 10:30:00";
    return runHeadless(hangmanProgram(), options);
}

// Every picture of the video as planar 4:2:0 bytes, one after the other.
std::string decodedPictures(const fs::path& video) {
    std::string out;
    run({"ffmpeg", "-v", "error", "-i", video.string(), "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
         "yuv420p", "-"},
        &out);
    return out;
}

// The stream kinds of the video ("video", "audio"), one a line.
std::string streamsOf(const fs::path& video) {
    std::string out;
    run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", video.string()}, &out);
    return out;
}

int driver(const char* self) {
    if (int skip = skipUnlessReady({"xdotool", "xprop", "ffmpeg", "ffprobe"})) return skip;
    fs::path dir = fs::temp_directory_path() / ("video-check-" + std::to_string(getpid()));
    useHomeOfItsOwn(dir);

    pid_t child = startChild(self);
    if (child < 0) return 1;
    std::string windowId = waitForWindow(child);
    bool ok = check(!windowId.empty(), "the window appears");
    auto titleSays = [&](const std::string& words, double seconds) {
        bool says = within(seconds, [&] { return titleOf(windowId).find(words) != std::string::npos; });
        return check(says, "the title says \"" + words + "\": \"" + titleOf(windowId) + "\"");
    };
    if (ok) {
        run({"xdotool", "windowfocus", "--sync", windowId});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        run({"xdotool", "key", "ctrl+F7"});
        ok &= titleSays("making a video", 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (const std::string& answer : kAnswers) {
            run({"xdotool", "type", "--delay", "40", answer});
            run({"xdotool", "key", "Return"});
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the closing tune's first notes
        // Ctrl+F7 again ends the video; a second one then begins, which the program's end ends.
        run({"xdotool", "key", "ctrl+F7"});
        ok &= titleSays("video saved as hangman-", 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run({"xdotool", "key", "ctrl+F7"});
        ok &= titleSays("making a video", 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        run({"xdotool", "type", "k"});
    }
    int status = endOf(child, 30);
    if (ok) ok &= check(status == 0, "the game ends on its key with status " + std::to_string(status));

    std::vector<fs::path> videos;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "Pictures"))
        if (entry.path().extension() == ".webm") videos.push_back(entry.path());
    // In the order they were finished.
    std::sort(videos.begin(), videos.end(), [](const fs::path& a, const fs::path& b) {
        return fs::last_write_time(a) < fs::last_write_time(b);
    });
    if (ok) ok &= check(videos.size() == 2, "the pictures folder holds two videos: " + std::to_string(videos.size()));
    for (const fs::path& v : videos)
        if (ok) ok &= check(std::regex_match(v.filename().string(), std::regex(R"(hangman-\d{8}-\d{6}(-2)?\.webm)")),
                            "the video's name " + v.filename().string() + " has the program's name and a time stamp");
    if (ok) ok &= check(streamsOf(videos[1]).find("video") != std::string::npos, "the video the program's end ended plays");
    const fs::path video = ok ? videos[0] : fs::path();
    if (ok) {
        std::string streams = streamsOf(video);
        ok &= check(streams.find("video") != std::string::npos && streams.find("audio") != std::string::npos,
                    "the video has a picture and a sound stream");
        std::string pictures = decodedPictures(video);
        const std::size_t count = pictures.size() / kYuvPictureBytes;
        ok &= check(count >= std::size(kScreens), "the video has " + std::to_string(count) + " pictures");
        HeadlessResult game = headlessGame();
        // Each screen is the best match among the pictures after the last one's.
        std::size_t from = 0;
        for (const Screen& screen : kScreens) {
            std::string want = yuv(enlarged(game.snaps.at(screen.snap)));
            double best = 0;
            std::size_t at = count;
            for (std::size_t k = from; k < count; ++k) {
                double p = psnr(std::string_view(pictures).substr(k * kYuvPictureBytes, kYuvPictureBytes), want);
                if (p > best) best = p, at = k;
            }
            char figure[64];
            std::snprintf(figure, sizeof figure, "%.1f dB", best);
            ok &= check(best >= 40, std::string("the video shows ") + screen.what + " after the screens before it, as the "
                                        "headless run does (picture " + std::to_string(at) + ", " + figure + ")");
            if (at < count) from = at + 1;
        }
    }
    return leaveHome(dir, ok);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return runInWindow("hangman", hangmanProgram(), argc, argv);
    return driver(argv[0]);
}
