// Fuzzes the DOS command-line parser, the DOS path parser and the file-name pattern matcher.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/files/dos.h"
#include "platform/files/paths.h"

// Each parser gets the same raw bytes, and a broken rule ends in abort, which the fuzzer reports
// as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    CommandLine line = parseCommandLine(input);
    for (char c : line.command)
        if (c == ' ' || c == '\t' || c == '/' || c == '"' || (c >= 'a' && c <= 'z')) std::abort();
    for (const auto& word : line.words) {
        if (word.isSwitch && word.quoted) std::abort();
        // Only quoted words may hold spaces, tabs or slashes; an unquoted word may still hold a
        // quote mark, unless it is a switch.
        if (!word.quoted && word.text.find_first_of(word.isSwitch ? " \t/\"" : " \t/") != std::string::npos)
            std::abort();
        if (word.text.size() > size) std::abort();
    }

    DosPath path = parseDosPath(input);
    // Drive 0 passes even with validDrive set; without validDrive the letter is not checked at
    // all.
    if (path.validDrive && path.drive != 0 && (path.drive < 'A' || path.drive > 'Z')) std::abort();
    for (const auto& name : path.names) {
        if (name.empty() || name == "." || name == "..") std::abort();
        if (name.find_first_of("\\/") != std::string::npos) std::abort();
    }

    // The pattern before the first newline, the name after it.
    auto cut = input.find('\n');
    if (cut != std::string_view::npos) {
        // For "A*\nAB.C" the pattern is "A*" and the name "AB.C".
        std::string_view pattern = input.substr(0, cut), name = input.substr(cut + 1);
        bool matched = matchesDosPattern(pattern, name);
        // A name without wildcards, even the empty one left by a trailing newline, must match
        // itself.
        if (matchesDosPattern(name, name) != true && name.find_first_of("*?") == std::string_view::npos) std::abort();
        if (name.find('.') != std::string_view::npos && !matchesDosPattern("*.*", name)) std::abort();
        (void)matched;
    }
    return 0;
}
