// Dead keys and the Compose key in a real window: a whole-line read in the window takes č, ć, š, ž
// and đ typed as dead key and letter or as Compose sequences, and a user's own compose table
// (~/.XCompose) still has its say. Run as `compose_check`; it starts itself again as
// `compose_check --child` for each session. Exit status 0 when all holds, 1 when something does
// not, 77 without a display or xdotool.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backends/window/window.h"
#include "tests/window/x_display.h"

namespace {

constexpr const char* kTitle = "compose-check";

// Reads one line and writes its code page 852 bytes in hexadecimal.
void readingProgram(Console& con) {
    con.setCursor(2, 2);
    std::string line = con.inputLine("Tekst? ");
    for (unsigned char c : line) std::printf("%02X ", c);
    std::printf("\n");
    std::fflush(stdout);
}

struct Session {
    const char* what;
    std::vector<std::string> keys;  // xdotool key names, one chord each
    std::string want;               // the bytes read, as readingProgram writes them
};

// Types the session's keys into a new window and compares what the program read.
bool typeSession(const char* self, const Session& session) {
    int output = -1;
    pid_t child = startChild(self, &output);
    if (child < 0) {
        std::printf("FAILED: %s: cannot start the window\n", session.what);
        return false;
    }
    std::string windowId = waitForWindow(child);
    if (!windowId.empty()) {
        run({"xdotool", "windowfocus", "--sync", windowId});
        for (const std::string& key : session.keys) run({"xdotool", "key", "--delay", "40", key});
        run({"xdotool", "key", "Return"});
    }
    int status = endOf(child, 5);
    std::string got = readAll(output);
    while (!got.empty() && (got.back() == '\n' || got.back() == ' ')) got.pop_back();
    bool ok = !windowId.empty() && status == 0 && got == session.want;
    std::printf("%s: %s: read \"%s\"%s (status %d)\n", ok ? "ok" : "FAILED", session.what, got.c_str(),
                ok ? "" : (", wanted \"" + session.want + "\"").c_str(), status);
    return ok;
}

int driver(const char* self) {
    if (int skip = skipUnlessReady({"xdotool"})) return skip;
    namespace fs = std::filesystem;
    fs::path home = fs::temp_directory_path() / ("compose-check-" + std::to_string(getpid()));
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XCOMPOSEFILE");

    // č ć š ž đ in code page 852: 9F 86 E7 A7 D0.
    const Session dead{"dead keys and the Compose key",
                       {"dead_caron", "c", "dead_acute", "c", "dead_caron", "s", "dead_caron", "z", "dead_stroke", "d",
                        "Multi_key", "less", "c", "Multi_key", "apostrophe", "c", "a"},
                       "9F 86 E7 A7 D0 9F 86 61"};
    bool ok = typeSession(self, dead);

    // A table of the user's own, which takes the locale's table in and adds a sequence to it.
    std::ofstream(home / ".XCompose") << "include \"%L\"\n<Multi_key> <x> <x> : \"\xC5\xBE\"\n";
    const Session own{"a user's own compose table",
                      {"Multi_key", "x", "x", "dead_caron", "c"},
                      "A7 9F"};
    ok = typeSession(self, own) && ok;
    fs::remove_all(home);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return runInWindow(kTitle, readingProgram, argc, argv);
    return driver(argv[0]);
}
