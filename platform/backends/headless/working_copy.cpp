// The copy a run on a copy works on: measured first, then written into a hidden folder and renamed
// into place whole.
#include "platform/backends/headless/working_copy.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/aside.h"
#include "platform/printer/printer.h"
#include "platform/settings.h"
#include "platform/termination.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kCopyPieceBytes = 1u << 20;  // read and written at a time

// Whether `path` is `folder` or lies inside it; both absolute and without "." or "..".
bool inside(const fs::path& path, const fs::path& folder) {
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end() || (std::next(f) == folder.end() && f->empty());
}

// A folder copied whole: the program's folder or a drive's, not inside another copied one.
struct Root {
    fs::path source;   // canonical
    std::string name;  // its copy's name in files/: "current", "drive-D"
    std::string what;  // as a message names it: "the program's folder", "drive D's folder"
};

struct Entry {
    fs::path source;  // what is read: a folder or a regular file, links followed
    fs::path target;  // its place in the copy, relative to files/
    bool folder = false;
};

// The time the copy has: to the run's real-time limit, and not past a signal that asks the run to end.
class CopyTime {
public:
    explicit CopyTime(Clock::time_point deadline) : deadline_(deadline) {}
    void check() const {
        if (terminationSignal())
            throw ResultsError("the copy was not made: " + terminationReason() + " before it was done");
        if (Clock::now() >= deadline_)
            throw ResultsError("the copy was not made: the real-time limit ran out while it was made");
    }

private:
    Clock::time_point deadline_;
};

// What the copy will hold, walked before anything is written, within its bounds.
class Plan {
public:
    Plan(CopyBounds bounds, fs::path results, const CopyTime& time)
        : bounds_(bounds), results_(std::move(results)), time_(time) {}

    void folder(const Root& root) {
        std::vector<fs::path> holding;
        walk(root, root.source, root.source, fs::path(root.name), holding);
    }

    void file(const fs::path& source, const fs::path& target, const std::string& subject) {
        std::error_code ec;
        std::uintmax_t size = fs::file_size(source, ec);
        if (ec) throw CopyRefused("no copy: cannot read " + source.string() + ": " + ec.message());
        count(size, subject);
        entries.push_back({source, target, false});
    }

    std::vector<Entry> entries;
    std::vector<std::string> notes;

private:
    // `subject` says what the copy would be too large with: "the program's folder /x holds".
    void count(std::uintmax_t size, const std::string& subject) {
        bytes_ += size;
        if (entries.size() + 1 > bounds_.entries)
            throw CopyRefused("no copy: " + subject + " more than " + std::to_string(bounds_.entries) +
                              " files and folders, and a run on a copy copies at most that many");
        if (bytes_ > bounds_.bytes)
            throw CopyRefused("no copy: " + subject + " more than " + std::to_string(bounds_.bytes >> 20) +
                              " MiB, and a run on a copy copies at most that much");
    }

    void leaveOut(const fs::path& shown, const std::string& why) {
        notes.push_back("the copy leaves out " + shown.string() + ": " + why);
    }

    // `real` is the folder read (a link followed), `shown` where it is in the folder copied.
    void walk(const Root& root, const fs::path& real, const fs::path& shown, const fs::path& target,
              std::vector<fs::path>& holding) {
        time_.check();
        const std::string subject = root.what + " " + root.source.string() + " holds";
        count(0, subject);
        entries.push_back({real, target, true});
        holding.push_back(real);
        std::error_code ec;
        std::vector<fs::path> names;
        for (fs::directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename());
        if (ec) throw CopyRefused("cannot read the folder " + shown.string() + ": " + ec.message());
        std::sort(names.begin(), names.end());
        for (const fs::path& name : names) {
            const fs::path path = real / name, where = shown / name;
            fs::path source = path;
            fs::file_status status = fs::symlink_status(path, ec);
            if (!ec && fs::is_symlink(status)) {
                source = fs::canonical(path, ec);
                if (ec) {
                    leaveOut(where, "a link to nothing");
                    continue;
                }
                if (!inside(source, root.source)) {
                    leaveOut(where, "a link that leads out of the folder");
                    continue;
                }
                status = fs::status(source, ec);
            }
            if (ec) throw CopyRefused("cannot read " + where.string() + ": " + ec.message());
            if (inside(source, results_)) {
                leaveOut(where, "the results folder");
            } else if (fs::is_directory(status)) {
                if (std::find(holding.begin(), holding.end(), source) != holding.end())
                    leaveOut(where, "a link to a folder that holds it");
                else
                    walk(root, source, where, target / name, holding);
            } else if (fs::is_regular_file(status)) {
                file(source, target / name, subject);
            } else {
                leaveOut(where, "neither a file nor a folder (a pipe, a device or a socket)");
            }
        }
        holding.pop_back();
    }

    CopyBounds bounds_;
    fs::path results_;
    const CopyTime& time_;
    std::uintmax_t bytes_ = 0;
};

// Copies one regular file's bytes, permissions and times, taking them from `room` (a file that grew
// since it was measured may not make the copy larger than its bound); an error number on failure.
int copyFile(const fs::path& source, const fs::path& target, std::uintmax_t& room, const CopyTime& time) {
    // A file that became a pipe since it was measured must not hold the copy: opened without waiting.
    int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st {};
    int error = ::fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    int out = error ? -1 : ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (!error && out < 0) error = errno;
    std::string piece(kCopyPieceBytes, '\0');
    while (!error) {
        time.check();
        ssize_t n = ::read(in, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        if (static_cast<std::uintmax_t>(n) > room) {
            error = EFBIG;
            break;
        }
        room -= static_cast<std::uintmax_t>(n);
        if (!writeAll(out, std::string_view(piece.data(), static_cast<std::size_t>(n)))) error = errno;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!error && (::fchmod(out, st.st_mode & 0777) != 0 || ::futimens(out, times) != 0)) error = errno;
    if (out >= 0 && ::close(out) != 0 && !error) error = errno;
    ::close(in);
    return error;
}

// Writes the plan into `hidden`; a failure is thrown, naming what could not be copied.
void writeCopy(const std::vector<Entry>& entries, const fs::path& hidden, std::uintmax_t room, const CopyTime& time) {
    auto failed = [](const fs::path& what, int error) {
        return ResultsError("the copy was not made: cannot copy " + what.string() + ": " + std::strerror(error));
    };
    for (const Entry& e : entries) {
        time.check();
        const fs::path target = hidden / e.target;
        if (e.folder) {
            if (::mkdir(target.c_str(), 0700) != 0 && errno != EEXIST) throw failed(e.source, errno);
        } else {
            // The one folder of the copy that is a copy of none: files/printer/.
            if (::mkdir(target.parent_path().c_str(), 0777) != 0 && errno != EEXIST) throw failed(e.source, errno);
            if (int error = copyFile(e.source, target, room, time)) throw failed(e.source, error);
        }
    }
    // A folder's time and permissions once all it holds is in it (which changes its time), the
    // innermost first; its owner keeps every right to it, so that a later run can remove it.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (!it->folder) continue;
        struct stat st {};
        if (::stat(it->source.c_str(), &st) != 0) continue;
        const fs::path target = hidden / it->target;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::chmod(target.c_str(), (st.st_mode & 0777) | S_IRWXU);
        ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    }
}

// The folders copied whole: the program's, then each drive's that lies inside no other (a drive of
// the program's folder, or of another drive's, is found inside that one's copy).
std::vector<Root> rootsOf(const fs::path& current, const std::map<char, fs::path>& drives) {
    std::vector<Root> candidates{{current, "current", "the program's folder"}};
    for (const auto& [letter, folder] : drives) {
        std::error_code ec;
        if (fs::is_directory(folder, ec))
            candidates.push_back({folder, std::string("drive-") + letter, std::string("drive ") + letter + "'s folder"});
    }
    std::vector<Root> roots;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        bool held = false;
        for (std::size_t j = 0; j < candidates.size() && !held; ++j)
            held = j != i && inside(candidates[i].source, candidates[j].source) &&
                   (candidates[i].source != candidates[j].source || j < i);
        if (!held) roots.push_back(candidates[i]);
    }
    return roots;
}

// Where a path of the originals is in the copy: inside the root that holds it, if one does.
std::optional<fs::path> inCopy(const fs::path& path, const std::vector<Root>& roots) {
    for (const Root& root : roots) {
        if (path == root.source) return fs::path(root.name);
        if (inside(path, root.source)) return fs::path(root.name) / path.lexically_relative(root.source);
    }
    return std::nullopt;
}

fs::path normalPath(const fs::path& path) {
    std::error_code ec;
    fs::path whole = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::absolute(path, ec).lexically_normal() : whole;
}

}  // namespace

WorkingCopy makeWorkingCopy(const Settings& settings, const fs::path& current, ResultsList& list,
                            Clock::time_point deadline, CopyBounds bounds) {
    std::error_code ec;
    const fs::path program = fs::canonical(current, ec);
    if (ec || !fs::is_directory(program))
        throw CopyRefused("no copy: cannot read the program's folder " + current.string() +
                          (ec ? ": " + ec.message() : ""));
    std::map<char, fs::path> drives;
    for (const auto& [letter, folder] : settings.driveFolders(current)) drives[letter] = normalPath(folder);
    const std::vector<Root> roots = rootsOf(program, drives);
    const fs::path results = normalPath(list.dir());
    for (const Root& root : roots)
        if (inside(root.source, results))
            throw CopyRefused("no copy: " + root.what + " " + root.source.string() + " lies in the results folder " +
                              results.string() + "; give the results another folder");

    const fs::path folder = fs::absolute(list.dir(), ec).lexically_normal() / kCopyFolderName;
    const std::string entry = std::string(kCopyFolderName) + "/";
    if (fs::exists(fs::symlink_status(folder, ec)) && !list.namedEarlier(entry))
        throw CopyRefused("no copy: the results folder already holds " + folder.string() +
                          ", which no run's list names; give the results another folder");

    CopyTime time(deadline);
    Plan plan(bounds, results, time);
    for (const Root& root : roots) plan.folder(root);

    WorkingCopy copy;
    copy.current = folder / *inCopy(program, roots);
    for (const auto& [letter, path] : drives)
        copy.drives[letter] = folder / inCopy(path, roots).value_or(fs::path(std::string("drive-") + letter));
    if (std::optional<std::string> printer = settings.get("printer")) {
        if (std::optional<fs::path> file = printerFile(settings, current)) {
            const fs::path original = normalPath(*file);
            std::optional<fs::path> within = inCopy(original, roots);
            // A file outside the folders copied is copied on its own, with the jobs it holds.
            if (!within) {
                within = fs::path("printer") / original.filename();
                if (fs::is_regular_file(original, ec))
                    plan.file(original, *within, "with the printer file " + original.string() + ", the copy holds");
            }
            copy.printer = (folder / *within).string();
        } else {
            std::string command = printer->substr(1);
            command.erase(0, command.find_first_not_of(" \t"));
            copy.notes.push_back("the printer command " + command +
                                 " is not started on a copy: the lines are in printer.txt of the results");
        }
    }
    copy.notes.insert(copy.notes.begin(), plan.notes.begin(), plan.notes.end());

    // From here on the copy is written: the earlier one goes first, and the list names this one
    // (and its hidden folder) before it is made, so that a run cut short leaves nothing unnamed.
    // A write past the file-size limit fails instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    fs::create_directories(list.dir(), ec);
    if (ec) throw ResultsError("cannot make the results folder " + list.dir().string() + ": " + ec.message());
    if (std::error_code error = list.removeEarlierFolder(entry))
        throw ResultsError("cannot remove the earlier run's copy " + folder.string() + ": " + error.message());
    std::string pattern = (list.dir() / (std::string(".") + kCopyFolderName + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw ResultsError("the copy was not made: cannot make a folder in " + list.dir().string() + ": " +
                           std::strerror(errno));
    const fs::path hidden = pattern;
    ::chmod(hidden.c_str(), newFolderMode());
    try {
        list.writeUnfinished({entry, hidden.filename().string() + "/"});
        writeCopy(plan.entries, hidden, bounds.bytes, time);
        if (::rename(hidden.c_str(), folder.c_str()) != 0)
            throw ResultsError("the copy was not made: cannot put it in place as " + folder.string() + ": " +
                               std::strerror(errno));
    } catch (...) {
        fs::remove_all(hidden, ec);
        throw;
    }
    list.wroteFolder(folder);
    return copy;
}
