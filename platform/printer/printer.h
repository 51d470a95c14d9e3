// The printer: lines built as on screen, each sent whole however long it is, to the destination of the
// `printer` setting. By default the lines are appended, converted to UTF-8, to printer.txt in the
// program's current folder, each print job (one a program run) under a heading line with the date
// and time. `printer = FILE` appends to another file the same way, and `printer = FILE.pdf` makes
// each job a PDF document of its own (platform/printer/pdf_printer.h); `printer = | COMMAND ARGS`
// starts COMMAND directly (never through a shell; its arguments split at blanks) for each job and
// writes the lines to its standard input, as UTF-8 or, with `printer.encoding = cp852`, as the code
// page 852 bytes with CR LF line ends. A destination that cannot be opened or written is the
// printer's "not ready" failure, a run-time error.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Console;
class Machine;
class Settings;

// Where printer lines go. Lines are code page 852; a job ends when the program ends. A failure is
// a RuntimeError from any of the three.
class PrinterOutput {
public:
    virtual ~PrinterOutput() = default;
    virtual void line(std::string_view cp852) = 0;
    virtual void finish() {}
    virtual void check() {}  // a failure already known, raised now
};

inline constexpr int kPrinterZone = 14;  // print zones, as on screen; a line has no width limit

// Appends each job to a file, in UTF-8, after a heading line made by `heading` when the job starts.
// A job is spooled, as a printer queue keeps it, and goes into the file whole when it ends, with
// the file locked (platform/files/lock.h): jobs of two runs that print to one file at once stand
// each in one block under its heading. The file is opened at the job's first line, so that a
// destination that cannot be written fails there. While another job holds the file, `checkStop`
// is called often: a signal or a limit that stops the run ends the wait, and the job is not printed.
class FilePrinter : public PrinterOutput {
public:
    FilePrinter(std::filesystem::path file, std::function<std::string()> heading,
                std::function<void()> checkStop = {});
    ~FilePrinter() override;
    void line(std::string_view cp852) override;
    void finish() override;

private:
    int openDestination() const;
    void spool(const std::string& bytes);
    std::filesystem::path file_;
    std::function<std::string()> heading_;
    std::function<void()> checkStop_;
    int spool_ = -1;   // the job so far, in a file without a name
    off_t spooled_ = 0;  // the bytes of its whole lines
};

// Pipes each job to a command started directly with its arguments; the job ends when the command
// has taken every line and finished. A command that exits with a status other than 0, is killed,
// stops reading before the job's end, or takes nothing for `patience` seconds is the run time's
// "Device fault", raised as soon as that is seen: at the next line, at the next key wait, at the
// latest when the job ends. A command still running when the job ends is given `patience` seconds
// to finish, then ended (SIGTERM, then SIGKILL). While it waits, `checkStop` is called often: a
// signal or a time limit that stops the run ends the command at once.
class CommandPrinter : public PrinterOutput {
public:
    static constexpr double kPatienceSeconds = 10;
    CommandPrinter(std::vector<std::string> argv, bool cp852, std::function<void()> checkStop = {},
                   double patience = kPatienceSeconds);
    ~CommandPrinter() override;
    void line(std::string_view cp852) override;
    void finish() override;
    void check() override;

private:
    void start();
    void send(std::string_view bytes);
    // Waits for the command to take its input and exit; returns the fault, "" when it ended well.
    std::string endJob();
    // Ends a command that is still running: SIGTERM, a moment, then SIGKILL. Returns its status.
    int endCommand();
    std::vector<std::string> argv_;
    bool cp852_;
    std::function<void()> checkStop_;
    double patience_;
    int input_ = -1;  // the write end of the command's standard input
    int child_ = -1;
    bool endedEarly_ = false;  // the command ended well, before the job's end
};

// The destination that the settings choose; `heading` gives a file job's heading line, and a
// command's waits call `checkStop` (see CommandPrinter).
std::shared_ptr<PrinterOutput> makePrinter(const Settings& settings, const std::filesystem::path& currentFolder,
                                           std::function<std::string()> heading,
                                           std::function<void()> checkStop = {});
// The file that the settings' printer writes to (printer.txt in the current folder when they name
// none); nullopt for a command.
std::optional<std::filesystem::path> printerFile(const Settings& settings, const std::filesystem::path& currentFolder);
// Raises the printer's failure if its command has already failed; cheap enough for every key wait.
void checkPrinter(Machine& machine);
// A command's arguments, split at blanks and tabs; no quoting, no expansion.
std::vector<std::string> splitArguments(std::string_view command);
