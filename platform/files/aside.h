// Files written whole: a new file is made aside, without any name where the system allows it
// (O_TMPFILE), else under a hidden name beside its target, and put in place by one rename once it
// is complete. A write killed on the way leaves the old file, and at most a hidden file that the
// next write of the same target removes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

struct AsideFile {
    int fd = -1;
    std::filesystem::path target;
    std::filesystem::path hidden;  // the hidden name while the file has one; empty for a file without a name
};

// The mode bits of a new file: 0666 less the process's umask.
mode_t newFileMode();
// The mode bits of a new folder: 0777 less the umask.
mode_t newFolderMode();
// Writes all of `bytes` at the file's offset, or at `at` when it is not negative. Returns false
// with errno set (ENOSPC for a write that took nothing).
bool writeAll(int fd, std::string_view bytes, off_t at = -1);

// A new, empty file with the mode bits `mode` in the target's folder, after removing what killed
// writes of the same target left. Returns false with errno set when the folder takes no new file.
bool openAside(const std::filesystem::path& target, mode_t mode, AsideFile& file);
// Puts the complete file in place of its target, flushed to the disk first when `durable` (a
// person's files, which must survive a crash of the whole system; a killed process never leaves
// a part of the file either way). Returns 0, or the errno of the step that failed, in which case
// the aside file is gone and the target is as it was.
int commitAside(AsideFile& file, bool durable = true);
// Drops the aside file; the target stays as it was.
void discardAside(AsideFile& file);
// Removes the hidden files that writes of `target` left when they were killed: regular files of
// this user named ".NAME.XXXXXX" beside it.
void removeLeftovers(const std::filesystem::path& target);
// Flushes a folder's entries, so that a rename in it survives a crash.
void syncFolder(const std::filesystem::path& folder);
