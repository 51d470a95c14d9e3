// The launcher in a real window: `suite` opens one window titled "Suite" with the suite's icon;
// started away from a terminal, as from the desktop's menu, it works in Suite in the documents
// folder, given the samples; a program chosen from it runs in that same window under its own title,
// which tells of Ctrl+Break, and gives the list back when it ends, by its own key or by Ctrl+Break
// (the lines it appended so far whole in the file); Ctrl+F6 in the list records the next program's
// run, saved when it ends; closing the window while a program writes a file ends the whole suite
// within a second, with status 0 and every line written so far whole in the file. Exit status 0
// when all holds, 1 when something does not, 77 without a display or xdotool.
#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "tests/window/x_display.h"

// Last: the window system's headers define names such as None and Status.
#include <X11/Xlib.h>

namespace {

std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

int lineCount(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

pid_t child = -1;

const std::string kScribeTitle = "scribe — Suite — Ctrl+Break: back to the list";

// Starts `path` as the desktop's menu does: no terminal on any of its standard streams (its
// standard error goes to `errors`).
pid_t startAwayFromTerminal(const std::string& path, const std::filesystem::path& errors) {
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The visible windows of the suite's process.
std::string suiteWindows() { return windowsOf(child); }

// Waits up to five seconds for the window's title to become `want`.
bool titleBecomes(const std::string& windowId, const std::string& want) {
    return within(5, [&] { return titleOf(windowId) == want; });
}

// The window system's close request, as a window manager sends it for the close button.
bool askToClose(const std::string& windowId) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(std::stoul(windowId));
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    bool sent = XSendEvent(display, e.xclient.window, False, NoEventMask, &e) != 0;
    XFlush(display);
    XCloseDisplay(display);
    return sent;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: launcher_check SUITE\n");
        return 2;
    }
    if (int skip = skipUnlessReady({"xdotool"})) return skip;
    const std::filesystem::path suite = std::filesystem::absolute(argv[1]);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("launcher-check-" + std::to_string(getpid()));
    const std::filesystem::path documents = dir / "Dokumenti" / "Suite";
    std::filesystem::create_directories(documents);
    std::filesystem::current_path(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    std::filesystem::create_directories(dir / "Pictures");
    setenv("XDG_PICTURES_DIR", (dir / "Pictures").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (dir / "Dokumenti").c_str(), 1);
    std::ofstream(documents / "dnevnik.txt", std::ios::binary) << "stari red\r\n";

    child = startAwayFromTerminal(suite, dir / "suite.err");
    if (child < 0) {
        std::printf("FAILED: cannot start %s\n", suite.c_str());
        return 1;
    }
    std::string windowId = waitForWindow(child);
    bool ok = check(!windowId.empty() && titleBecomes(windowId, "Suite"), "suite alone opens a window titled \"Suite\"");
    ok &= check(std::filesystem::exists(documents / "music1.txt") && std::filesystem::exists(documents / "primjer.muz"),
                "the documents folder's Suite has the samples");
    if (ok) {
        ok &= check(lineCount(suiteWindows()) == 1, "one window");
        std::string icon;
        run({"xprop", "-id", windowId, "_NET_WM_ICON"}, &icon);
        ok &= check(icon.find("Icon (32 x 32)") != std::string::npos || icon.find("= 32, 32,") != std::string::npos, "the window carries the 32x32 icon");
        run({"xdotool", "windowfocus", "--sync", windowId});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        // scribe from the list, its own end with k, and the list again in the same window.
        key("s");
        key("Return");
        ok &= check(titleBecomes(windowId, kScribeTitle), "scribe runs under the title \"" + kScribeTitle + "\"");
        ok &= check(firstLine(suiteWindows()) == windowId && lineCount(suiteWindows()) == 1, "still the one window");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        key("k");
        ok &= check(titleBecomes(windowId, "Suite"), "after scribe's end the title is \"Suite\" again");
        ok &= check(firstLine(suiteWindows()) == windowId && lineCount(suiteWindows()) == 1, "still the one window");

        // The marked scribe started again with Enter, appending to dnevnik.txt.
        auto appendWithScribe = [&] {
            key("Return");
            ok &= check(titleBecomes(windowId, kScribeTitle), "Enter starts the marked scribe again");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            key("d");
            key("space");
            type("dnevnik.txt");
            key("Return");
        };

        // scribe again, appending to a file, and Ctrl+Break: the list comes back, the line whole.
        appendWithScribe();
        type("prekinut red");
        key("Return");
        type("nedovršen");  // typed, not yet a line
        key("ctrl+Pause");
        ok &= check(titleBecomes(windowId, "Suite"), "Ctrl+Break gives the list back");
        ok &= check(firstLine(suiteWindows()) == windowId && lineCount(suiteWindows()) == 1, "still the one window");
        ok &= check(slurp(documents / "dnevnik.txt") == "stari red\r\nprekinut red\r\n", "the appended line is in the file, whole");
        key("ctrl+Pause");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok &= check(titleOf(windowId) == "Suite" && lineCount(suiteWindows()) == 1, "Ctrl+Break in the list leaves the list as it is");

        // Ctrl+F6 in the list records the next program started, until its end.
        key("ctrl+F6");
        ok &= check(within(3, [&] { return titleOf(windowId).find("recording from the next program") != std::string::npos; }),
                    "the title says the next program is recorded: \"" + titleOf(windowId) + "\"");
        key("Return");
        ok &= check(within(3, [&] { return titleOf(windowId).rfind("scribe — Suite — recording scribe", 0) == 0; }),
                    "the title says scribe is recorded: \"" + titleOf(windowId) + "\"");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        key("k");
        ok &= check(within(3, [&] { return titleOf(windowId).rfind("Suite — keys saved as scribe-", 0) == 0; }),
                    "back in the list, the title names the script: \"" + titleOf(windowId) + "\"");
        std::string script;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "Pictures" / "Suite"))
            if (entry.path().extension() == ".script") script = slurp(entry.path());
        ok &= check(script.rfind("# scribe, recorded from its start at ", 0) == 0 && script.find("\ntype k\n") != std::string::npos &&
                        script.find("\n", script.find("\ntype k\n") + 1) == script.size() - 1,
                    "the script is scribe's run, ending with its k:\n" + script);
        ok &= check(script.find(" --cwd '" + documents.string() + "' ") != std::string::npos,
                    "its replay works in the documents folder's Suite");

        // scribe again (still marked), writing to a file when the window is closed.
        appendWithScribe();
        type("prvi red");
        key("Return");
        type("drugi red");
        key("Return");
        type("treći");  // typed, not yet a line
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok &= check(askToClose(windowId), "the close request is sent");
        auto closed = std::chrono::steady_clock::now();
        int status = endOf(child, 3);
        child = -1;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
        ok &= check(status >= 0 && seconds < 1.0, "the suite ends " + std::to_string(seconds) + " s after the close");
        if (status >= 0) ok &= check(status == 0, "exit status " + std::to_string(status));
        const std::string file = slurp(documents / "dnevnik.txt");
        ok &= check(file == "stari red\r\nprekinut red\r\nprvi red\r\ndrugi red\r\n", "the appended file holds every line entered, whole");
    }
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (!ok) std::printf("the suite's standard error:\n%s", slurp(dir / "suite.err").c_str());
    std::filesystem::current_path("/");
    std::error_code ec;
    if (ok) std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}
