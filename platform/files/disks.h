// The drive table of a running program.
#pragma once

#include <filesystem>
#include <map>

// The drive table: the host folder behind each DOS drive letter, and the program's current folder.
struct Disks {
    std::filesystem::path current = ".";
    std::map<char, std::filesystem::path> drives;  // upper-case letters; missing ones are `current`
};
