// The programs that the `suite` command can run.
#pragma once

#include <string_view>
#include <vector>

#include "platform/console.h"

struct ProgramEntry {
    const char* name;
    Program function;
};

const std::vector<ProgramEntry>& suitePrograms();

// The program of that name, or nullptr when the suite has none.
inline const ProgramEntry* suiteProgram(std::string_view name) {
    for (const ProgramEntry& p : suitePrograms())
        if (name == p.name) return &p;
    return nullptr;
}
