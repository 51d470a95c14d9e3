// Writing a file aside and putting it in place whole.
#include "platform/files/aside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kNameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;
// Bounds the retries when a random name is already taken, so that neither loop over hidden names
// can run for ever.
constexpr int kNameTries = 100;

// A bare file name has an empty parent path, which open() would refuse, so it becomes the current
// folder.
fs::path folderOf(const fs::path& target) {
    fs::path folder = target.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// ".NAME." and six letters or digits, as the hidden names are made.
bool isLeftoverName(std::string_view entry, std::string_view target) {
    // For the target "A.DAT" a leftover has 5 + 2 + 6 = 13 characters. Checking the length first
    // keeps the indexing and the substrings below within the entry.
    if (entry.size() != target.size() + 2 + kSuffixLength || entry[0] != '.') return false;
    if (entry.substr(1, target.size()) != target || entry[target.size() + 1] != '.') return false;
    for (char c : entry.substr(target.size() + 2))
        if (kNameLetters.find(c) == std::string_view::npos) return false;
    return true;
}

// The name is random but not reserved: callers must create it in a way that fails with EEXIST and
// then ask for another. Its form has to stay in step with isLeftoverName, or leftovers would no
// longer be found.
fs::path hiddenName(const fs::path& target) {
    static std::mt19937_64 random{std::random_device{}()};
    std::string suffix;
    for (std::size_t k = 0; k < kSuffixLength; ++k) suffix.push_back(kNameLetters[random() % kNameLetters.size()]);
    return folderOf(target) / ("." + target.filename().string() + "." + suffix);
}

// Whether a file without a name can be given one later: through its descriptor's /proc link.
bool canNameUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

std::string procLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
}  // namespace

namespace {
mode_t processUmask() {
    // The mask can only be read by setting it, so it is put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
}  // namespace

mode_t newFileMode() { return 0666 & ~processUmask(); }

mode_t newFolderMode() { return 0777 & ~processUmask(); }

bool writeAll(int fd, std::string_view bytes, off_t at) {
    while (!bytes.empty()) {
        ssize_t n = at < 0 ? ::write(fd, bytes.data(), bytes.size()) : ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, and the caller would report a stale one.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        // A short write goes on with the rest: if 4 of 10 bytes go out at offset 100, the next
        // round writes 6 bytes at 104.
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (at >= 0) at += n;
    }
    return true;
}

void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void removeLeftovers(const fs::path& target) {
    const std::string name = target.filename().string();
    std::error_code error;
    // The error-code forms end the loop quietly when the folder can't be read; clearing leftovers
    // never stops a write.
    for (fs::directory_iterator it(folderOf(target), error), end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        if (!isLeftoverName(entry.filename().string(), name)) continue;
        struct stat st {};
        // lstat judges the entry itself, so a symbolic link with a matching name is left alone.
        if (::lstat(entry.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(entry.c_str());
    }
}

bool openAside(const fs::path& target, mode_t mode, AsideFile& file) {
    removeLeftovers(target);
    file = AsideFile{-1, target, {}};
#ifdef O_TMPFILE
    if (canNameUnnamedFiles()) {
        // O_EXCL must stay out of these flags: with O_TMPFILE it would forbid the linkat that
        // later names the file.
        file.fd = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (file.fd >= 0) {
            ::fchmod(file.fd, mode);
            return true;
        }
        // A file system without unnamed files takes a hidden name instead.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return false;
    }
#endif
    for (int tries = 0; tries < kNameTries; ++tries) {
        fs::path hidden = hiddenName(target);
        // O_EXCL makes a taken name fail instead of opening someone's file. The mode stays private
        // until fchmod sets the wanted bits, which the umask doesn't cut.
        file.fd = ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file.fd >= 0) {
            ::fchmod(file.fd, mode);
            file.hidden = hidden;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

int commitAside(AsideFile& file, bool durable) {
    int error = 0;
    // The data must reach the disk before any name points to it, or a crash could leave the
    // target's name on incomplete contents.
    if (durable && ::fsync(file.fd) != 0) error = errno;
    if (error == 0 && file.hidden.empty()) {
        // Named once complete: straight as the target when it does not exist, else under a hidden
        // name that is at once renamed over it.
        if (::linkat(AT_FDCWD, procLink(file.fd).c_str(), AT_FDCWD, file.target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            ::close(file.fd);
            file.fd = -1;
            if (durable) syncFolder(folderOf(file.target));
            return 0;
        }
        // linkat never replaces an existing name, so EEXIST only means that the target is there
        // and the rename below is needed.
        if (errno != EEXIST) error = errno;
        for (int tries = 0; error == 0 && tries < kNameTries; ++tries) {
            fs::path hidden = hiddenName(file.target);
            if (::linkat(AT_FDCWD, procLink(file.fd).c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                file.hidden = hidden;
                break;
            }
            if (errno != EEXIST) error = errno;
        }
        // Every try met a taken name; without this the rename would start from an empty path.
        if (error == 0 && file.hidden.empty()) error = EEXIST;
    }
    // Closing can report a late write error, which must stop the rename; an earlier error is kept.
    if (::close(file.fd) != 0 && error == 0) error = errno;
    file.fd = -1;
    if (error == 0 && ::rename(file.hidden.c_str(), file.target.c_str()) != 0) error = errno;
    if (error != 0 && !file.hidden.empty()) ::unlink(file.hidden.c_str());
    if (error == 0 && durable) syncFolder(folderOf(file.target));
    file.hidden.clear();
    return error;
}

// A file without a name vanishes when its descriptor closes; only a hidden one needs unlinking.
// Resetting both fields makes a second call harmless.
void discardAside(AsideFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    if (!file.hidden.empty()) ::unlink(file.hidden.c_str());
    file.hidden.clear();
}
