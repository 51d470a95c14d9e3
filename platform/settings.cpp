// Reading the settings file.
#include "platform/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}
}  // namespace

Settings Settings::parse(const std::string& text) {
    Settings settings;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        settings.values_[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return settings;
}

Settings Settings::load() {
    std::string dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        dir = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dir = std::string(home) + "/.config";
    else
        return {};
    std::ifstream in(dir + "/suite/console.conf", std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

Settings Settings::read(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        throw std::invalid_argument("the settings file " + file.string() + " is not a readable file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::invalid_argument("cannot read the settings file " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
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
    return end && end != value->c_str() ? d : fallback;
}
