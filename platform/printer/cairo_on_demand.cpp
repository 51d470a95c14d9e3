// Each cairo function the PDF printer calls, defined here and going on to the library's own, which
// loadCairo opens when a PDF job starts (see cairo_on_demand.h).
#include "platform/printer/cairo_on_demand.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <dlfcn.h>

#include <string>

#include "platform/machine.h"

namespace {

// Defines functions under cairo's own names, so that the PDF printer's ordinary calls arrive here.
// The first call of each one finds the real function by name in the library, which is loaded if it
// is not yet, and keeps the address for later calls. They share one library handle, which is not
// closed again, so the kept addresses stay good.
constexpr const char* kCairoLibrary = "libcairo.so.2";

// Null until a load succeeds; a failed one leaves it null, so the next call tries again.
void* cairoLibrary = nullptr;

// The load must come first: on Linux a null handle makes dlsym search the program itself, where it
// could find the forwarder of the same name, which would then call itself.
void* cairoFunction(const char* name) {
    loadCairo();
    void* function = dlsym(cairoLibrary, name);
    if (!function) throw RuntimeError(std::string("Printer not ready: ") + kCairoLibrary + " has no " + name);
    return function;
}

}  // namespace

// RTLD_NOW resolves the library's functions at once, so one that is missing fails here and not in
// mid-page; RTLD_LOCAL keeps cairo's names from clashing with the forwarders.
void loadCairo() {
    if (cairoLibrary) return;
    cairoLibrary = dlopen(kCairoLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!cairoLibrary) {
        const char* why = dlerror();
        throw RuntimeError(std::string("Printer not ready: cannot load ") + kCairoLibrary +
                           (why ? std::string(" (") + why + ")" : std::string()));
    }
}

// When the lookup throws, the static stays unset and the next call repeats it.
#define CAIRO_FORWARD(result, name, parameters, arguments)                                        \
    extern "C" result name parameters {                                                           \
        static const auto real = reinterpret_cast<decltype(&name)>(cairoFunction(#name));         \
        return real arguments;                                                                    \
    }

// Parameters and arguments stand in parentheses so that their commas do not split the macro's four
// arguments.
CAIRO_FORWARD(cairo_surface_t*, cairo_pdf_surface_create_for_stream,
              (cairo_write_func_t write, void* closure, double width, double height), (write, closure, width, height))
CAIRO_FORWARD(void, cairo_pdf_surface_set_metadata, (cairo_surface_t * surface, cairo_pdf_metadata_t key, const char* utf8),
              (surface, key, utf8))
CAIRO_FORWARD(void, cairo_surface_finish, (cairo_surface_t * surface), (surface))
CAIRO_FORWARD(cairo_status_t, cairo_surface_status, (cairo_surface_t * surface), (surface))
CAIRO_FORWARD(void, cairo_surface_destroy, (cairo_surface_t * surface), (surface))
CAIRO_FORWARD(cairo_t*, cairo_create, (cairo_surface_t * target), (target))
CAIRO_FORWARD(void, cairo_destroy, (cairo_t * cr), (cr))
CAIRO_FORWARD(cairo_status_t, cairo_status, (cairo_t * cr), (cr))
CAIRO_FORWARD(void, cairo_select_font_face,
              (cairo_t * cr, const char* family, cairo_font_slant_t slant, cairo_font_weight_t weight),
              (cr, family, slant, weight))
CAIRO_FORWARD(void, cairo_set_font_size, (cairo_t * cr, double size), (cr, size))
CAIRO_FORWARD(void, cairo_font_extents, (cairo_t * cr, cairo_font_extents_t* extents), (cr, extents))
CAIRO_FORWARD(void, cairo_text_extents, (cairo_t * cr, const char* utf8, cairo_text_extents_t* extents),
              (cr, utf8, extents))
CAIRO_FORWARD(void, cairo_set_source_rgb, (cairo_t * cr, double red, double green, double blue), (cr, red, green, blue))
CAIRO_FORWARD(void, cairo_show_page, (cairo_t * cr), (cr))
CAIRO_FORWARD(void, cairo_save, (cairo_t * cr), (cr))
CAIRO_FORWARD(void, cairo_restore, (cairo_t * cr), (cr))
CAIRO_FORWARD(void, cairo_translate, (cairo_t * cr, double x, double y), (cr, x, y))
CAIRO_FORWARD(void, cairo_scale, (cairo_t * cr, double x, double y), (cr, x, y))
CAIRO_FORWARD(void, cairo_move_to, (cairo_t * cr, double x, double y), (cr, x, y))
CAIRO_FORWARD(void, cairo_show_text, (cairo_t * cr, const char* utf8), (cr, utf8))
