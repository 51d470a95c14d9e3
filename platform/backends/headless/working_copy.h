// A run on a copy: before the program starts, the folder it works in, the drive folders and the
// printer file its settings name are copied into the results folder, and the run's drive table and
// printer point at the copy, so that a replay reads a person's files and never writes them.
//
// The copy is the folder `files` in the results folder, listed in results.json as "files/":
//   files/current/       the program's folder
//   files/drive-X/       the folder of drive X, when it lies outside the program's folder
//   files/printer/NAME   the file of `printer = FILE` (text or PDF), when it lies outside those
// A folder inside another copied folder is that folder inside its copy (a drive D that is a folder
// of the program's folder is in files/current/, a program's folder inside drive C's is in
// files/drive-C/), and a drive that is the program's folder is files/current/ itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"

class Settings;

inline constexpr const char* kCopyFolderName = "files";
inline constexpr std::uintmax_t kMaxCopyBytes = 256u << 20;  // a person's folder of these programs holds kilobytes
inline constexpr std::size_t kMaxCopyEntries = 10000;       // files and folders

// A copy not to be made, said before anything is written: the folders hold too much, one cannot be
// read, or the results folder is one of them. The `suite` command's exit status 2.
struct CopyRefused : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct CopyBounds {
    std::uintmax_t bytes = kMaxCopyBytes;
    std::size_t entries = kMaxCopyEntries;
};

// What the run works on.
struct WorkingCopy {
    std::filesystem::path current;                 // the program's folder in it
    std::map<char, std::filesystem::path> drives;  // the drive table over the copy
    // The printer setting on the copy: its file in the copy; none for a command, which a copy does
    // not start, and for no setting.
    std::optional<std::string> printer;
    std::vector<std::string> notes;                // what the copy leaves out, and why
};

// Makes the copy of `current` and of what `settings` name in the list's results folder, whole or
// not at all: in a hidden folder beside it, renamed to files/ once complete. The copy an earlier
// run's list names is removed first; a files/ that no list names is refused. A symbolic link is
// copied as what it points to when that stays inside the folder copied; another link, a pipe, a
// device or a socket is left out, and said in `notes`. Throws CopyRefused before writing anything,
// and ResultsError when the copy cannot be written or `deadline` or a signal comes first (no part
// of it is left then).
WorkingCopy makeWorkingCopy(const Settings& settings, const std::filesystem::path& current, ResultsList& list,
                            std::chrono::steady_clock::time_point deadline, CopyBounds bounds = {});
