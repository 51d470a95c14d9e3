// The window's keyboard: key presses and composed text as code page 852 keys in the machine's key
// buffer (and in a recording of them), and the clipboard typed as keys.
#include <string>
#include <string_view>

#include "platform/backends/window/window_backend.h"
#include "platform/machine.h"
#include "platform/text/cp852.h"

// Keys that carry no text: the control keys as their codes, the function, cursor and editing keys
// as 0 and the scan code. Letters, digits, signs and the space bar come as text, composed by the
// host's keyboard layout (AltGr and dead keys included).
void WindowBackend::keyDown(const SDL_KeyboardEvent& key) {
    if (!machine_) return;
    SDL_Keycode sym = key.keysym.sym;
    Uint16 mod = key.keysym.mod;
    bool alt = mod & KMOD_ALT, ctrl = mod & KMOD_CTRL, shift = mod & KMOD_SHIFT, altGr = mod & KMOD_MODE;

    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && alt) {
        if (!key.repeat) toggleFullscreen();
        return;
    }
    // Ctrl+Break (Ctrl with the Pause key) stops the program, as it did on these machines.
    if (ctrl && (key.keysym.scancode == SDL_SCANCODE_PAUSE || sym == SDLK_PAUSE)) {
        if (!key.repeat) breakProgram();
        return;
    }
    if (ctrl && !alt && !altGr) {
        // Keys that no program reads: the screenshot, the recording of typed keys and the video.
        if (sym == SDLK_F5 || sym == SDLK_F6 || sym == SDLK_F7) {
            if (key.repeat) return;
            if (sym == SDLK_F5) saveScreenshot();
            else if (sym == SDLK_F6) toggleRecording();
            else toggleVideo();
            return;
        }
        if (sym == SDLK_v && !shift) return paste();
        if (sym == SDLK_c && shift) {
            if (!key.repeat) copyScreen();
            return;
        }
        if (sym >= SDLK_a && sym <= SDLK_z) return push(std::string(1, static_cast<char>(sym - SDLK_a + 1)));
    }

    int scanCode = 0;
    bool numLock = mod & KMOD_NUM;
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return push("\r");
    case SDLK_BACKSPACE: return push("\b");
    case SDLK_TAB: return push(shift ? extendedKey(15) : std::string("\t"));
    case SDLK_ESCAPE: return push("\x1b");
    case SDLK_UP: scanCode = scan::up; break;
    case SDLK_DOWN: scanCode = scan::down; break;
    case SDLK_LEFT: scanCode = scan::left; break;
    case SDLK_RIGHT: scanCode = scan::right; break;
    case SDLK_HOME: scanCode = scan::home; break;
    case SDLK_END: scanCode = scan::end; break;
    case SDLK_PAGEUP: scanCode = scan::pageUp; break;
    case SDLK_PAGEDOWN: scanCode = scan::pageDown; break;
    case SDLK_INSERT: scanCode = scan::insert; break;
    case SDLK_DELETE: scanCode = scan::del; break;
    case SDLK_F11: scanCode = scan::f11; break;
    case SDLK_F12: scanCode = scan::f12; break;
    // The keypad's cursor keys when Num Lock is off (with it on they type digits as text).
    case SDLK_KP_8: scanCode = numLock ? 0 : scan::up; break;
    case SDLK_KP_2: scanCode = numLock ? 0 : scan::down; break;
    case SDLK_KP_4: scanCode = numLock ? 0 : scan::left; break;
    case SDLK_KP_6: scanCode = numLock ? 0 : scan::right; break;
    case SDLK_KP_7: scanCode = numLock ? 0 : scan::home; break;
    case SDLK_KP_1: scanCode = numLock ? 0 : scan::end; break;
    case SDLK_KP_9: scanCode = numLock ? 0 : scan::pageUp; break;
    case SDLK_KP_3: scanCode = numLock ? 0 : scan::pageDown; break;
    case SDLK_KP_0: scanCode = numLock ? 0 : scan::insert; break;
    case SDLK_KP_PERIOD: scanCode = numLock ? 0 : scan::del; break;
    default:
        if (sym >= SDLK_F1 && sym <= SDLK_F10) scanCode = scan::f1 + (sym - SDLK_F1);
        break;
    }
    if (scanCode) push(extendedKey(scanCode));
}

void WindowBackend::text(const char* utf8) {
    if (!machine_) return;
    // A Ctrl chord has already been taken as a key.
    SDL_Keymod mod = SDL_GetModState();
    if ((mod & KMOD_CTRL) && !(mod & (KMOD_ALT | KMOD_MODE))) return;
    std::string_view s(utf8);
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t u = cp852::decodeUtf8(s, i);
        if (u < 0x20 || u == 0x7F) continue;
        // A character the code page lacks cannot be typed on the original keyboard either.
        int code = cp852::fromUnicode(u);
        if (code >= 0x20) push(std::string(1, static_cast<char>(code)));
    }
}

// Ctrl+V: the clipboard as typed keys; line ends become Enter, and a character the code page lacks
// (or one that would arrive as a control key) becomes "?".
void WindowBackend::paste() {
    char* clip = SDL_GetClipboardText();
    if (!clip) return;
    std::string_view s(clip);
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t u = cp852::decodeUtf8(s, i);
        if (u == '\r') {
            if (i < s.size() && s[i] == '\n') ++i;
            push("\r");
        } else if (u == '\n') {
            push("\r");
        } else if (u == '\t') {
            push("\t");
        } else if (u >= 0x20 && u != 0x7F) {
            int code = cp852::fromUnicode(u);
            push(std::string(1, code >= 0x20 ? static_cast<char>(code) : '?'));
        }
    }
    SDL_free(clip);
}

void WindowBackend::push(std::string key) {
    if (recorder_.recording()) recorder_.key(now() - programStart_, key, machine_->screen.inputCursor.shown);
    machine_->keys.push(std::move(key));
}
