// The suite's icon in the sizes of the desktop's icon theme: iconsizes ICON.png OUTDIR SIZE...
// writes OUTDIR/SIZExSIZE/suite.png. The icon is pixel art, so it is enlarged with sharp pixels and
// made smaller with smoothing.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Sizes are handled in argument order and the first failure ends the loop, so icons already
// written stay on disk. The status is 2 for bad arguments and 1 when reading or writing an image
// fails.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: iconsizes ICON.png OUTDIR SIZE...\n");
        return 2;
    }
    cairo_surface_t* icon = cairo_image_surface_create_from_png(argv[1]);
    // Cairo hands back a surface object even when loading fails, so the status is tested and not
    // the pointer.
    if (cairo_surface_status(icon) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "iconsizes: cannot read %s\n", argv[1]);
        return 1;
    }
    const int width = cairo_image_surface_get_width(icon), height = cairo_image_surface_get_height(icon);
    int status = 0;
    for (int i = 3; i < argc && status == 0; ++i) {
        int size = std::atoi(argv[i]);
        // Text without a leading number gives 0 from atoi and is refused here together with zero
        // and negative sizes.
        if (size <= 0) {
            std::fprintf(stderr, "iconsizes: bad size %s\n", argv[i]);
            status = 2;
            break;
        }
        std::filesystem::path dir = std::filesystem::path(argv[2]) / (std::to_string(size) + "x" + std::to_string(size));
        std::filesystem::create_directories(dir);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(surface);
        // Width and height scale separately, so an icon that is not square is stretched: 64 wide
        // drawn at 96 gives a factor of 1.5.
        cairo_scale(cr, double(size) / width, double(size) / height);
        cairo_set_source_surface(cr, icon, 0, 0);
        // The filter belongs to the current source pattern, so it can only be set once the icon is
        // the source.
        cairo_pattern_set_filter(cairo_get_source(cr), size >= width ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_destroy(cr);
        std::string file = (dir / "suite.png").string();
        if (cairo_surface_write_to_png(surface, file.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "iconsizes: cannot write %s\n", file.c_str());
            status = 1;
        }
        cairo_surface_destroy(surface);
    }
    cairo_surface_destroy(icon);
    return status;
}
