// Two runs of the suite in one folder at the same time, as two processes: appending to one text
// file and printing to one printer file, each run started at the same moment as the other and
// long enough that they overlap. Every line stays whole, and every print job stands in one block.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backends/null_backend.h"
#include "platform/machine.h"
#include "tests/harness/harness.h"

void payroll(Console&);

namespace {

// Runs each of `runs` in a child process of its own, all let go at the same moment; returns their
// exit statuses.
std::vector<int> runAtOnce(const std::vector<std::function<int()>>& runs) {
    int gate[2];
    if (::pipe(gate) != 0) return {};
    std::vector<pid_t> children;
    for (const auto& run : runs) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char none;
            while (::read(gate[0], &none, 1) < 0 && errno == EINTR) {
            }
            ::_exit(run());
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // the gate opens for every child at once
    std::vector<int> statuses;
    for (pid_t pid : children) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    return statuses;
}

std::vector<std::string> splitLines(const std::string& text, const std::string& ending) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(ending, at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + ending.size();
    }
    return lines;
}

// Line n of run `who`: its letter, its number, and enough of its letter to take a while to write.
std::string appendedLine(char who, int n) {
    std::string number = std::to_string(n);
    return std::string(1, who) + std::string(6 - number.size(), '0') + number + std::string(60, who);
}

TEST(TwoRuns, AppendingToOneTextFileAtOnceKeepsEveryLineWholeAndInOrder) {
    constexpr int kLines = 150000;
    TempDir dir;
    // An old last line without its ending and a Ctrl-Z after it: one of the two runs ends that line
    // and writes over the Ctrl-Z, the other starts after whatever is there by then.
    dir.write("data.txt", "stari redak\x1a");
    auto appender = [&](char who) {
        return [&dir, who] {
            NullBackend backend;
            Console console(backend);
            console.machine().disks.current = dir.path();
            TextFile file = console.openText("data.txt", TextMode::append);
            for (int n = 0; n < kLines; ++n) file.writeLine(appendedLine(who, n));
            file.close();
            return 0;
        };
    };
    EXPECT_EQ(runAtOnce({appender('A'), appender('B')}), (std::vector<int>{0, 0}));

    std::string text = dir.read("data.txt");
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    std::vector<std::string> lines = splitLines(text.substr(0, text.size() - 2), "\r\n");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "stari redak") << "the old line is ended, and nothing of it is lost";
    std::map<char, int> next = {{'A', 0}, {'B', 0}};
    int switches = 0;
    char previous = 0;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        char who = lines[k].empty() ? '?' : lines[k][0];
        ASSERT_TRUE(next.count(who) && lines[k] == appendedLine(who, next[who]))
            << "line " << k + 1 << " is whole and the next of its run: " << lines[k];
        ++next[who];
        switches += previous != 0 && who != previous;
        previous = who;
    }
    EXPECT_EQ(next['A'], kLines);
    EXPECT_EQ(next['B'], kLines);
    EXPECT_GT(switches, 0) << "the two runs appended at the same time";
}

// ---------------------------------------------------------------- Printing
// A worker file of `count` workers whose names begin with `letter`.
std::string workerFile(char letter, int count) {
    std::string bytes;
    for (int n = 0; n < count; ++n) {
        std::string record = letter + std::to_string(100000 + n);
        record.resize(20, ' ');
        for (float value : {0.0f, 1000.0f + static_cast<float>(n), 0.0f, 0.0f, 0.0f})
            for (int k = 0; k < 4; ++k) record += static_cast<char>((std::bit_cast<uint32_t>(value) >> (8 * k)) & 0xFF);
        record.resize(128, '\0');
        bytes += record;
    }
    return bytes;
}

constexpr int kWorkers = 30000;

TEST(TwoRuns, TwoPayrollsPrintingToOnePrinterFileAtOnceEachPrintTheirJobInOneBlock) {
    TempDir shared, first, second;
    const std::string earlier = "=== Print job 01-01-2000 10:00:00 ===\nstari posao\n";
    shared.write("printer.txt", earlier);
    shared.write("console.conf", "printer = " + (shared / "printer.txt").string() + "\n");
    auto payrollIn = [&](const TempDir& folder, char letter) {
        folder.write("poduzece.dat", workerFile(letter, kWorkers));
        return [&folder, &shared] {
            HeadlessOptions options;
            options.cwd = folder.path();
            options.settings = shared / "console.conf";
            ProgramRun run(payroll, script({"line " + std::to_string(kWorkers), "line 6", "line 9"}), options);
            return run.how() == RunOutcome::ended ? 0 : 1;
        };
    };
    EXPECT_EQ(runAtOnce({payrollIn(first, 'R'), payrollIn(second, 'S')}), (std::vector<int>{0, 0}));

    std::string text = shared.read("printer.txt");
    ASSERT_EQ(text.rfind(earlier, 0), 0u) << "the earlier job stays as it was";
    std::vector<std::string> lines = splitLines(text.substr(earlier.size(), text.size() - earlier.size() - 1), "\n");
    // Each job: its heading, the column titles, the rule, a blank line, then one line a worker.
    const std::size_t jobLines = 4 + kWorkers;
    ASSERT_EQ(lines.size(), 2 * jobLines);
    std::vector<char> order;
    for (std::size_t job = 0; job < 2; ++job) {
        const std::size_t at = job * jobLines;
        EXPECT_EQ(lines[at].rfind("=== Print job ", 0), 0u) << "line " << at + 1 << ": " << lines[at];
        EXPECT_EQ(lines[at + 1].rfind("IME ", 0), 0u) << lines[at + 1];
        ASSERT_FALSE(lines[at + 4].empty());
        char letter = lines[at + 4][0];
        order.push_back(letter);
        for (int n = 0; n < kWorkers; ++n) {
            const std::string& worker = lines[at + 4 + static_cast<std::size_t>(n)];
            ASSERT_EQ(worker.rfind(letter + std::to_string(100000 + n) + " ", 0), 0u)
                << "worker " << n + 1 << " of the job under the heading on line " << at + 1 << ": " << worker;
        }
    }
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<char>{'R', 'S'})) << "one job of each run";
}

}  // namespace
