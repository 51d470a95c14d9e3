// DOS paths through the drive table to host paths.
#include "platform/files/paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/text/cp852.h"
#include "platform/files/disks.h"

namespace fs = std::filesystem;

namespace {
bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string trimBlanks(std::string_view text) {
    auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    auto end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

// Lower and upper case of the letters that code page 852 holds: ASCII, Latin-1 and Latin Extended-A.
char32_t lowerCase(char32_t u) {
    if (u >= 'A' && u <= 'Z') return u + 32;
    // U+00D7 is the multiplication sign, which sits among the capitals but has no lower case.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 32;
    if (u == 0x130) return 'i';
    if (u == 0x178) return 0xFF;
    // In Latin Extended-A a capital stands just before its small letter, but the capitals are even
    // in some ranges and odd in others: U+010C (Č) gives U+010D, U+017D (Ž) gives U+017E.
    bool evenUpper = (u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177);
    bool oddUpper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    if (evenUpper && u % 2 == 0) return u + 1;
    if (oddUpper && u % 2 == 1) return u + 1;
    return u;
}

char32_t upperCase(char32_t u) {
    if (u >= 'a' && u <= 'z') return u - 32;
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 32;
    if (u == 0xFF) return 0x178;
    // U+0131, the dotless i, is left out because one less would be U+0130, the dotted capital,
    // which is not its upper case.
    bool evenUpper = (u >= 0x100 && u <= 0x137 && u != 0x131) || (u >= 0x14A && u <= 0x177);
    bool oddUpper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    if (evenUpper && u % 2 == 1) return u - 1;
    if (oddUpper && u % 2 == 0) return u - 1;
    return u;
}

// Compares by code point rather than by byte; decodeUtf8 moves i forward, so the loop has no step
// of its own.
std::u32string folded(std::string_view utf8) {
    std::u32string out;
    std::size_t i = 0;
    while (i < utf8.size()) out.push_back(lowerCase(cp852::decodeUtf8(utf8, i)));
    return out;
}

// Upper case for each code page 852 byte, by way of Unicode; built at the first call and shared
// after that.
const std::array<unsigned char, 256>& upperTable() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int code = 0; code < 256; ++code) {
            t[code] = static_cast<unsigned char>(code);
            if (code < 0x20) continue;  // the graphic control codes stay
            int upper = cp852::fromUnicode(upperCase(cp852::kUnicode[code]));
            // A result below 0x20 leaves the byte as it was, so a printable character never turns
            // into a control code.
            if (upper >= 0x20) t[code] = static_cast<unsigned char>(upper);
        }
        return t;
    }();
    return table;
}
}  // namespace

// Names are split and resolved in one pass: " c:\a\..\b.txt " gives drive C and the single name
// b.txt. Empty names are dropped, so a leading or doubled separator changes nothing.
DosPath parseDosPath(std::string_view text) {
    DosPath path;
    std::string trimmed = trimBlanks(text);
    std::string_view rest = trimmed;
    if (auto colon = rest.find(':'); colon != std::string_view::npos) {
        // The colon must be the second character and the only one; otherwise the path comes back
        // with validDrive false, drive 0 and no names.
        char letter = colon == 1 ? rest[0] : 0;
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
        if (letter >= 'A' && letter <= 'Z' && rest.find(':', 2) == std::string_view::npos) {
            path.drive = letter;
            rest.remove_prefix(2);
        } else {
            path.validDrive = false;
            return path;
        }
    }
    // Noted before the split, because the empty name after a last separator is dropped there.
    path.trailingSeparator = !rest.empty() && isSeparator(rest.back());
    std::size_t start = 0;
    // Start may equal the size, after a last separator or in an empty text; that pass yields an
    // empty name and the next start ends the loop.
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        std::string name = trimBlanks(rest.substr(start, end - start));
        // "NAME." is NAME without an extension, as DOS reads it.
        if (name.find_first_not_of('.') != std::string::npos)
            while (name.size() > 1 && name.back() == '.') name.pop_back();
        if (name == "..") {
            if (!path.names.empty()) path.names.pop_back();
        } else if (!name.empty() && name != ".") {
            path.names.push_back(std::move(name));
        }
        start = end + 1;
    }
    return path;
}

std::string dosDisplay(const DosPath& path) {
    std::string text(1, path.drive ? path.drive : 'C');
    text += ":\\";
    // Separators go only between names, so a path without names shows as the bare root, such as
    // "C:\".
    for (std::size_t i = 0; i < path.names.size(); ++i) {
        if (i > 0) text += '\\';
        text += upperCp852(path.names[i]);
    }
    return text;
}

fs::path driveFolder(const Disks& disks, char drive) {
    if (drive == 0) return disks.current;
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 32);
    if (auto it = disks.drives.find(drive); it != disks.drives.end()) return it->second;
    return disks.current;
}

fs::path matchName(const fs::path& folder, std::string_view cp852Name) {
    std::string utf8 = cp852::toUtf8(cp852Name);
    fs::path exact = folder / utf8;
    std::error_code error;
    // symlink_status does not follow a link, so a link whose target is gone still counts as an
    // exact match.
    if (fs::symlink_status(exact, error).type() != fs::file_type::not_found && !error) return exact;
    std::u32string wanted = folded(utf8);
    std::string best;
    // A folder that is missing or cannot be read ends the scan through the error code instead of
    // an exception, and the exact name is returned.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // The directory gives entries in no fixed order, so the lowest name in byte order is kept:
        // for "data.txt", DATA.TXT wins over Data.txt.
        if (folded(name) == wanted && (best.empty() || name < best)) best = name;
    }
    return best.empty() ? exact : folder / best;
}

// Each name is matched inside the folder found for the one before it, so folders may differ in
// case too. validDrive is not looked at: a path with a bad drive would come out as the current
// folder, so check it first.
HostPath locate(const Disks& disks, const DosPath& path) {
    HostPath host;
    host.path = driveFolder(disks, path.drive);
    std::error_code error;
    for (std::size_t i = 0; i < path.names.size(); ++i) {
        // At this point host.path is still the folder of the last name, which is added on the next
        // line.
        if (i + 1 == path.names.size()) host.folderExists = fs::is_directory(host.path, error);
        host.path = matchName(host.path, path.names[i]);
    }
    if (path.names.empty()) host.folderExists = true;
    return host;
}

fs::path suiteSharedFolder() {
    std::error_code error;
    // Linux keeps a link to the running executable here; from P/bin/suite the two parent steps
    // below lead to P.
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) return {};
    return exe.parent_path().parent_path() / "share" / "suite";
}

bool sameNameIgnoringCase(std::string_view utf8A, std::string_view utf8B) {
    return folded(utf8A) == folded(utf8B);
}

std::string upperCp852(std::string_view text) {
    std::string out(text);
    // Char may be signed, and a byte from 0x80 up would then index before the table.
    for (char& c : out) c = static_cast<char>(upperTable()[static_cast<unsigned char>(c)]);
    return out;
}

std::string hostNameToCp852(const fs::path& name) { return cp852::fromUtf8(name.string(), '?'); }

// Takes an errno value, which the caller must save before another call changes it. Codes without a
// case of their own get the system's text in brackets.
std::string fileErrorMessage(int error, std::string_view name) {
    std::string shown = cp852::toUtf8(name);
    switch (error) {
    case ENOENT: return "File not found: " + shown;
    case ENOTDIR: return "Path not found: " + shown;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST: return "Path/File access error: " + shown;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "Disk full: " + shown;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return "Bad file name: " + shown;
    case EMFILE:
    case ENFILE: return "Too many files: " + shown;
    default: return "Device I/O error: " + shown + " (" + std::strerror(error) + ")";
    }
}

fs::path userFolder(std::string_view key, std::string_view fallback) {
    // getenv needs a terminating zero, which a string_view does not promise.
    const std::string variable(key);
    // A relative or empty value is passed over for the next source; an absolute one works even
    // when HOME is not set.
    if (const char* given = std::getenv(variable.c_str()); given && fs::path(given).is_absolute()) return given;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        std::string folder(fallback);
        for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        throw std::runtime_error("no " + folder + " folder: HOME is not set");
    }
    if (fs::path configured = userDirsFolder(key, home); !configured.empty()) return configured;
    return fs::path(home) / fallback;
}

std::string notAFileMessage(std::string_view what, const std::filesystem::path& file) {
    std::error_code error;
    fs::file_status status = fs::status(file, error);
    const std::string named = std::string(what) + " " + file.string();
    // Tested before the error, since a missing file may set the error code as well. Links are
    // followed, so one with no target is reported as missing.
    if (status.type() == fs::file_type::not_found) return named + " does not exist";
    if (error) return "cannot read " + named + ": " + error.message();
    if (fs::is_directory(status)) return named + " is a folder";
    if (!fs::is_regular_file(status)) return named + " is not a regular file (a pipe or a device)";
    // Permissions are not looked at, so opening the file can still fail after an empty answer.
    return {};
}

fs::path userDirsFolder(std::string_view key, const std::string& home) {
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) config = xdg;
    else config = home + "/.config";
    std::ifstream dirs(config + "/user-dirs.dirs");
    const std::string start = std::string(key) + "=\"";
    std::string line;
    // A file that could not be opened fails the first read, and the result is empty.
    while (std::getline(dirs, line)) {
        // The length test rejects a line that stops right after the opening quote, which would
        // otherwise pass for the closing one and make the length below wrap around.
        if (line.rfind(start, 0) != 0 || line.size() <= start.size() || line.back() != '"') continue;
        std::string folder = line.substr(start.size(), line.size() - start.size() - 1);
        // With home "/h", "$HOME/Slike" becomes "/h/Slike"; 5 is the length of "$HOME".
        if (folder.rfind("$HOME", 0) == 0) folder = home + folder.substr(5);
        // A relative folder does not end the search: a later line with the same key can still
        // supply an absolute one.
        if (fs::path(folder).is_absolute()) return folder;
    }
    return {};
}
