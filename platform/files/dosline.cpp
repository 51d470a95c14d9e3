// Taking DOS command lines apart and matching DOS file-name patterns.
#include "platform/files/dos.h"

#include "platform/files/paths.h"

namespace {
// Turns a command line into a name and a list of words in a single pass from left to right, and
// matches file names against DOS patterns. Matching raises both texts to upper case, splits each
// at its last dot and compares the halves separately with partMatches. The parser refuses nothing
// itself: it only flags a missing closing quote, and leaves the judgement to the command that gets
// the words.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Changes a to z only and leaves other bytes alone; file names go through upperCp852 instead.
std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Whether one part (a name or an extension, upper case) matches its pattern part.
bool partMatches(std::string_view pattern, std::string_view part) {
    // One index serves both texts, since a pattern character before a "*" stands for one position.
    // "*" accepts at once, so what follows it is ignored: "A*B" matches "AXY".
    std::size_t i = 0;
    for (;; ++i) {
        if (i < pattern.size() && pattern[i] == '*') return true;
        bool patternOver = i >= pattern.size();
        bool partOver = i >= part.size();
        if (patternOver) return partOver;
        if (pattern[i] == '?') {
            if (partOver) {
                // Only "?" and "*" may follow: they match the padding after the name.
                for (std::size_t k = i; k < pattern.size(); ++k)
                    if (pattern[k] != '?' && pattern[k] != '*') return false;
                return true;
            }
            continue;
        }
        if (partOver || pattern[i] != part[i]) return false;
    }
}

// "NAME." and "NAME" both yield an empty extension, so the two compare alike as patterns.
void splitAtLastDot(std::string_view text, std::string_view& base, std::string_view& extension, bool& hasDot) {
    auto dot = text.rfind('.');
    hasDot = dot != std::string_view::npos;
    base = hasDot ? text.substr(0, dot) : text;
    extension = hasDot ? text.substr(dot + 1) : std::string_view{};
}
}  // namespace

CommandLine parseCommandLine(std::string_view line) {
    CommandLine result;
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !isBlank(line[i]) && line[i] != '/' && line[i] != '"') ++i;
    std::string_view name = line.substr(start, i - start);
    if (auto slash = name.find_last_of("\\:"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string command = upperAscii(name);
    // The length test keeps a command that is nothing but the suffix from becoming empty.
    for (const char* suffix : {".EXE", ".COM"})
        if (command.size() > 4 && command.ends_with(suffix)) command.resize(command.size() - 4);
    result.command = command;

    // Each pass takes at least one character, so the loop ends for any input.
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        CommandWord word;
        if (line[i] == '"') {
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    // A doubled quote is one quote of the text and does not close it: "say ""hi"""
                    // gives say "hi".
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        word.text.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                word.text.push_back(line[i++]);
            }
            // The word has then taken the rest of the line; find refuses such a line.
            if (!closed) result.unterminatedQuote = true;
        } else if (line[i] == '/') {
            // /c/v gives two switches, and /v"text" a switch followed by a quoted word. A lone "/"
            // gives a switch with empty text.
            word.isSwitch = true;
            ++i;
            while (i < line.size() && !isBlank(line[i]) && line[i] != '/' && line[i] != '"') word.text.push_back(line[i++]);
        } else {
            while (i < line.size() && !isBlank(line[i]) && line[i] != '/') word.text.push_back(line[i++]);
        }
        result.words.push_back(std::move(word));
    }
    return result;
}

bool matchesDosPattern(std::string_view pattern, std::string_view name) {
    std::string upperPattern = upperCp852(pattern);
    std::string upperName = upperCp852(name);
    std::string_view patternBase, patternExtension, nameBase, nameExtension;
    bool patternDot = false, nameDot = false;
    splitAtLastDot(upperPattern, patternBase, patternExtension, patternDot);
    splitAtLastDot(upperName, nameBase, nameExtension, nameDot);
    return partMatches(patternBase, nameBase) && partMatches(patternExtension, nameExtension);
}

std::string groupedNumber(unsigned long long value) {
    std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one with 6
        // left and one with 3 left. The test of i keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}
