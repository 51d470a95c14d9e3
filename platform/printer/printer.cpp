// Printer lines and their destinations: a file, or a command run directly.
#include "platform/printer/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/console.h"
#include "platform/files/aside.h"
#include "platform/files/lock.h"
#include "platform/machine.h"
#include "platform/text/cp852.h"
#include "platform/text/numbers.h"
#include "platform/printer/pdf_printer.h"
#include "platform/settings.h"
#include "platform/termination.h"

namespace fs = std::filesystem;

namespace {
[[noreturn]] void notReady(const std::string& what, int error) {
    throw RuntimeError("Printer not ready: " + what + " (" + std::strerror(error) + ")");
}
}  // namespace

// ---------------------------------------------------------------- A file

namespace {
constexpr double kWaitNoticeSeconds = 1;  // a wait for another job this long is said on stderr

// A file without a name for a job on its way: beside the printer file, where the job will need
// the room, else in the temporary folder.
int openSpool(const fs::path& folder) {
    for (const fs::path& where : {folder, fs::temp_directory_path()}) {
        int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
    }
    std::string name = (fs::temp_directory_path() / "suite-print-job-XXXXXX").string();
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

// A descriptor closed when it goes out of scope.
struct OpenFile {
    int fd;
    ~OpenFile() { ::close(fd); }
};

// Copies the first `length` bytes of `from` to the end of `to`.
bool appendCopy(int from, off_t length, int to) {
    char chunk[1 << 16];
    for (off_t at = 0; at < length;) {
        ssize_t got = ::pread(from, chunk, static_cast<std::size_t>(std::min<off_t>(sizeof chunk, length - at)), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return false;
        }
        if (!writeAll(to, std::string_view(chunk, static_cast<std::size_t>(got)))) return false;
        at += got;
    }
    return true;
}
}  // namespace

FilePrinter::FilePrinter(fs::path file, std::function<std::string()> heading, std::function<void()> checkStop)
    : file_(std::move(file)), heading_(std::move(heading)), checkStop_(std::move(checkStop)) {
    if (!checkStop_) checkStop_ = stopIfTerminated;
}

FilePrinter::~FilePrinter() {
    if (spool_ >= 0) ::close(spool_);
}

// Opened for appending, without blocking (a FIFO without a reader, a device), and only a regular
// file is written to.
int FilePrinter::openDestination() const {
    // A write past the file-size limit fails (and is taken back) instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 && errno == ENXIO) throw RuntimeError("Printer not ready: " + file_.string() + " is not a regular file");
    if (fd < 0) notReady("cannot open " + file_.string(), errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw RuntimeError("Printer not ready: " + file_.string() + " is not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A line that did not go out whole is taken back, so the job holds whole lines only.
void FilePrinter::spool(const std::string& bytes) {
    if (writeAll(spool_, bytes, spooled_)) {
        spooled_ += static_cast<off_t>(bytes.size());
        return;
    }
    int error = errno;
    int ignored = ::ftruncate(spool_, spooled_);
    (void)ignored;
    notReady("cannot write " + file_.string(), error);
}

void FilePrinter::line(std::string_view cp852) {
    if (spool_ < 0) {
        ::close(openDestination());
        spool_ = openSpool(file_.parent_path().empty() ? fs::path(".") : file_.parent_path());
        if (spool_ < 0) notReady("cannot write " + file_.string(), errno);
        spooled_ = 0;
        spool((heading_ ? heading_() : std::string("=== Print job ===")) + "\n");
    }
    spool(cp852::toUtf8(cp852) + "\n");
}

void FilePrinter::finish() {
    if (spool_ < 0) return;
    OpenFile job{spool_};
    spool_ = -1;
    OpenFile destination{openDestination()};

    auto waitingSince = std::chrono::steady_clock::now();
    bool said = false;
    std::optional<FileLock> lock;
    try {
        lock.emplace(destination.fd, [&] {
            checkStop_();
            if (!said && std::chrono::steady_clock::now() - waitingSince >= std::chrono::duration<double>(kWaitNoticeSeconds)) {
                std::fprintf(stderr, "Waiting for the printer: another print job holds %s\n", file_.c_str());
                said = true;
            }
        });
    } catch (const ProgramStopped& stop) {
        throw RuntimeError("Printer not ready: " + file_.string() + " was held by another print job when the run was " +
                           stop.reason + "; this job was not printed");
    }
    // A job that did not go in whole is taken back out: the file holds whole jobs only.
    struct stat st {};
    bool sized = ::fstat(destination.fd, &st) == 0;
    if (appendCopy(job.fd, spooled_, destination.fd)) return;
    int error = errno;
    if (sized) {
        int ignored = ::ftruncate(destination.fd, st.st_size);
        (void)ignored;
    }
    notReady("cannot write " + file_.string(), error);
}

// ---------------------------------------------------------------- A command

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kPollStep = std::chrono::milliseconds(20);    // between looks at a command that is busy
constexpr auto kTermGrace = std::chrono::milliseconds(300);  // after SIGTERM, before SIGKILL

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// SIGPIPE held back while the command's input is written: a reader that has gone gives EPIPE.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
    }
    ~PipeSignalHeld() {
        // A SIGPIPE raised meanwhile is taken before the mask is restored.
        timespec none{0, 0};
        while (sigtimedwait(&pipeSignal_, nullptr, &none) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t pipeSignal_, previous_;
};

// The status of the child once it has exited, without waiting; nullopt while it runs.
std::optional<int> exitedStatus(pid_t child) {
    int status = 0;
    pid_t done;
    do done = ::waitpid(child, &status, WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == child) return status;
    if (done < 0) return 0;  // already reaped elsewhere: nothing left to wait for
    return std::nullopt;
}

// The status of the child once it has exited, looked at every few milliseconds for up to `grace`;
// nullopt when it still runs then.
std::optional<int> exitedWithin(pid_t child, Clock::duration grace) {
    for (auto until = Clock::now() + grace;; std::this_thread::sleep_for(kPollStep / 4)) {
        if (auto status = exitedStatus(child)) return status;
        if (Clock::now() >= until) return std::nullopt;
    }
}

// Bytes written to the pipe that the command has not read yet.
int unreadBytes(int fd) {
    int unread = 0;
    if (::ioctl(fd, FIONREAD, &unread) != 0) return 0;
    return unread;
}

std::string howItEnded(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const char* name = ::strsignal(WTERMSIG(status));
        return "was ended by signal " + std::to_string(WTERMSIG(status)) + (name ? std::string(" (") + name + ")" : "");
    }
    return "ended with wait status " + std::to_string(status);
}

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}
}  // namespace

CommandPrinter::CommandPrinter(std::vector<std::string> argv, bool cp852, std::function<void()> checkStop, double patience)
    : argv_(std::move(argv)), cp852_(cp852), checkStop_(std::move(checkStop)), patience_(patience) {
    if (!checkStop_) checkStop_ = stopIfTerminated;
}

CommandPrinter::~CommandPrinter() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (child_ > 0) endCommand();
}

int CommandPrinter::endCommand() {
    pid_t child = child_;
    child_ = -1;
    if (auto status = exitedStatus(child)) return *status;
    ::kill(child, SIGTERM);
    if (auto status = exitedWithin(child, kTermGrace)) return *status;
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A command that has ended before its job did is a device fault unless it ended well having read
// every line; a line printed after that is one it never reads.
void CommandPrinter::check() {
    if (child_ <= 0) return;
    auto status = exitedStatus(child_);
    if (!status) return;
    child_ = -1;
    int unread = input_ >= 0 ? unreadBytes(input_) : 0;
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (!succeeded(*status)) throw RuntimeError("Device fault: printer command " + argv_[0] + " " + howItEnded(*status));
    if (unread > 0)
        throw RuntimeError("Device fault: printer command " + argv_[0] + " stopped reading before the job's end (" +
                           std::to_string(unread) + " bytes unread)");
    endedEarly_ = true;
}

void CommandPrinter::start() {
    std::string name = argv_.empty() ? std::string("(no command)") : argv_[0];
    if (argv_.empty()) notReady("no printer command", EINVAL);
    int data[2], report[2];
    if (::pipe2(data, O_CLOEXEC) != 0) notReady("cannot start " + name, errno);
    // The child writes errno here when it cannot run the command; a successful exec closes it.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        int error = errno;
        ::close(data[0]);
        ::close(data[1]);
        notReady("cannot start " + name, error);
    }
    std::vector<char*> args;
    for (auto& a : argv_) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        int error = errno;
        for (int fd : {data[0], data[1], report[0], report[1]}) ::close(fd);
        notReady("cannot start " + name, error);
    }
    if (pid == 0) {
        ::dup2(data[0], 0);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp(args[0], args.data());
        int error = errno;
        ssize_t ignored = ::write(report[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    ::close(data[0]);
    ::close(report[1]);
    int childError = 0;
    ssize_t got;
    do got = ::read(report[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == sizeof childError) {
        ::close(data[1]);
        ::waitpid(pid, nullptr, 0);
        notReady("cannot run " + name, childError);
    }
    // Written without blocking, so that a command that takes nothing cannot hold the run.
    ::fcntl(data[1], F_SETFL, ::fcntl(data[1], F_GETFL) | O_NONBLOCK);
    input_ = data[1];
    child_ = pid;
}

// Writes the bytes whole, waiting while the pipe is full; a command that has gone or takes
// nothing for the patience is a device fault, and the wait can be stopped.
void CommandPrinter::send(std::string_view bytes) {
    PipeSignalHeld held;
    auto giveUp = after(patience_);
    while (!bytes.empty()) {
        ssize_t n = ::write(input_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            giveUp = after(patience_);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            if (Clock::now() >= giveUp) {
                int status = endCommand();
                ::close(input_);
                input_ = -1;
                throw RuntimeError("Device fault: printer command " + argv_[0] + " took nothing for " + seconds(patience_) +
                                   " seconds; it " + howItEnded(status));
            }
            checkStop_();
            pollfd ready{input_, POLLOUT, 0};
            ::poll(&ready, 1, static_cast<int>(kPollStep.count()));
            continue;
        }
        int error = n == 0 ? EIO : errno;
        ::close(input_);
        input_ = -1;
        if (error == EPIPE) {
            // The command closed its input. It may still be on its way out: given a moment, a
            // command that ends badly says so by its status; one that is still running then is
            // ended here, and the fault is that it stopped reading, not the signal that ended it.
            std::optional<int> status = exitedWithin(child_, kTermGrace);
            if (status) child_ = -1;
            else endCommand();
            if (status && !succeeded(*status))
                throw RuntimeError("Device fault: printer command " + argv_[0] + " " + howItEnded(*status));
            throw RuntimeError("Device fault: printer command " + argv_[0] + " stopped reading before the job's end");
        }
        endCommand();
        notReady("cannot write to " + argv_[0], error);
    }
}

void CommandPrinter::line(std::string_view cp852) {
    check();
    if (endedEarly_) throw RuntimeError("Device fault: printer command " + argv_[0] + " stopped reading before the job's end");
    if (input_ < 0) start();
    send(cp852_ ? std::string(cp852) + "\r\n" : cp852::toUtf8(cp852) + "\n");
}

std::string CommandPrinter::endJob() {
    const std::string command = "Device fault: printer command " + argv_[0];
    auto giveUp = after(patience_);
    // The fault that ends a wait for the command: its time is up, or the run is being stopped.
    auto waitedTooLong = [&](const std::string& late) -> std::string {
        if (Clock::now() >= giveUp) return command + " " + late + " " + seconds(patience_) + " seconds";
        try {
            checkStop_();
        } catch (const ProgramStopped& stop) {
            return command + " had not finished when the run was " + stop.reason;
        }
        return {};
    };
    std::string fault;
    // Every line must be read before the command ends: what it leaves in the pipe is lost.
    for (;;) {
        int unread = unreadBytes(input_);
        if (unread == 0) break;
        if (auto status = exitedStatus(child_)) {
            child_ = -1;
            fault = succeeded(*status) ? command + " stopped reading before the job's end (" + std::to_string(unread) +
                                             " bytes unread)"
                                       : command + " " + howItEnded(*status);
            break;
        }
        fault = waitedTooLong("took nothing for");
        if (!fault.empty()) break;
        std::this_thread::sleep_for(kPollStep);
    }
    ::close(input_);
    input_ = -1;
    if (child_ <= 0) return fault;
    // Its input closed, the command finishes its job.
    while (fault.empty()) {
        if (auto status = exitedStatus(child_)) {
            child_ = -1;
            return succeeded(*status) ? "" : command + " " + howItEnded(*status);
        }
        fault = waitedTooLong("did not finish within");
        if (!fault.empty()) break;
        std::this_thread::sleep_for(kPollStep);
    }
    int status = endCommand();
    return fault + "; it " + howItEnded(status);
}

void CommandPrinter::finish() {
    endedEarly_ = false;  // every line it was given, it read
    if (child_ <= 0) {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
        return;
    }
    std::string fault = endJob();
    if (!fault.empty()) throw RuntimeError(fault);
}

// ---------------------------------------------------------------- Choosing the destination

std::vector<std::string> splitArguments(std::string_view command) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < command.size() && command[i] != ' ' && command[i] != '\t') ++i;
        if (i > start) args.emplace_back(command.substr(start, i - start));
    }
    return args;
}

std::shared_ptr<PrinterOutput> makePrinter(const Settings& settings, const fs::path& currentFolder,
                                           std::function<std::string()> heading, std::function<void()> checkStop) {
    std::string destination = settings.get("printer").value_or("");
    if (!destination.empty() && destination[0] == '|') {
        bool cp852 = settings.get("printer.encoding").value_or("utf8") == "cp852";
        return std::make_shared<CommandPrinter>(splitArguments(std::string_view(destination).substr(1)), cp852,
                                                std::move(checkStop));
    }
    fs::path file = *printerFile(settings, currentFolder);
    if (isPdfDestination(destination)) return std::make_shared<PdfPrinter>(file);
    return std::make_shared<FilePrinter>(file, std::move(heading), std::move(checkStop));
}

std::optional<fs::path> printerFile(const Settings& settings, const fs::path& currentFolder) {
    std::string destination = settings.get("printer").value_or("");
    if (!destination.empty() && destination[0] == '|') return std::nullopt;
    fs::path file = destination.empty() ? fs::path("printer.txt") : expandHome(destination);
    return file.is_relative() ? currentFolder / file : file;
}

// ---------------------------------------------------------------- Printing

void checkPrinter(Machine& machine) {
    if (machine.printer) machine.printer->check();
}

namespace {
PrinterOutput& printer(Console& console) {
    Machine& m = console.machine();
    if (!m.printer) m.printer = m.backend.printer();
    if (!m.printer) {
        m.printer = makePrinter(
            m.settings, m.disks.current,
            [&console] { return "=== Print job " + console.dateText() + " " + console.timeText() + " ==="; },
            [&m] { m.backend.checkStop(); });
    }
    return *m.printer;
}

// Ends the line being built: it goes out whole, whatever its length, with its line ending once.
void emitLine(Console& console) {
    stopIfTerminated();
    std::string line = std::move(console.machine().printerLine);
    console.machine().printerLine.clear();
    printer(console).line(line);
}
}  // namespace

void Console::printerPrint(std::string_view text, End end) {
    std::string& pending = machine().printerLine;
    pending += text;
    switch (end) {
    case End::line:
        emitLine(*this);
        break;
    case End::zone:
        pending.resize((pending.size() / kPrinterZone + 1) * kPrinterZone, ' ');
        break;
    case End::stay:
        break;
    }
}

void Console::printerPrint(float number, End end) { printerPrint(plainNumber(number), end); }
