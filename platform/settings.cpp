// Reading the settings file.
#include "platform/settings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files/paths.h"

namespace {
// Turns "key = value" text into a checked map of settings and answers lookups on it. Text from
// disk first passes a size bound, then every line is trimmed, split and validated, so that a bad
// line becomes a warning instead of a stored value. The two ways in from disk differ on failure:
// one reports to stderr and carries on with empty settings, the other throws. Drive lookups build
// on the same map, first gathering folders by letter and then resolving them to host paths.
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}
}  // namespace

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A settings file larger than this is not read: no sensible one comes near it.
constexpr std::uintmax_t kMaxSettingsBytes = 16u << 20;
// A warning quotes at most this many bytes of what it is about.
constexpr std::size_t kQuotedBytes = 40;

// The start of `text` for a message, cut at a whole UTF-8 character and marked when cut.
std::string quoted(const std::string& text) {
    if (text.size() <= kQuotedBytes) return "\"" + text + "\"";
    // The text is longer than the limit here, so text[cut] is a valid index. Stepping back over
    // continuation bytes lands on the first byte of a character, which is then left out whole: if
    // a two-byte character fills bytes 39 and 40, cut goes from 40 to 39 and bytes 0 to 38 are
    // kept.
    std::size_t cut = kQuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + text.substr(0, cut) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

// The file's text, or nullopt with `why` set when it is larger than a settings file can be.
std::optional<std::string> readBounded(const std::filesystem::path& file, std::string& why) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > kMaxSettingsBytes) {
        why = "the settings file " + file.string() + " is larger than 16 MiB";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot read the settings file " + file.string();
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(error ? 0 : size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Keeps only the bytes that really arrived, in case the file shrank after its size was taken.
    // One that grew is still read only up to the size already checked.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

bool isNumber(const std::string& s, double& value) {
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    // An empty string needs its own test, because strtod stops at once on its terminator and would
    // pass the end check. "50%" fails at the percent sign, and "inf", which strtod accepts, fails
    // the finite test.
    return !s.empty() && *end == '\0' && std::isfinite(value);
}

// What is wrong with a key and its value, or "" when the line is understood.
std::string problem(const std::string& key, const std::string& value) {
    double n = 0;
    if (key == "scale")
        return isNumber(value, n) && n >= 1 && n == std::floor(n) ? "" : "scale takes a whole number from 1";
    if (key == "fullscreen") {
        static const char* words[] = {"yes", "no", "on", "off", "true", "false", "1", "0"};
        for (const char* w : words)
            if (lower(value) == w) return "";
        return "fullscreen takes yes or no";
    }
    if (key == "volume")
        return isNumber(value, n) && n >= 0 && n <= 100 ? "" : "volume takes a share from 0 to 1 or a percentage to 100";
    if (key == "printer") return value.empty() ? "printer takes a file or | COMMAND" : "";
    if (key == "printer.encoding")
        return value == "utf8" || value == "cp852" ? "" : "printer.encoding takes utf8 or cp852";
    if (key.size() == 7 && key.compare(0, 6, "drive.") == 0 && std::isalpha(static_cast<unsigned char>(key[6])))
        return value.empty() ? "a drive.X setting takes a folder" : "";
    return "unknown setting " + quoted(key) + " (the settings are scale, fullscreen, volume, printer, printer.encoding, drive.X)";
}

}  // namespace

Settings Settings::parse(const std::string& text, const std::string& source) {
    Settings settings;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number in a warning is the line's place
        // in the text.
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        // Only the first equals sign splits the line, so a printer command may contain others. A #
        // after the value does not start a comment but stays part of it.
        auto eq = line.find('=');
        std::string why = eq == std::string::npos ? "expected key = value" : problem(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
        if (!why.empty()) {
            settings.warnings_.push_back(source + ":" + std::to_string(number) + ": " + why + "; line ignored");
            continue;
        }
        // A repeated key takes its last valid value; a later line that is rejected leaves the
        // earlier value in place.
        settings.values_[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return settings;
}

Settings Settings::load() {
    std::string dir;
    // A variable that is set but empty counts as unset and falls through to the next choice.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        dir = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dir = std::string(home) + "/.config";
    else
        return {};
    const std::string file = dir + "/suite/console.conf";
    std::error_code error;
    // A missing file is normal and gives empty settings without a message.
    if (!std::filesystem::is_regular_file(file, error)) return {};
    std::string why;
    std::optional<std::string> text = readBounded(file, why);
    if (!text) {
        std::fprintf(stderr, "suite: %s; settings ignored\n", why.c_str());
        return {};
    }
    Settings settings = parse(*text, file);
    // Set after parsing, since parse returns a new object that knows its source only as text for
    // warnings.
    settings.file_ = std::filesystem::absolute(file, error);
    for (const std::string& w : settings.warnings()) std::fprintf(stderr, "suite: %s\n", w.c_str());
    return settings;
}

Settings Settings::read(const std::filesystem::path& file) {
    // Checked before opening, so that the caller gets this more specific message as the exception.
    if (std::string why = notAFileMessage("the settings file", file); !why.empty()) throw std::invalid_argument(why);
    std::string why;
    std::optional<std::string> text = readBounded(file, why);
    if (!text) throw std::invalid_argument(why);
    Settings settings = parse(*text, file.string());
    std::error_code error;
    settings.file_ = std::filesystem::absolute(file, error);
    for (const std::string& w : settings.warnings()) std::fprintf(stderr, "suite: %s\n", w.c_str());
    return settings;
}

std::map<char, std::string> Settings::drives() const {
    std::map<char, std::string> drives;
    for (const auto& [key, value] : values_) {
        if (key.size() != 7 || key.compare(0, 6, "drive.") != 0 || value.empty()) continue;
        char letter = key[6];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
        // The upper-case key wins over the lower-case one.
        if (letter >= 'A' && letter <= 'Z' && (key[6] == letter || !drives.count(letter))) drives[letter] = value;
    }
    return drives;
}

std::map<char, std::filesystem::path> Settings::driveFolders(const std::filesystem::path& current) const {
    std::map<char, std::filesystem::path> folders;
    for (const auto& [letter, folder] : drives()) {
        std::filesystem::path p = expandHome(folder);
        folders[letter] = p.is_absolute() ? p : current / p;
    }
    return folders;
}

std::filesystem::path expandHome(const std::string& text) {
    if (text.rfind("~/", 0) == 0)
        if (const char* home = std::getenv("HOME")) return std::filesystem::path(home) / text.substr(2);
    return std::filesystem::path(text);
}

std::optional<std::string> Settings::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

double Settings::number(const std::string& key, double fallback) const {
    auto value = get(key);
    if (!value) return fallback;
    char* end = nullptr;
    double d = std::strtod(value->c_str(), &end);
    // Less strict than isNumber, which matters for values stored through set without validation:
    // "2x" gives 2, and the fallback is used only when no number could be read at the start.
    return end && end != value->c_str() ? d : fallback;
}
