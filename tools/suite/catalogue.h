// What the suite tells a person about its programs: the one-line description of each deliverable
// and its help (what it does, its keys, the files it reads and writes), in the order of the README.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"

struct ProgramInfo {
    const char* name;
    const char* description;  // one line, Croatian, UTF-8
    const char* help;         // a few lines, UTF-8
};

std::span<const ProgramInfo> programCatalogue();
const ProgramInfo* programInfo(std::string_view name);  // nullptr for a name the suite does not have
std::string suiteVersion();

// The main of a deliverable (deliverable.cpp, with the window backend): `--help` and `--version`
// answer on standard output, anything else opens the window.
int deliverableMain(const char* name, Program program, int argc, char** argv);
