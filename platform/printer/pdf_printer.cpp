// The PDF printer: print jobs as A4 documents drawn with cairo, one line printer page of 66 lines by
// 80 columns (6 lines and 12 characters to the inch) on each sheet.
#include "platform/printer/pdf_printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/printer/cairo_on_demand.h"
#include "platform/text/cp852.h"

namespace fs = std::filesystem;

namespace {
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPageWidth = 210 * kPointsPerMm;   // A4
constexpr double kPageHeight = 297 * kPointsPerMm;
constexpr double kLineHeight = 12;                   // 6 lines to the inch
constexpr double kFontSize = 10;                     // 12 characters to the inch in DejaVu Sans Mono
constexpr const char* kFontFamily = "DejaVu Sans Mono";
constexpr double kTopMargin = (kPageHeight - kPdfPageLines * kLineHeight) / 2;
constexpr int kMaxNumberedName = 9999;

[[noreturn]] void notReady(const std::string& what, int error) {
    throw RuntimeError("Printer not ready: " + what + " (" + std::strerror(error) + ")");
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The job's file, made anew: the name given, else the first free numbered name beside it.
int createJobFile(const fs::path& file, fs::path& written) {
    for (int n = 1; n <= kMaxNumberedName; ++n) {
        fs::path name = file;
        if (n > 1) name.replace_filename(file.stem().string() + "-" + std::to_string(n) + file.extension().string());
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            written = name;
            return fd;
        }
        if (errno != EEXIST) notReady("cannot open " + name.string(), errno);
    }
    notReady("no free name beside " + file.string(), EEXIST);
}
}  // namespace

bool isPdfDestination(std::string_view destination) {
    return destination.size() > 4 && lowerAscii(destination.substr(destination.size() - 4)) == ".pdf";
}

struct PdfPrinter::Document {
    int fd = -1;
    int writeError = 0;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    double left = 0;   // where column 1 starts
    double ascent = 0;
    double cell = 0;   // the width of a column

    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
        auto* d = static_cast<Document*>(closure);
        while (length > 0) {
            ssize_t n = ::write(d->fd, data, length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                d->writeError = n == 0 ? ENOSPC : errno;
                return CAIRO_STATUS_WRITE_ERROR;
            }
            data += n;
            length -= static_cast<unsigned int>(n);
        }
        return CAIRO_STATUS_SUCCESS;
    }

    // Ends the document whole; returns false when it could not be written.
    bool close() {
        if (cr) cairo_destroy(cr);
        cr = nullptr;
        bool ok = true;
        if (surface) {
            cairo_surface_finish(surface);
            ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
        if (fd >= 0 && ::close(fd) != 0 && ok) {
            writeError = errno;
            ok = false;
        }
        fd = -1;
        return ok;
    }

    ~Document() { close(); }
};

PdfPrinter::PdfPrinter(fs::path file) : file_(std::move(file)) {}

PdfPrinter::~PdfPrinter() {
    if (document_) document_->close();
}

void PdfPrinter::open() {
    loadCairo();
    auto d = std::make_unique<Document>();
    d->fd = createJobFile(file_, written_);
    d->surface = cairo_pdf_surface_create_for_stream(Document::write, d.get(), kPageWidth, kPageHeight);
    cairo_pdf_surface_set_metadata(d->surface, CAIRO_PDF_METADATA_TITLE, written_.stem().c_str());
    cairo_pdf_surface_set_metadata(d->surface, CAIRO_PDF_METADATA_CREATOR, "Suite");
    d->cr = cairo_create(d->surface);
    cairo_select_font_face(d->cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(d->cr, kFontSize);
    cairo_font_extents_t font;
    cairo_font_extents(d->cr, &font);
    cairo_text_extents_t cell;
    cairo_text_extents(d->cr, "M", &cell);
    // The margin is a whole number of cells, so that every column stands on the page's own grid.
    d->cell = cell.x_advance;
    d->left = std::floor((kPageWidth - kPdfPageColumns * cell.x_advance) / 2 / cell.x_advance) * cell.x_advance;
    d->ascent = font.ascent;
    cairo_set_source_rgb(d->cr, 0, 0, 0);
    document_ = std::move(d);
    lineOnPage_ = 0;
    if (cairo_status(document_->cr) != CAIRO_STATUS_SUCCESS) raiseWriteError();
}

void PdfPrinter::raiseWriteError() {
    int error = document_->writeError ? document_->writeError : EIO;
    document_->close();
    document_.reset();
    notReady("cannot write " + written_.string(), error);
}

void PdfPrinter::newPage() {
    cairo_show_page(document_->cr);
    lineOnPage_ = 0;
}

// One line of the page, in the font's columns; a wider line is drawn narrower so that it stays whole.
void PdfPrinter::draw(std::string_view cp852) {
    if (lineOnPage_ == kPdfPageLines) newPage();
    cairo_t* cr = document_->cr;
    double baseline = kTopMargin + lineOnPage_ * kLineHeight + document_->ascent;
    ++lineOnPage_;
    std::size_t last = cp852.find_last_not_of(' ');
    if (last == std::string_view::npos) return;
    cp852 = cp852.substr(0, last + 1);
    cairo_save(cr);
    cairo_translate(cr, document_->left, baseline);
    if (cp852.size() > kPdfPageColumns) cairo_scale(cr, double(kPdfPageColumns) / double(cp852.size()), 1);
    // Each run of letters is set at its own column, so that the blanks between them keep their width
    // in any reader of the text.
    for (std::size_t at = cp852.find_first_not_of(' '); at != std::string_view::npos;
         at = cp852.find_first_not_of(' ', at)) {
        std::size_t end = std::min(cp852.find(' ', at), cp852.size());
        std::string word = cp852::toUtf8(cp852.substr(at, end - at));
        cairo_move_to(cr, double(at) * document_->cell, 0);
        cairo_show_text(cr, word.c_str());
        at = end;
    }
    cairo_restore(cr);
}

void PdfPrinter::line(std::string_view cp852) {
    if (!document_) open();
    // A form feed ends the page (one on a page where nothing is printed yet is already done); the
    // text after it starts the next page.
    std::size_t start = 0;
    for (;;) {
        std::size_t feed = cp852.find('\f', start);
        std::string_view piece = cp852.substr(start, feed == std::string_view::npos ? feed : feed - start);
        if (!piece.empty() || feed == std::string_view::npos) draw(piece);
        if (feed == std::string_view::npos) break;
        if (lineOnPage_ > 0) newPage();
        start = feed + 1;
        if (start == cp852.size()) break;
    }
    if (cairo_status(document_->cr) != CAIRO_STATUS_SUCCESS || document_->writeError) raiseWriteError();
}

void PdfPrinter::finish() {
    if (!document_) return;
    bool ok = document_->close();
    int error = document_->writeError ? document_->writeError : EIO;
    document_.reset();
    if (!ok) notReady("cannot write " + written_.string(), error);
}
