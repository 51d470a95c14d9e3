// The keys' names as a keyboard script gives them in its `key` steps, which the headless machine's
// script reader takes and the window's recorder writes.
#include <cctype>
#include <utility>

#include "platform/keyboard/keyboard.h"

namespace {

// The keys a script names, in the order the help lists them; f1 to f12 follow.
constexpr std::pair<const char*, int> kNamedKeys[] = {
    {"enter", '\r'},           {"space", ' '},          {"esc", 0x1b},            {"backspace", '\b'},
    {"tab", '\t'},             {"up", -scan::up},       {"down", -scan::down},    {"left", -scan::left},
    {"right", -scan::right},   {"home", -scan::home},   {"end", -scan::end},      {"pgup", -scan::pageUp},
    {"pgdn", -scan::pageDown}, {"ins", -scan::insert},  {"del", -scan::del},
};

// A key of the table: a character, or an extended key by its scan code (negative).
std::string namedKey(int code) { return code < 0 ? extendedKey(-code) : std::string(1, static_cast<char>(code)); }

std::string functionKey(int n) { return extendedKey(n <= 10 ? scan::f1 + n - 1 : n == 11 ? scan::f11 : scan::f12); }

}  // namespace

std::optional<std::string> keyNamed(std::string_view given) {
    std::string name;
    for (char c : given) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (auto [known, code] : kNamedKeys)
        if (name == known) return namedKey(code);
    for (int n = 1; n <= 12; ++n)
        if (name == "f" + std::to_string(n)) return functionKey(n);
    return std::nullopt;
}

std::string scriptKeyName(std::string_view key) {
    for (auto [known, code] : kNamedKeys)
        if (key == namedKey(code)) return known;
    for (int n = 1; n <= 12; ++n)
        if (key == functionKey(n)) return "f" + std::to_string(n);
    return {};
}

const std::vector<std::string>& scriptKeyNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (auto [known, code] : kNamedKeys) all.emplace_back(known);
        for (int n = 1; n <= 12; ++n) all.push_back("f" + std::to_string(n));
        return all;
    }();
    return names;
}
