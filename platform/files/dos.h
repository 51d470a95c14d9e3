// The DOS commands that programs run, in-process: DIR and FIND. A command line is taken apart
// here; nothing is ever handed to a host shell, so quotes, ";", "|", "&", "`" and "$(...)" are
// only characters of a text or a name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One word of a command line after the command's name.
struct CommandWord {
    std::string text;       // code page 852; a quoted word without its quotes ("" inside it is one ")
    bool quoted = false;
    bool isSwitch = false;  // "/p": text is "p"
};

struct CommandLine {
    std::string command;  // the command's name in upper case ("DIR", "FIND"); "" for an empty line
    std::vector<CommandWord> words;
    bool unterminatedQuote = false;
};

// Blanks and tabs separate words; a double quote starts a quoted word that runs to the next lone
// double quote; a "/" starts a switch, which ends at a blank or the next "/". A word that follows
// a closing quote directly ("text"name) is a word of its own. The command's name ends at a blank,
// a "/" or a double quote, and a folder or an extension before it (c:\dos\find.exe) is dropped.
CommandLine parseCommandLine(std::string_view line);

// DOS's file-name matching on code page 852 names, without regard to case. The name and the
// pattern each split at their last dot into a name part and an extension. In each part "?"
// matches any one character or nothing at the end, "*" matches the rest of the part, and other
// characters match themselves. A pattern without a dot has no extension: it matches names without
// one (DIR adds ".*" to such a pattern itself).
bool matchesDosPattern(std::string_view pattern, std::string_view name);

// A number with thousands separators, as DIR shows sizes: 1,234,567.
std::string groupedNumber(unsigned long long value);
