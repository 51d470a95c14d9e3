// The end-to-end test harness over the headless backend.
#include "tests/harness/harness.h"

#include "platform/machine.h"

#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// The characters of a UTF-8 row, one string each.
std::vector<std::string> characters(const std::string& utf8) {
    // The lead byte gives the length: "š" is C5 A1, so 0xC5 selects two bytes. A sequence cut off
    // at the end of the row is kept short, because substr stops there and the loop then ends.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = 1;
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0xF0) n = 4;
        else if (b >= 0xE0) n = 3;
        else if (b >= 0xC0) n = 2;
        out.push_back(utf8.substr(i, n));
        i += n;
    }
    return out;
}

// Gives exactly `length` characters, with blanks for every place off the screen, so a caller can
// compare fixed widths: on a row of 80 characters, column 79 with length 4 gives two characters
// and two blanks. Columns count characters, not bytes, hence the split first.
std::string cut(const ScreenShot& shot, int row, int column, int length) {
    // A negative length must become 0 here, since the string constructor would take it as a huge
    // size.
    if (row < 1 || row > static_cast<int>(shot.rows.size())) return std::string(std::max(length, 0), ' ');
    auto chars = characters(shot.rows[row - 1]);
    std::string out;
    for (int c = column; c < column + length; ++c)
        out += c >= 1 && c <= static_cast<int>(chars.size()) ? chars[c - 1] : " ";
    return out;
}

}  // namespace

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("suite-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error codes keep a failed clean-up from throwing out of the destructor. Owner rights
    // come back first, because a folder that a test made read-only could not be emptied.
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::read(std::string_view name) const {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> hiddenFiles(const std::filesystem::path& folder) {
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string()[0] == '.') hidden.push_back(entry.path().filename().string());
    return hidden;
}

ProgramRun::ProgramRun(Program program, std::string_view script, HeadlessOptions options) {
    options.script = std::string(script);
    // A fixed default clock keeps the dates and times a program shows the same in every run.
    if (options.clock.empty()) options.clock = "01-15-2027 10:30:00";
    result_ = runHeadless(program, options);
    if (options.out) writeResults(result_, *options.out);
}

std::string ProgramRun::text(int row, int column, int length) const { return cut(result_.screen, row, column, length); }

std::string ProgramRun::row(int row) const {
    const auto& rows = result_.screen.rows;
    return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[row - 1] : std::string();
}

// The reference points into result_, so it must not outlive this ProgramRun. An unknown name
// throws, so a misspelt snap cannot pass for a blank screen.
const ScreenShot& ProgramRun::snap(const std::string& name) const {
    auto it = result_.snaps.find(name);
    if (it == result_.snaps.end()) throw std::out_of_range("no snap named " + name);
    return it->second;
}

std::string ProgramRun::text(const std::string& snapName, int row, int column, int length) const {
    return cut(snap(snapName), row, column, length);
}

std::string ProgramRun::row(const std::string& snapName, int row) const {
    const auto& rows = snap(snapName).rows;
    return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[row - 1] : std::string();
}

// Each row is searched alone, so text that runs over two rows is not found.
bool ProgramRun::screenHas(std::string_view utf8) const {
    for (const std::string& row : result_.screen.rows)
        if (row.find(utf8) != std::string::npos) return true;
    return false;
}

int ProgramRun::pixel(int x, int y) const { return result_.screen.pixel(x, y); }
int ProgramRun::pixel(const std::string& snapName, int x, int y) const { return snap(snapName).pixel(x, y); }

std::vector<std::string> ProgramRun::events(std::string_view kind) const {
    // The closing quote makes the kind match whole: "tone" does not find "tones".
    std::string needle = "\"ev\":\"" + std::string(kind) + "\"";
    std::vector<std::string> out;
    for (const std::string& e : result_.events)
        if (e.find(needle) != std::string::npos) out.push_back(e);
    return out;
}

std::string script(std::initializer_list<std::string_view> steps) {
    std::string s;
    for (std::string_view step : steps) {
        s += step;
        s += '\n';
    }
    return s;
}

std::string runtimeErrorOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const RuntimeError& e) {
        return e.what();
    }
    return "(no error)";
}
