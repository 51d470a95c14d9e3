// The run time's one settings file, $XDG_CONFIG_HOME/suite/console.conf: "key = value" lines.
#pragma once

#include <map>
#include <optional>
#include <string>

class Settings {
public:
    static Settings load();                      // the user's file; empty when it is missing
    static Settings parse(const std::string& text);
    std::optional<std::string> get(const std::string& key) const;
    double number(const std::string& key, double fallback) const;
    void set(const std::string& key, const std::string& value) { values_[key] = value; }

private:
    std::map<std::string, std::string> values_;
};
