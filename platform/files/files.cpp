// Files on the host: random-access records, text files and memory images. Each object holds its
// host file open only while it lives; a file written whole (text output, memory images, a random
// file replaced at once) is written aside, flushed and put in place by one rename, so a failure or a
// kill never leaves a complete file shortened or mixed. Only regular files are ever opened: a FIFO,
// a device or a folder is refused without blocking.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>

#include "platform/console.h"
#include "platform/text/cp852.h"
#include "platform/files/aside.h"
#include "platform/files/files.h"
#include "platform/files/lock.h"
#include "platform/machine.h"
#include "platform/files/paths.h"

namespace fs = std::filesystem;

namespace {
constexpr int kMaxRecord = 32767;

[[noreturn]] void fail(int error, std::string_view name) { throw RuntimeError(fileErrorMessage(error, name)); }

ssize_t readSome(int fd, char* bytes, std::size_t n, off_t at = -1) {
    for (;;) {
        ssize_t got = at < 0 ? ::read(fd, bytes, n) : ::pread(fd, bytes, n, at);
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A file that was deleted while it was open takes writes that nobody will ever read. Where a file
// stands under its name again, another program has put its own in place (a sort, a save).
void checkStillThere(int fd, const fs::path& host, std::string_view name) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink != 0) return;
    bool replaced = ::access(host.c_str(), F_OK) == 0;
    throw RuntimeError("File not found: " + cp852::toUtf8(name) +
                       (replaced ? " (another program replaced it while it was open)" : " (deleted while open)"));
}

// Resolves a DOS file name for opening; refuses names that cannot name a file.
fs::path hostFile(Machine& machine, std::string_view dosPath) {
    DosPath path = parseDosPath(dosPath);
    bool wildcard = !path.names.empty() && path.names.back().find_first_of("*?") != std::string::npos;
    if (!path.validDrive || path.names.empty() || path.trailingSeparator || wildcard)
        throw RuntimeError("Bad file name: " + cp852::toUtf8(dosPath));
    HostPath host = locate(machine.disks, path);
    if (!host.folderExists) throw RuntimeError("Path not found: " + cp852::toUtf8(dosPath));
    return host.path;
}

void recordOpen(Machine& machine, std::string_view name, const char* as) {
    machine.record(Event{Event::open, 0, cp852::toUtf8(name), as});
}

void recordClose(Machine& machine, std::string_view name) {
    machine.record(Event{Event::close, 0, cp852::toUtf8(name), {}});
}

// A write past the process's file-size limit fails with EFBIG instead of ending the process, so
// that the "Disk full" handling can leave the file whole.
void keepFileSizeLimitFromKilling() { ::signal(SIGXFSZ, SIG_IGN); }

// Opens a regular file. The open never blocks (a FIFO without a writer, a device), and anything
// that is not a regular file once open is refused as an access error.
int openOrFail(const fs::path& host, int flags, std::string_view name) {
    if ((flags & O_ACCMODE) != O_RDONLY) keepFileSizeLimitFromKilling();
    int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) fail(errno == ENXIO || errno == ENODEV || errno == EWOULDBLOCK ? EACCES : errno, name);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(EACCES, name);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A file that will replace `target` when it is complete (platform/files/aside.h). `inPlace` when
// the target is written where it stands instead: when the folder takes no new file but the target
// itself may be written, and when the target is a link or belongs to someone else.
struct Replacement {
    int fd = -1;
    bool inPlace = false;
    AsideFile aside;
};

enum class InPlace { truncate, leave };

// With InPlace::leave, a target that must be written in place is not opened: fd is -1.
Replacement openReplacement(const fs::path& target, std::string_view name, InPlace inPlaceOpen = InPlace::truncate) {
    keepFileSizeLimitFromKilling();
    struct stat st {}, followed {};
    bool exists = ::lstat(target.c_str(), &st) == 0;
    // Only a regular file is replaced (a link is followed to see what it names); a link that leads
    // nowhere is written through, which creates its file.
    if (exists && ::stat(target.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode)) fail(EACCES, name);
    // A file that may not be written is not replaced either.
    if (exists && ::access(target.c_str(), W_OK) != 0) fail(errno, name);
    bool inPlace = exists && (S_ISLNK(st.st_mode) || st.st_uid != ::geteuid());
    Replacement r;
    if (!inPlace && openAside(target, exists ? (st.st_mode & 07777) : newFileMode(), r.aside)) {
        r.fd = r.aside.fd;
        return r;
    }
    r.inPlace = true;
    if (inPlaceOpen == InPlace::leave) return r;
    // Written in place: truncated now, as DOS does.
    r.fd = openOrFail(target, O_WRONLY | O_CREAT | O_TRUNC, name);
    return r;
}

// Puts the finished replacement in place. Throws the run-time error of a failed step.
void commitReplacement(Replacement& r, const fs::path& /*target*/, std::string_view name) {
    int error = 0;
    if (r.inPlace) {
        if (r.fd >= 0 && ::close(r.fd) != 0) error = errno;
    } else if (r.fd >= 0) {
        error = commitAside(r.aside);
    }
    r.fd = -1;
    if (error != 0) fail(error, name);
}

void discardReplacement(Replacement& r) {
    if (r.inPlace) closeQuietly(r.fd);
    else discardAside(r.aside);
    r.fd = -1;
}
}  // namespace

// ---------------------------------------------------------------- Random-access files

struct RandomFile::State {
    Machine* machine = nullptr;
    std::string name;  // as the program gave it
    fs::path host;
    int fd = -1;

    int open(std::string_view operation) const {
        if (fd < 0) throw RuntimeError("Bad file number: " + cp852::toUtf8(name) + " is closed (" + std::string(operation) + ")");
        return fd;
    }
};

RandomFile::RandomFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
RandomFile::RandomFile(RandomFile&&) noexcept = default;
RandomFile& RandomFile::operator=(RandomFile&& other) noexcept {
    if (this != &other) {
        if (state_ && state_->fd >= 0) {
            closeQuietly(state_->fd);
            recordClose(*state_->machine, state_->name);
        }
        state_ = std::move(other.state_);
    }
    return *this;
}

RandomFile::~RandomFile() {
    if (state_ && state_->fd >= 0) {
        closeQuietly(state_->fd);
        recordClose(*state_->machine, state_->name);
    }
}

namespace {
off_t recordStart(int record, std::string_view name) {
    if (record < 1 || record > kMaxRecord)
        throw RuntimeError("Bad record number: " + std::to_string(record) + " in " + cp852::toUtf8(name));
    return static_cast<off_t>(record - 1) * RandomFile::kRecordLength;
}
}  // namespace

std::string RandomFile::get(int record) {
    int fd = state_ ? state_->open("get") : throw RuntimeError("Bad file number");
    off_t at = recordStart(record, state_->name);
    checkStillThere(fd, state_->host, state_->name);
    std::string bytes(kRecordLength, '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        ssize_t got = readSome(fd, bytes.data() + have, bytes.size() - have, at + static_cast<off_t>(have));
        if (got < 0) fail(errno, state_->name);
        if (got == 0) break;  // beyond the end: zero bytes
        have += static_cast<std::size_t>(got);
    }
    return bytes;
}

void RandomFile::put(int record, std::string_view bytes) {
    int fd = state_ ? state_->open("put") : throw RuntimeError("Bad file number");
    off_t at = recordStart(record, state_->name);
    if (bytes.size() > static_cast<std::size_t>(kRecordLength))
        throw RuntimeError("Field overflow: " + std::to_string(bytes.size()) + " bytes for a record of 128 in " +
                           cp852::toUtf8(state_->name));
    checkStillThere(fd, state_->host, state_->name);
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(errno, state_->name);
    // A record that reaches past the end is written whole: the bytes given, then what the record
    // already held, then zero bytes, so the file always holds whole records. A write that starts
    // beyond the end leaves zero bytes in the gap.
    std::string whole;
    if (at + kRecordLength > st.st_size) {
        whole = get(record);
        whole.replace(0, bytes.size(), bytes);
        bytes = whole;
    }
    if (writeAll(fd, bytes, at)) return;
    int error = errno;
    // A record that did not go out whole is taken back off the end.
    if (at + static_cast<off_t>(bytes.size()) > st.st_size) {
        int ignored = ::ftruncate(fd, st.st_size);
        (void)ignored;
    }
    fail(error, state_->name);
}

std::string RandomFile::contents() {
    int fd = state_ ? state_->open("get") : throw RuntimeError("Bad file number");
    checkStillThere(fd, state_->host, state_->name);
    // No record past the last number can be reached, so a larger file is refused before any of it
    // is read: its bytes could never be put back whole.
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(errno, state_->name);
    if (st.st_size > static_cast<off_t>(kMaxRecord) * kRecordLength)
        throw RuntimeError("Bad record number: more than 32767 records in " + cp852::toUtf8(state_->name));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (off_t at = 0;;) {
        ssize_t got = readSome(fd, chunk, sizeof chunk, at);
        if (got < 0) fail(errno, state_->name);
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        at += got;
        if (at > static_cast<off_t>(kMaxRecord) * kRecordLength)
            throw RuntimeError("Bad record number: more than 32767 records in " + cp852::toUtf8(state_->name));
    }
    return bytes;
}

void RandomFile::replaceContents(std::string_view bytes) {
    State& s = state_ ? *state_ : throw RuntimeError("Bad file number");
    s.open("put");
    checkStillThere(s.fd, s.host, s.name);
    std::string_view whole = bytes;
    if (whole.size() > static_cast<std::size_t>(kMaxRecord) * kRecordLength)
        throw RuntimeError("Bad record number: more than 32767 records in " + cp852::toUtf8(s.name));
    Replacement r = openReplacement(s.host, s.name, InPlace::leave);
    if (r.inPlace) {
        // Written where it stands (a link, another's file, a folder that takes no new file).
        if (!writeAll(s.fd, whole, 0)) fail(errno, s.name);
        if (::ftruncate(s.fd, static_cast<off_t>(whole.size())) != 0) fail(errno, s.name);
        return;
    }
    if (!writeAll(r.fd, whole)) {
        int error = errno;
        discardReplacement(r);
        fail(error, s.name);
    }
    commitReplacement(r, s.host, s.name);
    // The file now open is the new one.
    int fd = openOrFail(s.host, O_RDWR, s.name);
    ::close(s.fd);
    s.fd = fd;
}

void RandomFile::close() {
    if (!state_ || state_->fd < 0) return;
    int fd = state_->fd;
    state_->fd = -1;
    recordClose(*state_->machine, state_->name);
    if (::close(fd) != 0) fail(errno, state_->name);
}

RandomFile Console::openRandom(std::string_view dosPath) {
    fs::path host = hostFile(machine(), dosPath);
    auto state = std::make_unique<RandomFile::State>();
    state->machine = &machine();
    state->name = std::string(dosPath);
    state->host = host;
    state->fd = openOrFail(host, O_RDWR | O_CREAT, dosPath);
    recordOpen(machine(), dosPath, "random");
    return RandomFile(std::move(state));
}

// ---------------------------------------------------------------- Text files

struct TextFile::State {
    Machine* machine = nullptr;
    std::string name;
    TextMode mode = TextMode::input;
    int fd = -1;
    bool closed = false;
    // The host file; for output, the file that the replacement takes the place of on close.
    fs::path target;
    Replacement replacement;
    // Append: whether the first line has gone out, and with it what the file's end needed.
    bool appending = false;
    int exceptionsAtOpen = 0;
    uint64_t linesWritten = 0;
    std::optional<TextReader> reader;

    void require(TextMode wanted) const {
        if (closed) throw RuntimeError("Bad file number: " + cp852::toUtf8(name) + " is closed");
        bool ok = wanted == TextMode::input ? mode == TextMode::input : mode != TextMode::input;
        if (!ok) throw RuntimeError("Bad file mode: " + cp852::toUtf8(name));
    }

    // Closes without a run-time error; an unfinished output replaces nothing while an error or
    // an end is on its way.
    void closeQuietly(bool discard) {
        if (closed) return;
        closed = true;
        if (mode == TextMode::output) {
            if (discard) {
                discardReplacement(replacement);
            } else {
                try {
                    commitReplacement(replacement, target, name);
                } catch (const RuntimeError&) {
                }
            }
        } else {
            ::closeQuietly(fd);
        }
        fd = -1;
        recordClose(*machine, name);
    }
};

TextFile::TextFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
TextFile::TextFile(TextFile&&) noexcept = default;
TextFile& TextFile::operator=(TextFile&& other) noexcept {
    if (this != &other) {
        if (state_) state_->closeQuietly(false);
        state_ = std::move(other.state_);
    }
    return *this;
}

TextFile::~TextFile() {
    if (state_) state_->closeQuietly(std::uncaught_exceptions() > state_->exceptionsAtOpen);
}

namespace {
constexpr char kEndOfText = 26;  // Ctrl-Z: DOS editors left it after the last line

// Where appended lines go in a file of `size` bytes, and what must come before the first of them:
// a final run of Ctrl-Z is written over, and a last line without its ending gets one, so that the
// new lines never join it. A last line that ends in a lone LF is already ended for every reader.
off_t appendPoint(int fd, off_t size, std::string& separator, std::string_view name) {
    off_t end = size;
    char tail[4096];
    while (end > 0) {
        off_t from = std::max<off_t>(0, end - static_cast<off_t>(sizeof tail));
        ssize_t got = readSome(fd, tail, static_cast<std::size_t>(end - from), from);
        if (got < 0) fail(errno, name);
        if (got != end - from) break;  // shrunk meanwhile: taken as it stands
        ssize_t kept = got;
        while (kept > 0 && tail[kept - 1] == kEndOfText) --kept;
        end = from + kept;
        if (kept > 0) break;
    }
    separator.clear();
    if (end == 0) return 0;
    char last[2] = {'\0', '\0'};
    off_t from = std::max<off_t>(0, end - 2);
    if (readSome(fd, last + (end - from == 1 ? 1 : 0), static_cast<std::size_t>(end - from), from) < 0)
        fail(errno, name);
    if (last[1] == '\r') separator = "\n";
    else if (last[1] != '\n') separator = "\r\n";
    return end;
}

// Appends a line in one write at the file's end as it is then (the file is open for appending), so
// that the lines of two runs appending at once come one after the other, each whole. A line that
// did not go out whole is taken back off the end, unless another run's line already follows it.
void appendLine(int fd, std::string_view bytes, std::string_view name) {
    ssize_t n;
    do n = ::write(fd, bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(bytes.size())) return;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC, name);
    off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    if (end >= n && ::fstat(fd, &st) == 0 && st.st_size == end) {
        int ignored = ::ftruncate(fd, end - n);
        (void)ignored;
    }
    // Only a full disk or the file-size limit leaves a write short.
    fail(ENOSPC, name);
}
}  // namespace

void TextFile::writeLine(std::string_view line) {
    if (!state_) throw RuntimeError("Bad file number");
    State& s = *state_;
    s.require(TextMode::output);
    // Writing a huge file can be stopped between its lines.
    constexpr uint64_t kLinesBetweenChecks = 256;
    if (++s.linesWritten % kLinesBetweenChecks == 0) s.machine->backend.checkStop();
    // A file written aside has no name of its own until it is put in place.
    if (s.mode == TextMode::append || s.replacement.inPlace) checkStillThere(s.fd, s.target, s.name);
    if (s.mode == TextMode::output) {
        if (writeAll(s.fd, std::string(line) + "\r\n")) return;
        int error = errno;
        // An output file that was being written aside is dropped, so the file keeps what it held.
        if (!s.replacement.inPlace) {
            discardReplacement(s.replacement);
            s.fd = -1;
            s.closed = true;
            recordClose(*s.machine, s.name);
        }
        fail(error, s.name);
    }

    std::string bytes;
    std::optional<FileLock> lock;
    if (!s.appending) {
        // What the file's end needs is settled with the file to this run alone, until the first
        // line is in: another run that appends at the same time starts its lines after that one.
        lock.emplace(s.fd, [&s] { s.machine->backend.checkStop(); });
        struct stat st {};
        if (::fstat(s.fd, &st) != 0) fail(errno, s.name);
        off_t end = appendPoint(s.fd, st.st_size, bytes, s.name);
        if (end < st.st_size && ::ftruncate(s.fd, end) != 0) fail(errno, s.name);
    }
    bytes.append(line).append("\r\n");
    appendLine(s.fd, bytes, s.name);
    s.appending = true;
}

std::string TextFile::readLine() {
    if (!state_) throw RuntimeError("Bad file number");
    state_->require(TextMode::input);
    auto line = state_->reader->readLine();
    if (!line) throw RuntimeError("Input past end of file");
    return *line;
}

float TextFile::readNumber() {
    if (!state_) throw RuntimeError("Bad file number");
    state_->require(TextMode::input);
    auto field = state_->reader->readNumber();
    if (!field) throw RuntimeError("Input past end of file");
    if (!field->value) {
        // A field that is not a number ends the program: reading it as 0 would go on with a value
        // the file never held.
        constexpr std::size_t kShown = 20;
        std::string shown = cp852::toUtf8(field->text.substr(0, kShown));
        if (field->text.size() > kShown) shown += "...";
        throw RuntimeError("Type mismatch: \"" + shown + "\" in " + cp852::toUtf8(state_->name) + " is not a number");
    }
    return *field->value;
}

bool TextFile::atEnd() {
    if (!state_ || state_->closed) throw RuntimeError("Bad file number");
    if (state_->mode != TextMode::input) return true;
    return state_->reader->atEnd();
}

void TextFile::close() {
    if (!state_ || state_->closed) return;
    State& s = *state_;
    s.closed = true;
    recordClose(*s.machine, s.name);
    if (s.mode == TextMode::output) {
        s.fd = -1;
        commitReplacement(s.replacement, s.target, s.name);
        return;
    }
    int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0 && s.mode == TextMode::append) fail(errno, s.name);
}

TextFile Console::openText(std::string_view dosPath, TextMode mode) {
    fs::path host = hostFile(machine(), dosPath);
    auto state = std::make_unique<TextFile::State>();
    TextFile::State& s = *state;
    s.machine = &machine();
    s.name = std::string(dosPath);
    s.mode = mode;
    s.exceptionsAtOpen = std::uncaught_exceptions();
    const char* as = "input";
    switch (mode) {
    case TextMode::input: {
        s.fd = openOrFail(host, O_RDONLY, dosPath);
        TextFile::State* self = &s;
        // Reading a huge file can be stopped between its pieces.
        s.reader.emplace([self](char* bytes, std::size_t n) -> std::size_t {
            self->machine->backend.checkStop();
            ssize_t got = readSome(self->fd, bytes, n);
            if (got < 0) fail(errno, self->name);
            return static_cast<std::size_t>(got);
        });
        break;
    }
    case TextMode::output:
        as = "output";
        s.target = host;
        s.replacement = openReplacement(host, dosPath);
        s.fd = s.replacement.fd;
        break;
    case TextMode::append: {
        as = "append";
        // Read as well as written: the end of the file decides what comes before the first line.
        s.target = host;
        s.fd = openOrFail(host, O_RDWR | O_CREAT | O_APPEND, dosPath);
        break;
    }
    }
    recordOpen(machine(), dosPath, as);
    return TextFile(std::move(state));
}

// ---------------------------------------------------------------- Memory images

void Console::saveImage(std::string_view dosPath, std::string_view bytes, int segment, int offset) {
    if (bytes.size() > kImageMaxLength)
        throw RuntimeError("Illegal function call: a memory image holds at most 65535 bytes");
    fs::path host = hostFile(machine(), dosPath);
    std::string file = encodeImage(bytes, static_cast<uint16_t>(segment), static_cast<uint16_t>(offset));
    Replacement r = openReplacement(host, dosPath);
    recordOpen(machine(), dosPath, "image");
    if (!writeAll(r.fd, file)) {
        int error = errno;
        discardReplacement(r);
        recordClose(machine(), dosPath);
        fail(error, dosPath);
    }
    recordClose(machine(), dosPath);
    commitReplacement(r, host, dosPath);
}

std::size_t Console::loadImage(std::string_view dosPath, std::string& buffer) {
    fs::path host = hostFile(machine(), dosPath);
    int fd = openOrFail(host, O_RDONLY, dosPath);
    recordOpen(machine(), dosPath, "image");
    // Nothing past the header's largest length can be loaded.
    std::string file(kImageHeaderSize + kImageMaxLength, '\0');
    std::size_t have = 0;
    int error = 0;
    while (have < file.size()) {
        ssize_t got = readSome(fd, file.data() + have, file.size() - have);
        if (got < 0) error = errno;
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    recordClose(machine(), dosPath);
    if (error != 0) fail(error, dosPath);
    file.resize(have);
    auto loaded = decodeImage(file, buffer);
    if (!loaded) throw RuntimeError("Bad file mode: " + cp852::toUtf8(dosPath) + " is not a memory image");
    return *loaded;
}
