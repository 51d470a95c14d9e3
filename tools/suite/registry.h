// The programs that the `suite` command can run.
#pragma once

#include <vector>

#include "platform/console.h"

struct ProgramEntry {
    const char* name;
    Program function;
};

const std::vector<ProgramEntry>& suitePrograms();
