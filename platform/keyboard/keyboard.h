// The keyboard buffer, the scan codes of the keys that carry no character, and the keys' names in a
// keyboard script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every key stays here until the program reads it. A key is one code page 852 byte, or two bytes
// (0 and the scan code) for function, cursor and editing keys.
class KeyBuffer {
public:
    void push(std::string_view key);
    void pushText(std::string_view cp852);  // one key per byte
    bool empty() const { return keys_.empty(); }
    std::string pop();
    void clear() { keys_.clear(); }
    std::size_t size() const { return keys_.size(); }
    uint64_t popped = 0;  // keys read so far

private:
    // Two bytes a key however many wait (a script may type millions): a byte as it is, an extended
    // key as kExtended plus its scan code.
    static constexpr uint16_t kExtended = 0x100;
    std::deque<uint16_t> keys_;
};

// The scan codes of the extended keys.
namespace scan {
inline constexpr int up = 72, down = 80, left = 75, right = 77, home = 71, end = 79, pageUp = 73,
                     pageDown = 81, insert = 82, del = 83, f1 = 59, f11 = 133, f12 = 134;
}
std::string extendedKey(int scanCode);

// The names that a script's `key` step takes (in any case), in the order the help lists them.
const std::vector<std::string>& scriptKeyNames();
// The name of a key as a `key` step gives it ("enter", "f10"); "" for a key no step names.
std::string scriptKeyName(std::string_view key);
// The key that a name gives, in any case ("Enter", "ENTER", "F10"); nullopt when no key has it.
std::optional<std::string> keyNamed(std::string_view name);
