// What a running process costs while it waits, from /proc: processor time in clock ticks and the
// wake-ups of all its threads (every time one was switched in: it slept and woke, or was
// preempted).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct ProcessCost {
    long ticks = 0;    // user and system time, in clock ticks
    long wakeups = 0;  // context switches, voluntary and not, of every thread there is
    int threads = 0;
};

inline ProcessCost processCost(pid_t pid) {
    ProcessCost cost;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::ifstream statFile(proc / "stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // The fields after the command's name in parentheses: state is field 3, utime 14, stime 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int n = 3; n <= 15 && fields >> field; ++n)
        if (n == 14 || n == 15) cost.ticks += std::stol(field);
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(proc / "task", ec)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                cost.wakeups += std::stol(line.substr(line.find(':') + 1));
        ++cost.threads;
    }
    return cost;
}
