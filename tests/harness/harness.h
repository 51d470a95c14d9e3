// End-to-end test harness: run a program headless with a keyboard script, then look at what a
// person would see and hear.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/headless/headless.h"

// A temporary folder, removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    std::string read(std::string_view name) const;                 // a file's bytes
    void write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// The hidden files in a folder (names starting with a dot): what a writing cut short may leave.
std::vector<std::string> hiddenFiles(const std::filesystem::path& folder);

class ProgramRun {
public:
    // Runs `program` with `script` (the `suite` script format) to its end.
    ProgramRun(Program program, std::string_view script, HeadlessOptions options = {});

    const HeadlessResult& result() const { return result_; }
    RunOutcome::How how() const { return result_.outcome.how; }
    const std::string& message() const { return result_.outcome.message; }

    // The final screen, or a snap by name: text at (row, column) from 1, `length` characters (UTF-8).
    std::string text(int row, int column, int length) const;
    std::string row(int row) const;
    std::string text(const std::string& snap, int row, int column, int length) const;
    std::string row(const std::string& snap, int row) const;
    bool screenHas(std::string_view utf8) const;
    int pixel(int x, int y) const;
    int pixel(const std::string& snap, int x, int y) const;
    const ScreenShot& snap(const std::string& name) const;

    const std::vector<ToneRecord>& tones() const { return result_.tones; }
    const std::vector<std::string>& printerLines() const { return result_.printerLines; }
    const std::vector<std::string>& events() const { return result_.events; }
    // The events of one kind ("tone", "open", "shell", ...), as their JSON lines.
    std::vector<std::string> events(std::string_view kind) const;

private:
    HeadlessResult result_;
};

// The message of the run-time error that `operation` ends with, or "(no error)".
std::string runtimeErrorOf(const std::function<void()>& operation);

// A script from lines: script({"line 5", "type  "}).
std::string script(std::initializer_list<std::string_view> steps);
