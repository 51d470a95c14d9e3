// The keyboard: the key buffer, the key poll and the line editor of the prompted reads.
#include <algorithm>
#include <limits>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/printer.h"

namespace {
constexpr int kMaxLine = 255;                // the longest line a read takes
constexpr double kRedoMessageSeconds = 1.0;  // how long "asked again" stays on the screen
constexpr std::string_view kPromptMark = "? ";  // shown after the prompt of a read
constexpr double kForever = std::numeric_limits<double>::infinity();
}  // namespace

void KeyBuffer::pushText(std::string_view cp852) {
    for (char c : cp852) keys_.emplace_back(1, c);
}

std::string KeyBuffer::pop() {
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    ++popped;
    return key;
}

std::string extendedKey(int scanCode) {
    std::string key(1, '\0');
    key.push_back(static_cast<char>(scanCode));
    return key;
}

std::string Console::pollKey() {
    Machine& m = *machine_;
    checkPrinter(m);
    m.backend.pump();
    if (m.keys.empty()) {
        m.backend.idle();
        return {};
    }
    return m.keys.pop();
}

std::string Console::waitKey() {
    Machine& m = *machine_;
    checkPrinter(m);
    m.backend.pump();
    while (m.keys.empty()) m.backend.waitUntil(kForever, true);
    return m.keys.pop();
}

std::string Console::readKeys(int count) {
    std::string keys;
    while (static_cast<int>(keys.size()) < count) keys += waitKey();
    return keys;
}

namespace {

// Edits one line at the cursor: printable keys are echoed, Backspace takes the last one back, Esc
// clears the line, Enter ends it. The field runs to the end of the cursor's row, so a long answer
// never wraps over what stands below it. The cursor stays after the text.
std::string editLine(Console& con, Screen& screen) {
    if (screen.rawColumn() > screen.info().columns) screen.lineEnd();
    const int row = screen.row();
    const int start = screen.rawColumn();
    const int room = std::min(kMaxLine, screen.info().columns - start + 1);
    std::string line;
    auto erase = [&] {
        for (std::size_t i = 0; i < line.size(); ++i) screen.putCell(row, start + static_cast<int>(i), ' ');
        line.clear();
        screen.setCursor(row, start);
    };
    for (;;) {
        std::string key = con.waitKey();
        auto code = static_cast<uint8_t>(key[0]);
        if (key.size() > 1 || code == 0) continue;  // cursor and function keys do not edit
        if (code == 13) return line;
        if (code == 8) {
            if (!line.empty()) {
                line.pop_back();
                screen.putCell(row, start + static_cast<int>(line.size()), ' ');
                screen.placeCursor(row, start + static_cast<int>(line.size()));
            }
        } else if (code == 27) {
            erase();
        } else if (code >= 32 && static_cast<int>(line.size()) < room) {
            screen.putCell(row, start + static_cast<int>(line.size()), code);
            line.push_back(static_cast<char>(code));
            screen.placeCursor(row, start + static_cast<int>(line.size()));
        }
        con.machine().changed();
    }
}

// Splits a typed line into fields at commas, as the prompted read does; blanks around a field
// are dropped.
std::vector<std::string> splitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    for (;;) {
        auto comma = std::min(line.find(',', i), line.size());
        std::string_view field = line.substr(i, comma - i);
        auto first = field.find_first_not_of(' ');
        field = first == std::string_view::npos ? std::string_view{} : field.substr(first, field.find_last_not_of(' ') - first + 1);
        fields.emplace_back(field);
        if (comma >= line.size()) break;
        i = comma + 1;
    }
    return fields;
}

}  // namespace

std::vector<std::string> Console::inputFields(std::string_view prompt, int count) {
    return inputChecked(prompt, count, false);
}

std::vector<std::string> Console::inputChecked(std::string_view prompt, int count, bool numbers) {
    Screen& screen = machine_->screen;
    print(prompt, End::stay);
    print(kPromptMark, End::stay);
    for (;;) {
        if (screen.rawColumn() > screen.info().columns) screen.lineEnd();
        const int row = screen.row(), start = screen.rawColumn();
        std::string line = editLine(*this, screen);
        std::vector<std::string> fields = splitFields(line);
        bool good = static_cast<int>(fields.size()) == count;
        for (std::size_t i = 0; good && numbers && i < fields.size(); ++i) {
            float value;
            good = parseNumber(fields[i], value);
        }
        if (good) {
            screen.lineEnd();
            machine_->changed();
            return fields;
        }
        // Asked again in place: the answer gives way to a short message, then to a fresh field.
        const int room = screen.info().columns - start + 1;
        auto blankField = [&](std::size_t length) {
            for (int i = 0; i < static_cast<int>(length) && i < room; ++i) screen.putCell(row, start + i, ' ');
        };
        blankField(line.size());
        std::string_view message = "?Ponovite unos";
        for (int i = 0; i < static_cast<int>(message.size()) && i < room; ++i) screen.putCell(row, start + i, message[i]);
        machine_->changed();
        pause(kRedoMessageSeconds);
        blankField(message.size());
        screen.setCursor(row, start);
        machine_->changed();
    }
}

std::string Console::inputText(std::string_view prompt) { return inputChecked(prompt, 1, false)[0]; }

float Console::inputNumber(std::string_view prompt) {
    float value = 0;
    parseNumber(inputChecked(prompt, 1, true)[0], value);
    return value;
}

std::string Console::inputLine(std::string_view prompt) {
    Screen& screen = machine_->screen;
    print(prompt, End::stay);
    if (!prompt.empty()) print(kPromptMark, End::stay);
    std::string line = editLine(*this, screen);
    screen.lineEnd();
    machine_->changed();
    return line;
}
