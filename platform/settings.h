// The run time's one settings file, $XDG_CONFIG_HOME/suite/console.conf: "key = value" lines.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A file or folder a setting names, `~/` at its start taken as the home folder.
std::filesystem::path expandHome(const std::string& text);

class Settings {
public:
    static Settings load();                      // the user's file; empty when it is missing
    // Lines that are not understood are left out, each with a warning naming `source` and the line.
    static Settings parse(const std::string& text, const std::string& source = "settings");
    // A named settings file; one that cannot be read throws std::invalid_argument.
    static Settings read(const std::filesystem::path& file);
    // The `drive.X` settings of the letters A to Z, upper case.
    std::map<char, std::string> drives() const;
    // The host folders behind them: `~/` is the home folder, and a relative one is in `current`.
    std::map<char, std::filesystem::path> driveFolders(const std::filesystem::path& current) const;
    std::optional<std::string> get(const std::string& key) const;
    double number(const std::string& key, double fallback) const;
    void set(const std::string& key, const std::string& value) { values_[key] = value; }
    void remove(const std::string& key) { values_.erase(key); }
    const std::vector<std::string>& warnings() const { return warnings_; }
    // The file these settings were read from; empty when none was.
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::map<std::string, std::string> values_;
    std::vector<std::string> warnings_;
};
