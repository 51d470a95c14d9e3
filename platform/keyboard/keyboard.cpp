// The keyboard: the key buffer, the key poll and the line editor of the prompted reads.
#include "platform/keyboard/keyboard.h"

#include <algorithm>
#include <limits>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/printer/printer.h"

namespace {
constexpr int kMaxLine = 255;                // the longest line a read takes
constexpr double kRedoMessageSeconds = 1.0;  // how long "asked again" stays on the screen
constexpr std::string_view kPromptMark = "? ";  // shown after the prompt of a read
constexpr double kForever = std::numeric_limits<double>::infinity();
}  // namespace

void KeyBuffer::push(std::string_view key) {
    if (key.size() == 2 && key[0] == '\0') {
        keys_.push_back(static_cast<uint16_t>(kExtended | static_cast<unsigned char>(key[1])));
        return;
    }
    pushText(key);
}

void KeyBuffer::pushText(std::string_view cp852) {
    for (char c : cp852) keys_.push_back(static_cast<unsigned char>(c));
}

std::string KeyBuffer::pop() {
    if (keys_.empty()) return {};
    uint16_t key = keys_.front();
    keys_.pop_front();
    ++popped;
    if (key & kExtended) return std::string{'\0', static_cast<char>(key & 0xFF)};
    return std::string(1, static_cast<char>(key));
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

// A poll inside a wait loop lets the backend rest; a check between the sounds of a tune must not, or
// every check would open a gap in the tune.
std::string Console::checkKey() {
    machine_->backend.pump();
    return machine_->keys.pop();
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

// One field of a read: the text typed so far, edited at the insertion point and shown in its own
// row from the start column to the row's end, scrolled sideways when it is longer than that. The
// field never writes on another row, and paints only cells it has taken: what stood beyond the
// text on the row stays until the text reaches it.
class FieldEditor {
public:
    FieldEditor(Console& con, Screen& screen) : con_(con), screen_(screen) {
        if (screen.rawColumn() > screen.info().columns) screen.lineEnd();
        row_ = screen.row();
        start_ = screen.rawColumn();
        width_ = screen.info().columns - start_ + 1;
    }

    // Edits until Enter and returns the text.
    std::string edit() {
        struct CursorShown {
            Screen& screen;
            ~CursorShown() { screen.inputCursor = {}; }
        } shown{screen_};
        show();
        for (;;) {
            std::string key = con_.waitKey();
            auto code = static_cast<uint8_t>(key[0]);
            if (key.size() > 1 || code == 0) {
                editKey(key.size() > 1 ? static_cast<uint8_t>(key[1]) : 0);
            } else if (code == 13) {
                return text_;
            } else if (code == 8) {
                if (at_ > 0) text_.erase(--at_, 1);
            } else if (code == 27) {
                text_.clear();
                at_ = 0;
            } else if (code >= 32) {
                typeKey(static_cast<char>(code));
            }
            show();
        }
    }

    // After Enter: the text from its first character, as far as the row goes.
    void showStart() {
        first_ = 0;
        paint();
        con_.machine().changed();
    }

    // Blanks every cell the field has painted and puts the cursor at its start.
    void blank() {
        for (int i = 0; i < painted_; ++i) screen_.putCell(row_, start_ + i, ' ');
        screen_.setCursor(row_, start_);
    }

    int row() const { return row_; }
    int start() const { return start_; }
    int width() const { return width_; }

private:
    // Function, cursor and editing keys by scan code; the others do not edit.
    void editKey(int scanCode) {
        switch (scanCode) {
        case scan::left: if (at_ > 0) --at_; break;
        case scan::right: if (at_ < text_.size()) ++at_; break;
        case scan::home: at_ = 0; break;
        case scan::end: at_ = text_.size(); break;
        case scan::del: if (at_ < text_.size()) text_.erase(at_, 1); break;
        case scan::insert: overwrite_ = !overwrite_; break;
        default: break;
        }
    }

    // A key that would make the text longer than the longest line beeps and is dropped.
    void typeKey(char c) {
        if (overwrite_ && at_ < text_.size()) {
            text_[at_++] = c;
        } else if (text_.size() >= static_cast<std::size_t>(kMaxLine)) {
            fullFieldBeep(con_.machine());
        } else {
            text_.insert(at_++, 1, c);
        }
    }

    // Scrolls so that the insertion point is in view (and no room is left unused while text lies
    // to the left of it), paints the field and puts the cursor at the insertion point.
    void show() {
        const std::size_t width = static_cast<std::size_t>(width_);
        first_ = std::min(first_, text_.size() + 1 > width ? text_.size() + 1 - width : 0);
        if (at_ < first_) first_ = at_;
        if (at_ >= first_ + width) first_ = at_ - width + 1;
        paint();
        const int column = start_ + static_cast<int>(at_ - first_);
        screen_.placeCursor(row_, column);
        screen_.inputCursor = {true, overwrite_};
        con_.machine().changed();
    }

    void paint() {
        const int shown = static_cast<int>(std::min(text_.size() - std::min(first_, text_.size()),
                                                    static_cast<std::size_t>(width_)));
        for (int i = 0; i < std::max(shown, painted_); ++i)
            screen_.putCell(row_, start_ + i, i < shown ? static_cast<uint8_t>(text_[first_ + i]) : ' ');
        painted_ = std::max(painted_, shown);
    }

    Console& con_;
    Screen& screen_;
    int row_ = 1, start_ = 1, width_ = 1;
    std::string text_;
    std::size_t at_ = 0;     // the insertion point
    std::size_t first_ = 0;  // the first character shown
    int painted_ = 0;        // cells from the start that the field has painted
    bool overwrite_ = false;
};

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
        FieldEditor field(*this, screen);
        std::string line = field.edit();
        std::vector<std::string> fields = splitFields(line);
        bool good = static_cast<int>(fields.size()) == count;
        for (std::size_t i = 0; good && numbers && i < fields.size(); ++i) {
            float value;
            good = parseNumber(fields[i], value);
        }
        if (good) {
            field.showStart();
            screen.lineEnd();
            machine_->changed();
            return fields;
        }
        // Asked again in place: the answer gives way to a short message, then to a fresh field.
        field.blank();
        std::string_view message = "?Ponovite unos";
        const int shown = std::min(static_cast<int>(message.size()), field.width());
        for (int i = 0; i < shown; ++i) screen.putCell(field.row(), field.start() + i, message[i]);
        machine_->changed();
        pause(kRedoMessageSeconds);
        for (int i = 0; i < shown; ++i) screen.putCell(field.row(), field.start() + i, ' ');
        screen.setCursor(field.row(), field.start());
        machine_->changed();
    }
}

std::string Console::inputText(std::string_view prompt) { return inputChecked(prompt, 1, false)[0]; }

float Console::inputNumber(std::string_view prompt) {
    float value = 0;
    parseNumber(inputChecked(prompt, 1, true)[0], value);
    return value;
}

std::vector<float> Console::inputNumbers(std::string_view prompt, int count) {
    std::vector<float> values;
    for (const std::string& field : inputChecked(prompt, count, true)) {
        float value = 0;
        parseNumber(field, value);
        values.push_back(value);
    }
    return values;
}

std::string Console::inputLine(std::string_view prompt) {
    Screen& screen = machine_->screen;
    print(prompt, End::stay);
    if (!prompt.empty()) print(kPromptMark, End::stay);
    FieldEditor field(*this, screen);
    std::string line = field.edit();
    field.showStart();
    screen.lineEnd();
    machine_->changed();
    return line;
}
