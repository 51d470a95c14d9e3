// The names the window library asks the X server for as a window opens, asked in one exchange.
//
// SDL asks for each of some forty atoms in turn as it starts, each a request and a wait for its
// answer: on a display that answers in a tenth of a millisecond that is four milliseconds before
// the first picture. Xlib keeps the atoms it has learnt for each display, so this XInternAtom,
// which the window library finds before Xlib's own, first asks for all the names below at once
// (XInternAtoms sends every request before it waits) and then answers each call from Xlib as
// before, from what Xlib now knows. A name missing from the list costs its own exchange, as it
// did; every answer is Xlib's own.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <array>
#include <mutex>

namespace {

// The atoms SDL's X11 video start and its first window ask for, all created when missing.
const char* const kWindowAtoms[] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_NAME", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FOCUSED", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_WM_ICON",
    "_NET_WM_PING", "_NET_WM_WINDOW_OPACITY", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS",
    "_SDL_WAKEUP", "UTF8_STRING", "PRIMARY", "XdndEnter", "XdndPosition", "XdndStatus", "XdndTypeList",
    "XdndActionCopy", "XdndDrop", "XdndFinished", "XdndSelection", "XKLAVIER_STATE", "_NET_SUPPORTING_WM_CHECK",
    "EDID", "_NET_WM_WINDOW_TYPE_NORMAL", "UTF-8", "XdndAware",
};
constexpr int kWindowAtomCount = static_cast<int>(sizeof kWindowAtoms / sizeof kWindowAtoms[0]);

using InternOne = Atom (*)(Display*, const char*, Bool);
using InternMany = Status (*)(Display*, char**, int, Bool, Atom*);

struct Xlib {
    InternOne one = nullptr;
    InternMany many = nullptr;
};

// Xlib's own functions: it is loaded already, by whoever calls.
Xlib xlib() {
    Xlib found;
    if (void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
        found.one = reinterpret_cast<InternOne>(dlsym(library, "XInternAtom"));
        found.many = reinterpret_cast<InternMany>(dlsym(library, "XInternAtoms"));
        dlclose(library);  // still loaded by its user
    }
    return found;
}

}  // namespace

extern "C" Atom XInternAtom(Display* display, const char* name, Bool onlyIfExists) {
    static std::mutex lock;
    static Xlib real;
    // The displays whose atoms were asked for (SDL opens two); a later one is asked again.
    static std::array<Display*, 4> asked{};
    static std::size_t next = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!real.one) real = xlib();
        if (!real.one) return None;
        bool known = false;
        for (Display* d : asked) known = known || d == display;
        if (!known && real.many && display) {
            asked[next++ % asked.size()] = display;
            Atom atoms[kWindowAtomCount];
            real.many(display, const_cast<char**>(kWindowAtoms), kWindowAtomCount, False, atoms);
        }
    }
    return real.one(display, name, onlyIfExists);
}
