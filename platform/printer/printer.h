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
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

class Console;
class Settings;

inline constexpr int kPrinterZone = 14;  // print zones, as on screen; a line has no width limit

// Appends each job to a file, in UTF-8, after a heading line made by `heading` when the job starts.
class FilePrinter : public PrinterOutput {
public:
    FilePrinter(std::filesystem::path file, std::function<std::string()> heading);
    ~FilePrinter() override;
    void line(std::string_view cp852) override;
    void finish() override;

private:
    void write(const std::string& bytes);
    std::filesystem::path file_;
    std::function<std::string()> heading_;
    int fd_ = -1;
};

// Pipes each job to a command started directly with its arguments; the job ends when its input is
// closed and the command has finished. A command that exits with a status other than 0 or is
// killed is the run time's "Device fault", raised as soon as that is seen: at the next line, at the
// next key wait, at the latest when the job ends.
class CommandPrinter : public PrinterOutput {
public:
    CommandPrinter(std::vector<std::string> argv, bool cp852);
    ~CommandPrinter() override;
    void line(std::string_view cp852) override;
    void finish() override;
    void check() override;

private:
    void start();
    std::vector<std::string> argv_;
    bool cp852_;
    int input_ = -1;  // the write end of the command's standard input
    int child_ = -1;
};

// The destination that the settings choose; `heading` gives a file job's heading line.
std::shared_ptr<PrinterOutput> makePrinter(const Settings& settings, const std::filesystem::path& currentFolder,
                                           std::function<std::string()> heading);
// Raises the printer's failure if its command has already failed; cheap enough for every key wait.
void checkPrinter(Machine& machine);
// A command's arguments, split at blanks and tabs; no quoting, no expansion.
std::vector<std::string> splitArguments(std::string_view command);
