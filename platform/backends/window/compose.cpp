// The code page's compose table handed to the window system as the window opens (compose.h).
#include "platform/backends/window/compose.h"

#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Where the window system keeps its locale tables, and the table kCodePageCompose was made from.
constexpr const char* kLocaleFolder = "/usr/share/X11/locale";
constexpr const char* kSourceTable = "en_US.UTF-8/Compose";

// The second word of the line of `file` whose first word (with or without its colon) is `first`,
// or, with `reversed`, the first word of the line whose second word is `first`.
std::string lookUp(const std::string& file, const std::string& first, bool reversed) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string a, b;
        if (!(words >> a >> b)) continue;
        if (a.back() == ':') a.pop_back();
        if (b.back() == ':') b.pop_back();
        if ((reversed ? b : a) == first) return reversed ? a : b;
    }
    return {};
}

// Whether the window system would read kSourceTable for this locale: listed for it in
// compose.dir, under its own name or the one locale.alias gives it.
bool readsSourceTable(const std::string& locale) {
    const std::string folder = kLocaleFolder;
    std::string table = lookUp(folder + "/compose.dir", locale, true);
    if (table.empty()) {
        std::string alias = lookUp(folder + "/locale.alias", locale, false);
        if (!alias.empty()) table = lookUp(folder + "/compose.dir", alias, true);
    }
    return table == kSourceTable;
}

bool userHasOwnTable() {
    if (std::getenv("XCOMPOSEFILE") || std::getenv("XLOCALEDIR")) return true;
    const char* home = std::getenv("HOME");
    return home && *home && ::access((std::string(home) + "/.XCompose").c_str(), F_OK) == 0;
}

}  // namespace

CodePageCompose::CodePageCompose() {
    const std::size_t size = std::strlen(kCodePageCompose);
    if (size == 0 || userHasOwnTable()) return;
    // The character type the window backend chose: the user's when it is UTF-8, else C.UTF-8.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string chosen = current ? current : "";
    if (chosen.empty() || !readsSourceTable(chosen)) return;
    file_ = ::memfd_create("suite-compose", MFD_CLOEXEC);
    if (file_ < 0) return;
    std::size_t written = 0;
    while (written < size) {
        ssize_t n = ::write(file_, kCodePageCompose + written, size - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    if (written < size) {
        ::close(file_);
        file_ = -1;
        return;
    }
    ::setenv("XCOMPOSEFILE", ("/proc/self/fd/" + std::to_string(file_)).c_str(), 1);
}

CodePageCompose::~CodePageCompose() {
    if (file_ < 0) return;
    ::unsetenv("XCOMPOSEFILE");
    ::close(file_);
}
