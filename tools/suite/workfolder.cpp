// The suite's folder in the documents folder and the samples copied into it.
#include "tools/suite/workfolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "platform/files/aside.h"
#include "platform/files/paths.h"

namespace fs = std::filesystem;

namespace {

// A copy that the file system could not make nameless is written under this prefix first; one left
// by a copy that was cut short is removed at the next start.
constexpr std::string_view kTemporaryPrefix = ".suite-sample-";

std::runtime_error failure(const std::string& what, const fs::path& path, int error) {
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

// Why `folder` could not be made. A link on its way that points nowhere (a drive not mounted, a
// folder moved away) is named with where it points: the folder is not made at the link's target,
// which may be meant for a drive that is not there.
std::runtime_error folderFailure(const fs::path& folder, int error) {
    for (fs::path path = folder; path.has_relative_path(); path = path.parent_path()) {
        std::error_code status, missing;
        if (!fs::is_symlink(fs::symlink_status(path, status)) || fs::exists(path, missing) || missing) continue;
        std::error_code unread;
        const std::string target = fs::read_symlink(path, unread).string();
        const std::string link = path == folder ? "it" : path.string();
        return std::runtime_error("cannot make the folder " + folder.string() + ": " + link +
                                  " is a broken link to " + target + ", which does not exist");
    }
    return failure("cannot make the folder", folder, error);
}

// Writes `bytes` as `folder/name`, unless the name is taken meanwhile. The file has no name until
// it is whole (O_TMPFILE), or, where the file system cannot do that, a temporary name that is linked
// to the final one, which never replaces a file.
void copyWhole(const fs::path& folder, const std::string& name, const std::string& bytes) {
    const fs::path target = folder / name;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) {
        bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
        int error = errno;
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        bool linked = written && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (written && !linked) error = errno;
        ::close(fd);
        if (!written) throw failure("cannot write", target, error);
        if (linked || error == EEXIST) return;
        if (error != ENOENT && error != EXDEV && error != EPERM) throw failure("cannot write", target, error);
    }
    std::string temporary = (folder / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw failure("cannot write", target, errno);
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = errno;
    ::close(fd);
    bool linked = written && ::link(temporary.c_str(), target.c_str()) == 0;
    if (written && !linked) error = errno;
    ::unlink(temporary.c_str());
    if (!linked && error != EEXIST) throw failure("cannot write", target, error);
}

}  // namespace

fs::path documentsFolder() { return userFolder("XDG_DOCUMENTS_DIR", "Documents"); }

std::vector<std::string> prepareWorkFolder(const fs::path& folder, const fs::path& samples) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::error_code isFolder;
    if (!fs::is_directory(folder, isFolder)) throw folderFailure(folder, ec ? ec.value() : ENOTDIR);

    std::vector<std::string> present;
    std::error_code listing;
    for (fs::directory_iterator it(folder, listing), end; !listing && it != end; it.increment(listing)) {
        std::string name = it->path().filename().string();
        std::error_code ignored;
        if (name.rfind(kTemporaryPrefix, 0) == 0 && it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
        else present.push_back(name);
    }
    if (listing) throw failure("cannot read the folder", folder, listing.value());

    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(samples, listing), end; !listing && it != end; it.increment(listing)) {
        // Hidden files are the build's bookkeeping, not samples.
        std::error_code ignored;
        if (it->is_regular_file(ignored) && it->path().filename().string()[0] != '.') files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());

    std::vector<std::string> copied;
    for (const fs::path& file : files) {
        std::string name = file.filename().string();
        auto same = [&](const std::string& other) { return sameNameIgnoringCase(name, other); };
        if (std::any_of(present.begin(), present.end(), same)) continue;
        std::ifstream in(file, std::ios::binary);
        if (!in) throw failure("cannot read the sample", file, errno);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        copyWhole(folder, name, bytes);
        present.push_back(name);
        copied.push_back(name);
    }
    return copied;
}
