// The window system's library loaded when the first window opens, for the `suite` command: a run
// on the headless machine (or a `--version`) never loads SDL2 and the fifty libraries it brings.
// Each SDL function the window backend calls is defined here and goes on to the library's own,
// found once, at its first call. The deliverables, which always open a window, link SDL2 itself.
#include <SDL.h>
#include <dlfcn.h>

#include <string>

namespace {

// A name without a slash, so dlopen looks for it along the system's library search path. It is the
// versioned runtime name, which an installation has without SDL's development files.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// The outcome of the one attempt to load: either `handle` is set and `error` stays empty, or
// `handle` is null and `error` holds the reason. There is no destructor that closes the handle,
// because every forwarding function keeps a pointer into the library in a static of its own, and
// those must stay valid until the process ends.
struct SdlLibrary {
    void* handle = nullptr;
    std::string error;
    SdlLibrary() {
        // RTLD_NOW binds all of the library's symbols here, so an unresolved one shows as a failed
        // load with a message and not in the middle of a later call. RTLD_LOCAL keeps its symbols
        // out of the lookup for libraries loaded afterwards; dlsym on the handle still finds them.
        handle = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror clears its message as it returns it, so it is asked once and the pointer
            // kept. It may be null, which the next line allows for.
            const char* why = dlerror();
            // Copied into a string of our own, since a later dl call may overwrite dlerror's text.
            error = std::string("cannot load ") + kSdlLibrary + (why ? std::string(": ") + why : std::string());
        }
    }
};

// Built at the first call from whichever forwarding function runs first, and only once even if
// threads race for it. A failed load is remembered like a good one: it is not tried again in this
// process.
SdlLibrary& sdl() {
    static SdlLibrary library;
    return library;
}

// The library's function of that name; null when the library is missing (SDL_Init then fails
// with the reason, and nothing else is called).
void* sdlFunction(const char* name) {
    // The handle is tested first because glibc takes a null one as RTLD_DEFAULT, a search of the
    // whole program, which could find the function of the same name defined here and have it call
    // itself without end. The result is also null when the loaded library lacks the function.
    return sdl().handle ? dlsym(sdl().handle, name) : nullptr;
}

}  // namespace

// `parameters` and `arguments` bring their own parentheses, so their commas do not split the
// macro's arguments. The pointer's type comes from the declaration in SDL.h. The static is set on
// the first call, null included; with null the caller gets a zero value: 0, SDL_FALSE or a null
// pointer.
#define SDL_FORWARD(result, name, parameters, arguments)                                          \
    extern "C" result name parameters {                                                           \
        static const auto real = reinterpret_cast<decltype(&name)>(sdlFunction(#name));           \
        if (!real) return {};                                                                     \
        return real arguments;                                                                    \
    }
// The same for functions without a result, where `return {}` would not compile; without the
// library the call does nothing.
#define SDL_FORWARD_VOID(name, parameters, arguments)                                             \
    extern "C" void name parameters {                                                             \
        static const auto real = reinterpret_cast<decltype(&name)>(sdlFunction(#name));           \
        if (real) real arguments;                                                                 \
    }

// Written out because the macro's zero would read as success in SDL; a negative result makes the
// caller stop and ask SDL_GetError.
extern "C" int SDL_Init(Uint32 flags) {
    static const auto real = reinterpret_cast<decltype(&SDL_Init)>(sdlFunction("SDL_Init"));
    return real ? real(flags) : -1;
}

// Written out so that a failed load can still be explained when SDL's own error text cannot be
// reached.
extern "C" const char* SDL_GetError(void) {
    static const auto real = reinterpret_cast<decltype(&SDL_GetError)>(sdlFunction("SDL_GetError"));
    // The pointer is into the static SdlLibrary's string, which is not changed after its
    // constructor, so the caller need not copy or free it.
    return real ? real() : sdl().error.c_str();
}

// Start and end.
SDL_FORWARD(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))
SDL_FORWARD(int, SDL_InitSubSystem, (Uint32 flags), (flags))
SDL_FORWARD(Uint32, SDL_WasInit, (Uint32 flags), (flags))
SDL_FORWARD_VOID(SDL_Quit, (void), ())
SDL_FORWARD(const char*, SDL_GetCurrentVideoDriver, (void), ())
SDL_FORWARD_VOID(SDL_free, (void* memory), (memory))

// The window.
SDL_FORWARD(int, SDL_GetDisplayUsableBounds, (int display, SDL_Rect* rect), (display, rect))
SDL_FORWARD(int, SDL_GetCurrentDisplayMode, (int display, SDL_DisplayMode* mode), (display, mode))
SDL_FORWARD(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
            (title, x, y, w, h, flags))
SDL_FORWARD_VOID(SDL_DestroyWindow, (SDL_Window * window), (window))
SDL_FORWARD(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window))
SDL_FORWARD(Uint32, SDL_GetWindowID, (SDL_Window * window), (window))
SDL_FORWARD_VOID(SDL_SetWindowMinimumSize, (SDL_Window * window, int w, int h), (window, w, h))
SDL_FORWARD_VOID(SDL_SetWindowIcon, (SDL_Window * window, SDL_Surface* icon), (window, icon))
SDL_FORWARD_VOID(SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title))
SDL_FORWARD(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))
SDL_FORWARD_VOID(SDL_ShowWindow, (SDL_Window * window), (window))
SDL_FORWARD_VOID(SDL_HideWindow, (SDL_Window * window), (window))
SDL_FORWARD(int, SDL_ShowCursor, (int toggle), (toggle))
SDL_FORWARD(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window))
SDL_FORWARD(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect* rects, int count),
            (window, rects, count))

// Surfaces and pixels.
SDL_FORWARD(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,
            (void* pixels, int width, int height, int depth, int pitch, Uint32 format),
            (pixels, width, height, depth, pitch, format))
SDL_FORWARD_VOID(SDL_FreeSurface, (SDL_Surface * surface), (surface))
SDL_FORWARD(int, SDL_LockSurface, (SDL_Surface * surface), (surface))
SDL_FORWARD_VOID(SDL_UnlockSurface, (SDL_Surface * surface), (surface))
SDL_FORWARD(int, SDL_FillRect, (SDL_Surface * surface, const SDL_Rect* rect, Uint32 color), (surface, rect, color))
SDL_FORWARD(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b), (format, r, g, b))
SDL_FORWARD(SDL_bool, SDL_IntersectRect, (const SDL_Rect* a, const SDL_Rect* b, SDL_Rect* result), (a, b, result))
SDL_FORWARD(SDL_bool, SDL_HasIntersection, (const SDL_Rect* a, const SDL_Rect* b), (a, b))
SDL_FORWARD(int, SDL_ConvertPixels,
            (int width, int height, Uint32 fromFormat, const void* from, int fromPitch, Uint32 toFormat, void* to,
             int toPitch),
            (width, height, fromFormat, from, fromPitch, toFormat, to, toPitch))

// Events, keys and the clipboard.
SDL_FORWARD(int, SDL_PollEvent, (SDL_Event * event), (event))
SDL_FORWARD(int, SDL_WaitEventTimeout, (SDL_Event * event, int milliseconds), (event, milliseconds))
SDL_FORWARD(SDL_Keymod, SDL_GetModState, (void), ())
SDL_FORWARD_VOID(SDL_StartTextInput, (void), ())
SDL_FORWARD(char*, SDL_GetClipboardText, (void), ())
SDL_FORWARD(int, SDL_SetClipboardText, (const char* text), (text))

// The sound card.
SDL_FORWARD(SDL_AudioDeviceID, SDL_OpenAudioDevice,
            (const char* device, int capture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained, int changes),
            (device, capture, desired, obtained, changes))
SDL_FORWARD(const char*, SDL_GetCurrentAudioDriver, (void), ())
SDL_FORWARD_VOID(SDL_PauseAudioDevice, (SDL_AudioDeviceID device, int pause), (device, pause))
SDL_FORWARD_VOID(SDL_LockAudioDevice, (SDL_AudioDeviceID device), (device))
SDL_FORWARD_VOID(SDL_UnlockAudioDevice, (SDL_AudioDeviceID device), (device))
SDL_FORWARD_VOID(SDL_CloseAudioDevice, (SDL_AudioDeviceID device), (device))
