// Draws the suite's icon, a VGA monitor showing a DOS prompt and a note, as PNG files in the sizes
// of the desktop's icon theme: icongen OUTDIR SIZE... writes OUTDIR/SIZExSIZE/suite.png.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
void roundedBox(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -1.5708, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, 1.5708);
    cairo_arc(cr, x + r, y + h - r, r, 1.5708, 3.14159);
    cairo_arc(cr, x + r, y + r, r, 3.14159, 4.71239);
    cairo_close_path(cr);
}

// The picture on a 256-unit square.
void drawIcon(cairo_t* cr) {
    // The monitor's case and its foot, in the grey of the machines of the time.
    cairo_set_source_rgb(cr, 0.33, 0.33, 0.36);
    cairo_move_to(cr, 96, 206);
    cairo_line_to(cr, 160, 206);
    cairo_line_to(cr, 176, 240);
    cairo_line_to(cr, 80, 240);
    cairo_close_path(cr);
    cairo_fill(cr);
    roundedBox(cr, 12, 20, 232, 190, 22);
    cairo_set_source_rgb(cr, 0.78, 0.78, 0.74);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.33, 0.33, 0.36);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    // The screen: the VGA blue, a prompt in light grey and a yellow cursor.
    roundedBox(cr, 32, 38, 192, 146, 10);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.67);
    cairo_fill(cr);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 44);
    cairo_set_source_rgb(cr, 0.67, 0.67, 0.67);
    cairo_move_to(cr, 44, 92);
    cairo_show_text(cr, "C:\\>");
    cairo_set_source_rgb(cr, 1.0, 1.0, 0.33);
    cairo_rectangle(cr, 152, 84, 26, 8);
    cairo_fill(cr);
    // A pair of eighth notes, the speaker's part, in light cyan.
    cairo_set_source_rgb(cr, 0.33, 1.0, 1.0);
    cairo_arc(cr, 84, 160, 13, 0, 6.2832);
    cairo_fill(cr);
    cairo_arc(cr, 142, 150, 13, 0, 6.2832);
    cairo_fill(cr);
    cairo_set_line_width(cr, 7);
    cairo_move_to(cr, 94, 160);
    cairo_line_to(cr, 94, 112);
    cairo_line_to(cr, 152, 102);
    cairo_line_to(cr, 152, 150);
    cairo_stroke(cr);
    cairo_move_to(cr, 94, 124);
    cairo_line_to(cr, 152, 114);
    cairo_stroke(cr);
    // The power light.
    cairo_set_source_rgb(cr, 0.2, 0.8, 0.2);
    cairo_arc(cr, 218, 197, 5, 0, 6.2832);
    cairo_fill(cr);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: icongen OUTDIR SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        if (size <= 0) {
            std::fprintf(stderr, "icongen: bad size %s\n", argv[i]);
            return 2;
        }
        std::string name = std::to_string(size) + "x" + std::to_string(size);
        std::filesystem::path dir = std::filesystem::path(argv[1]) / name;
        std::filesystem::create_directories(dir);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, size / 256.0, size / 256.0);
        drawIcon(cr);
        cairo_destroy(cr);
        std::string file = (dir / "suite.png").string();
        cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "icongen: cannot write %s: %s\n", file.c_str(), cairo_status_to_string(status));
            return 1;
        }
    }
    return 0;
}
