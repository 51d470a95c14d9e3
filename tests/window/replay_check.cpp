// Recordings made in a real window replay headless to the same run, on a copy: scribe started by
// the `suite` command in the documents folder's Suite, in the current folder, and with a settings
// file whose drive D is a folder outside the program's and whose printer is a file; in each,
// Ctrl+F6 starts it again recorded, a text file is written (one line ending in a blank) and, with
// the settings, read back and printed, Ctrl+F6 saves the script and the screen's text is copied.
// The folders and the printer file are then put back as they were when the recording began, and
// the command in the script's first line, run by a shell from another folder, must leave them so
// to the byte, end on the very text the window showed, and leave in its results' files/ the files
// the window's run left. Exit status 0 when all holds, 1 when not, 77 without xdotool, xclip or a
// display.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "tests/window/x_display.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Every file under `folder` by its path there, with its bytes.
Files filesIn(const fs::path& folder) {
    Files files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files[fs::relative(it->path(), folder).string()] = slurp(it->path());
    return files;
}

// The folder as `files` say, and nothing else in it.
void putBack(const fs::path& folder, const Files& files) {
    std::error_code ec;
    for (const auto& [name, bytes] : filesIn(folder))
        if (!files.count(name)) fs::remove(folder / name, ec);
    for (const auto& [name, bytes] : files) std::ofstream(folder / name, std::ios::binary) << bytes;
}

std::string describe(const Files& files) {
    std::string text;
    for (const auto& [name, bytes] : files) text += "  " + name + ": " + std::to_string(bytes.size()) + " bytes\n";
    return text;
}

// A printer file's jobs without their heading lines, which carry the time of day to the second.
std::string withoutHeadings(const std::string& text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.find('\n', at), text.size()) + 1;
        if (text.compare(at, 14, "=== Print job ") != 0) kept += text.substr(at, end - at);
        at = end;
    }
    return kept;
}

struct Case {
    const char* name;
    bool documents;          // suite --documents scribe, started from another folder
    const char* settings;    // the settings file's lines, or none
    const char* file;        // the name typed for the file written
    bool prints;             // the file is read back and printed
};

// What the window's run may write and where a replay on a copy keeps it in its results folder.
struct Place {
    fs::path original;
    fs::path copy;
    Files before, after;
};

bool replays(const fs::path& suite, const fs::path& dir, const Case& c) {
    std::printf("-- %s\n", c.name);
    const fs::path work = dir / "work", documents = dir / "Dokumenti" / "Suite", pictures = dir / "Pictures" / "Suite";
    const fs::path out = dir / "out", printerFile = dir / "tisak.txt";
    fs::remove_all(dir);
    fs::create_directories(work);
    fs::create_directories(dir / "disk_d");
    fs::create_directories(dir / "elsewhere");
    std::ofstream(dir / "disk_d" / "stari.txt") << "a file of drive D\r\n";
    std::ofstream(printerFile) << "a job of before\n";
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (dir / "Dokumenti").c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    if (c.settings) useSettings(dir / "config", c.settings);
    fs::current_path(c.documents ? dir / "elsewhere" : work);
    std::vector<Place> places = {{c.documents ? documents : work, out / "files" / "current", {}, {}}};
    if (c.settings) places.push_back({dir / "disk_d", out / "files" / "drive-D", {}, {}});

    std::vector<std::string> args = {suite.string()};
    if (c.documents) args.push_back("--documents");
    args.push_back("scribe");
    pid_t child = start(suite.string(), args);
    std::string windowId = waitForWindow(child);
    bool ok = check(!windowId.empty(), "the window appears");
    std::string copied, printedBefore;
    if (ok) {
        run({"xdotool", "windowfocus", "--sync", windowId});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (Place& place : places) place.before = filesIn(place.original);
        printedBefore = slurp(printerFile);
        key("ctrl+F6");
        ok &= check(within(3, [&] { return titleOf(windowId).find("recording") != std::string::npos; }), "recording");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        key("d");
        key("space");
        type(c.file);
        key("Return");
        type("prvi red");
        key("Return");
        type("Ana Kovač ");
        key("Return");
        key("Return");
        if (c.prints) {
            // Back to the menu, then the file read and printed a line at a key, and k.
            key("space");
            key("c");
            key("space");
            type(c.file);
            key("Return");
            type("d");
            key("Return");
            type("n");
            key("Return");
            key("space");
            key("space");
            key("k");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        key("ctrl+F6");
        ok &= check(within(3, [&] { return titleOf(windowId).find("keys saved as scribe-") != std::string::npos; }),
                    "the title names the script: " + titleOf(windowId));
        key("ctrl+shift+c");
        run({"xclip", "-o", "-selection", "clipboard"}, &copied);
    }
    kill(child, SIGTERM);
    int status = endOf(child, 5);
    ok &= check(status == 143, "the window ends on SIGTERM with status " + std::to_string(status));
    for (Place& place : places) place.after = filesIn(place.original);
    const std::string printedAfter = slurp(printerFile);
    const std::vector<fs::path> scripts = filesOf(pictures, ".script");
    if (!check(ok && scripts.size() == 1, "one script in Suite in the pictures folder")) return false;
    const std::string script = slurp(scripts[0]);
    // The file is written in the last place: drive D with the settings, else the program's folder.
    const Place& written = places.back();
    ok &= check(written.after != written.before, "the window's run wrote into " + written.original.string() + ":\n" +
                                                     describe(written.after));
    if (c.prints) ok &= check(printedAfter != printedBefore, "the window's run printed into its printer file");

    // Everything as it was when the recording began, then the script's own replay line.
    for (const Place& place : places) putBack(place.original, place.before);
    std::ofstream(printerFile, std::ios::binary) << printedBefore;
    const std::string first = script.substr(0, script.find('\n'));
    const std::size_t replay = first.find("replay: ");
    if (!check(replay != std::string::npos, "the first line holds the replay: " + first)) return false;
    ok &= check(first.find(" --on-copy ") != std::string::npos, "the replay works on a copy: " + first);
    const std::string command = first.substr(replay + 8) + " --out " + out.string();
    std::string path = suite.parent_path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    int replayed = run({"env", "PATH=" + path, "sh", "-c", "cd / && " + command});
    ok &= check(replayed == 0, "the replay, from another folder, exits with status " + std::to_string(replayed));
    for (const Place& place : places) {
        const Files untouched = filesIn(place.original), copy = filesIn(place.copy);
        ok &= check(untouched == place.before, "the replay leaves " + place.original.string() + " as it was:\n" +
                                                   describe(untouched) + "against\n" + describe(place.before));
        ok &= check(copy == place.after, "the replay's copy " + place.copy.string() + " holds the window's files:\n" +
                                             describe(copy) + "against\n" + describe(place.after));
    }
    ok &= check(slurp(printerFile) == printedBefore, "the replay leaves the printer file as it was");
    if (c.prints)
        ok &= check(withoutHeadings(slurp(out / "files" / "printer" / "tisak.txt")) == withoutHeadings(printedAfter),
                    "the replay's copy of the printer file holds the window's jobs:\n" +
                        slurp(out / "files" / "printer" / "tisak.txt") + "against\n" + printedAfter);
    std::string text = slurp(out / "screen.txt");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    ok &= check(text == copied, "the replay ends on the window's text");
    if (!ok) std::printf("the script:\n%s\nthe replay's screen:\n%s\nthe window's:\n%s\n", script.c_str(), text.c_str(), copied.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: replay_check SUITE\n");
        return 2;
    }
    if (int skip = skipUnlessReady({"xdotool", "xclip", "xprop"})) return skip;
    const fs::path suite = fs::absolute(argv[1]);
    const fs::path dir = fs::temp_directory_path() / ("replay-check-" + std::to_string(getpid()));
    const Case cases[] = {
        {"the documents folder", true, nullptr, "dnevnik.txt", false},
        {"the current folder", false, nullptr, "bilješke.txt", false},
        {"a settings file with drive D and a printer file", false, "drive.D = ../disk_d\nprinter = ../tisak.txt\n",
         "d:\\zapis.txt", true},
    };
    bool ok = true;
    for (const Case& c : cases) ok &= replays(suite, dir, c);
    return leaveHome(dir, ok);
}
