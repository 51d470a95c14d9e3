// DIR and FIND, run in-process from the command line a program builds, printing on the console as
// DOS does.
#include "platform/files/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <tuple>

#include "platform/console.h"
#include "platform/text/cp852.h"
#include "platform/files/files.h"
#include "platform/machine.h"
#include "platform/files/paths.h"

namespace fs = std::filesystem;

namespace {
// Runs a command line that a program hands to the console: runCommand records it, has it parsed
// and passes the words to dir or find. Both read their switches first, then turn names into host
// paths through parseDosPath and locate. dir gathers and sorts its entries before printing them
// through a Pager, while find streams each file through a TextReader. Wrong usage is answered with
// a printed message and an early return, but find throws a RuntimeError for a name that opens and
// is not a regular file.
constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr std::string_view kPausePrompt = "Press any key to continue . . .";

std::string padRight(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

bool hasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Prints lines, and with /p waits for a key each time a screenful has gone by.
class Pager {
public:
    Pager(Console& console, bool pause, std::string continuing)
        : console_(console), pause_(pause), continuing_(std::move(continuing)) {
        const Screen& screen = console.machine().screen;
        // At least 1, because count divides by it.
        columns_ = std::max(1, screen.info().columns);
        // At least 1, so that the upper bound of the clamp below, pageRows_ - 1, never falls under
        // its lower bound 0.
        pageRows_ = std::max(1, screen.windowBottom() - screen.windowTop());
        // The first screenful ends where the screen does, so what stands above the listing stays.
        rows_ = std::clamp(screen.row() - screen.windowTop(), 0, pageRows_ - 1);
    }

    void line(std::string_view text) {
        // Checked before a line is printed, not after, so a listing that ends exactly at a full
        // page asks for no key.
        if (pause_ && rows_ >= pageRows_) {
            console_.print(kPausePrompt, End::stay);
            console_.waitKey();
            console_.newLine();
            rows_ = 0;
            // The repeated heading is counted as the first rows of the new page.
            count("(continuing " + continuing_ + ")");
            console_.print("(continuing " + continuing_ + ")");
        }
        count(text);
        console_.print(text);
    }

private:
    void count(std::string_view text) {
        // Rounds up to whole screen rows: at 80 columns a text of 81 characters counts (81 + 79) /
        // 80 = 2, and an empty line still counts 1.
        rows_ += std::max<int>(1, static_cast<int>((text.size() + columns_ - 1) / columns_));
    }

    Console& console_;
    bool pause_;
    std::string continuing_;
    int columns_ = 80;
    int pageRows_ = 24;
    int rows_ = 0;
};

// One row of a listing. size stays 0 for a folder, so the byte total in dir covers files alone.
struct DirEntry {
    std::string base, extension;  // code page 852, upper case
    bool folder = false;
    unsigned long long size = 0;
    std::time_t modified = 0;
};

// Builds the long form from fixed columns: 8 for the base, 3 for the extension, 14 for the size or
// the folder mark, then date and time. The padding never cuts, so a longer host name pushes its
// later columns to the right.
std::string entryLine(const DirEntry& e) {
    std::tm t{};
    localtime_r(&e.modified, &t);
    char date[16], time[16];
    // tm_year counts from 1900: the year 2024 is held as 124 and prints as 24.
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_year % 100);
    // Hours 0 and 12 both show as 12, so 00:05 prints as 12:05a and 13:05 as 1:05p.
    int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    std::snprintf(time, sizeof time, "%2d:%02d%c", hour, t.tm_min, t.tm_hour < 12 ? 'a' : 'p');
    std::string size = e.folder ? padRight(" <DIR>", 14) : padLeft(groupedNumber(e.size), 14);
    return padRight(e.base, 8) + " " + padRight(e.extension, 3) + size + " " + date + "  " + padLeft(time, 6);
}

// Gives 0, the epoch, when stat fails, so a failed lookup does not stop the listing.
std::time_t modifiedTime(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// ---------------------------------------------------------------- DIR

// Takes the pattern off the end of a DIR path, leaving the folder to list: a name that is a folder
// is listed whole. A pattern without a dot matches any extension, and "NAME." names without one.
std::string splitPattern(const Disks& disks, DosPath& path, std::string raw) {
    // Stays "*.*" when the path has no names or ends in a folder; dir takes exactly this text as
    // the sign that the folder is listed whole.
    std::string pattern = "*.*";
    if (!path.names.empty()) {
        const std::string& last = path.names.back();
        std::error_code error;
        bool isFolder = !hasWildcard(last) && fs::is_directory(locate(disks, path).path, error);
        // After a trailing separator the last name stays in the path even when it is no folder;
        // dir then fails its own folder test and prints "File not found".
        if (!isFolder && !path.trailingSeparator) {
            pattern = last;
            path.names.pop_back();
        }
    }
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.pop_back();
    // Looks at the text as typed: "REPORT" becomes "REPORT.*", but "REPORT." becomes "REPORT." and
    // matches names without an extension. A dot after another dot, a backslash or a colon is part
    // of a folder name such as ".." and does not count.
    bool noExtension = raw.size() > 1 && raw.back() == '.' && raw[raw.size() - 2] != '.' &&
                       raw[raw.size() - 2] != '\\' && raw[raw.size() - 2] != ':';
    if (pattern.find('.') == std::string::npos) pattern += noExtension ? "." : ".*";
    return pattern;
}

// The wide listing: names only, folders in brackets, five to a line.
constexpr std::size_t kWideColumn = 15, kWideColumns = 5;

std::string wideName(const DirEntry& e) {
    std::string name = e.extension.empty() ? e.base : e.base + "." + e.extension;
    return e.folder ? "[" + name + "]" : name;
}

// Works in three steps: the switches and the one path, then the folder's entries, then the
// printing. A bad switch, a second path or an invalid drive returns before the Pager exists, so
// those messages never wait for a key.
void dir(Console& console, const CommandLine& line) {
    bool pause = false, wide = false;
    std::optional<std::string> argument;
    for (const auto& word : line.words) {
        if (word.isSwitch) {
            if (word.text == "p" || word.text == "P") {
                pause = true;
            } else if (word.text == "w" || word.text == "W") {
                wide = true;
            } else {
                console.print("Invalid switch - /" + upperCp852(word.text));
                return;
            }
        } else if (argument) {
            console.print("Too many parameters - " + upperCp852(word.text));
            return;
        } else {
            argument = word.text;
        }
    }
    DosPath path = parseDosPath(argument.value_or(""));
    if (!path.validDrive) {
        console.print("Invalid drive");
        return;
    }
    const Disks& disks = console.machine().disks;
    // Shortens path in place, so it must run before locate and dosDisplay; otherwise the folder
    // and its heading would still carry the pattern.
    std::string pattern = splitPattern(disks, path, argument.value_or(""));
    HostPath folder = locate(disks, path);
    std::string shown = dosDisplay(path);

    Pager out(console, pause, shown);
    out.line("");
    out.line(std::string(" Volume in drive ") + shown[0] + " has no label");
    out.line(" Directory of " + shown);
    out.line("");

    std::vector<DirEntry> entries;
    std::error_code error;
    if (!fs::is_directory(folder.path, error)) {
        out.line("File not found");
        return;
    }
    bool everything = pattern == "*.*";
    // directory_iterator leaves out "." and "..", so they are made here with the folder's own
    // time. The root of a drive, where path.names is empty, gets neither.
    if (everything && !path.names.empty()) {
        std::time_t stamp = modifiedTime(folder.path);
        entries.push_back({".", "", true, 0, stamp});
        entries.push_back({"..", "", true, 0, stamp});
    }
    // Kept apart from entries, so that the sort below leaves "." and ".." on top.
    std::vector<DirEntry> found;
    constexpr std::size_t kEntriesBetweenChecks = 256;  // a huge folder's listing can be stopped
    std::size_t seen = 0;
    // A failed step ends the loop through error, and what was found until then is still listed.
    for (fs::directory_iterator it(folder.path, error), end; !error && it != end; it.increment(error)) {
        if (++seen % kEntriesBetweenChecks == 0) console.checkpoint();
        std::string name = hostNameToCp852(it->path().filename());
        if (name.empty() || name[0] == '.') continue;  // the host's hidden files
        if (!matchesDosPattern(pattern, name)) continue;
        std::string upper = upperCp852(name);
        DirEntry e;
        // Splits at the last dot, as matchesDosPattern does: "ARCHIVE.TAR.GZ" shows the base
        // ARCHIVE.TAR and the extension GZ.
        auto dot = upper.rfind('.');
        e.base = dot == std::string::npos ? upper : upper.substr(0, dot);
        e.extension = dot == std::string::npos ? "" : upper.substr(dot + 1);
        // DOS knows files and folders only: a FIFO, a device or a dangling link is not listed,
        // and nothing is opened to find out (stat never blocks).
        std::error_code entryError;
        fs::file_status status = it->status(entryError);
        if (entryError || (!fs::is_regular_file(status) && !fs::is_directory(status))) continue;
        e.folder = fs::is_directory(status);
        if (!e.folder) e.size = it->file_size(entryError);
        // file_size can fail after status succeeded, for instance when the file has just been
        // deleted; its error value is a huge number that would spoil the total.
        if (entryError) e.size = 0;
        e.modified = modifiedTime(it->path());
        found.push_back(std::move(e));
    }
    // Orders by base, then extension, comparing code page 852 bytes, so accented letters come
    // after Z.
    std::sort(found.begin(), found.end(), [](const DirEntry& a, const DirEntry& b) {
        return std::tie(a.base, a.extension) < std::tie(b.base, b.extension);
    });
    entries.insert(entries.end(), found.begin(), found.end());

    // Cannot happen once "." and ".." are in the list: an empty subfolder listed whole ends with 2
    // file(s) instead.
    if (entries.empty()) {
        out.line("File not found");
        return;
    }
    unsigned long long bytes = 0;
    std::string row;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const DirEntry& e = entries[k];
        bytes += e.size;
        if (!wide) {
            out.line(entryLine(e));
            continue;
        }
        row += padRight(wideName(e), kWideColumn);
        // A row goes out after each fifth name and after the last one, so 12 entries print as 5, 5
        // and 2.
        if ((k + 1) % kWideColumns == 0 || k + 1 == entries.size()) {
            // Cuts the padding after the last name, which could otherwise count as an extra row in
            // the Pager on a narrow screen.
            out.line(row.substr(0, row.find_last_not_of(' ') + 1));
            row.clear();
        }
    }
    // The count includes folders and the two dot entries, while the bytes come from files alone.
    out.line(padLeft(std::to_string(entries.size()), 9) + " file(s)" + padLeft(groupedNumber(bytes), 15) + " bytes");
    // The line is left out when the host cannot tell the free space.
    auto space = fs::space(folder.path, error);
    if (!error) out.line(padLeft(groupedNumber(space.available), 32) + " bytes free");
}

// ---------------------------------------------------------------- FIND

bool contains(std::string_view line, std::string_view text, bool ignoreCase) {
    if (!ignoreCase) return line.find(text) != std::string_view::npos;
    // Both sides are raised to upper case for the comparison only; find prints the line as it
    // stands in the file.
    return upperCp852(line).find(upperCp852(text)) != std::string::npos;
}

// The first word that is not a switch is the text to search for and the later ones are files;
// switches may stand anywhere among them.
void find(Console& console, const CommandLine& line) {
    bool invert = false, countOnly = false, numbers = false, ignoreCase = false;
    std::optional<std::string> text;
    std::vector<std::string> files;
    for (const auto& word : line.words) {
        if (word.isSwitch) {
            std::string s = upperCp852(word.text);
            if (s == "V") invert = true;
            else if (s == "C") countOnly = true;
            else if (s == "N") numbers = true;
            else if (s == "I") ignoreCase = true;
            else {
                console.print("FIND: Invalid switch");
                return;
            }
        } else if (!text) {
            // The text must be quoted. Stopping here leaves it unset, which leads to the format
            // message below.
            if (!word.quoted) break;
            text = word.text;
        } else {
            files.push_back(word.text);
        }
    }
    if (!text || files.empty() || line.unterminatedQuote) {
        console.print("FIND: Parameter format not correct");
        return;
    }

    for (const std::string& name : files) {
        std::string shown = upperCp852(name);
        DosPath path = parseDosPath(name);
        int fd = -1;
        // A bad drive, a path without a name or a wildcard leaves fd at -1 and is reported as not
        // found without asking the host.
        if (path.validDrive && !path.names.empty() && !hasWildcard(path.names.back())) {
            HostPath host = locate(console.machine().disks, path);
            // Opened without blocking: only a regular file is read, anything else (a FIFO, a
            // device, a folder) is the run time's access error.
            fd = ::open(host.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            struct stat st {};
            if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
                ::close(fd);
                // Ends the whole command, so the files after this one are not searched; a missing
                // file only costs a line and the loop goes on.
                throw RuntimeError(fileErrorMessage(EACCES, name));
            }
            // Not blocking was needed for the open alone; the reads go back to the normal mode.
            if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        // Any failed open lands here, a denied permission included.
        if (fd < 0) {
            console.print("File not found - " + shown);
            continue;
        }
        // Closed however FIND ends, a stop from outside included.
        std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
        // A search through a huge file can be stopped between its pieces.
        TextReader reader([fd, &console](char* bytes, std::size_t n) -> std::size_t {
            console.checkpoint();
            ssize_t got;
            do got = ::read(fd, bytes, n);
            while (got < 0 && errno == EINTR);
            // A read error counts as the end of the file, because TextReader stops at 0 bytes; the
            // lines before it have still been searched.
            return got < 0 ? 0 : static_cast<std::size_t>(got);
        });
        console.newLine();
        if (!countOnly) console.print("---------- " + shown);
        long lineNumber = 0, matches = 0;
        while (auto fileLine = reader.readLine()) {
            ++lineNumber;
            // One comparison serves both modes: without /v a line lacking the text is skipped,
            // with /v a line holding it is.
            if (contains(*fileLine, *text, ignoreCase) == invert) continue;
            ++matches;
            if (countOnly) continue;
            // The number is the line's place in the file, not its place among the matches.
            console.print(numbers ? "[" + std::to_string(lineNumber) + "]" + *fileLine : *fileLine);
        }
        // With /c the heading waits until here, since the total is known only after the last line.
        if (countOnly) console.print("---------- " + shown + ": " + std::to_string(matches));
    }
}
}  // namespace

void Console::runCommand(std::string_view commandLine) {
    // Recorded before parsing, so empty and unknown commands are in the record too.
    machine().record(Event{Event::shell, 0, cp852::toUtf8(commandLine), {}});
    CommandLine line = parseCommandLine(commandLine);
    // A blank line does nothing, but a lone "/p" has a word and no command name, and gets the
    // bad-command message.
    if (line.command.empty() && line.words.empty()) return;
    if (line.command == "DIR")
        dir(*this, line);
    else if (line.command == "FIND")
        find(*this, line);
    else
        print(kBadCommand);
}
