// The PDF printer: each print job as a PDF document of A4 pages, 66 lines of 80 columns a page, in
// a monospaced font that has every letter of code page 852, drawn with cairo.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/printer/printer.h"

inline constexpr int kPdfPageLines = 66;
inline constexpr int kPdfPageColumns = 80;

// A `printer` setting that names a PDF file: a file name ending in ".pdf", in any case.
bool isPdfDestination(std::string_view destination);

// Writes one print job to `file`, or, when a file of that name exists already, to the first free
// name of the form "NAME-2.pdf", "NAME-3.pdf", …, so that no earlier printout is ever replaced. The
// file is made at the job's first line and is a whole document once finish() has run; the lines are
// the text printer's lines, each shown in Unicode. A form feed starts a new page; a line wider than
// the page is drawn narrower, never cut or wrapped.
class PdfPrinter : public PrinterOutput {
public:
    explicit PdfPrinter(std::filesystem::path file);
    ~PdfPrinter() override;
    void line(std::string_view cp852) override;
    void finish() override;
    // The file the job went to; empty before its first line.
    const std::filesystem::path& file() const { return written_; }

private:
    struct Document;
    void open();
    void newPage();
    void draw(std::string_view cp852);
    void raiseWriteError();
    std::filesystem::path file_;
    std::filesystem::path written_;
    std::unique_ptr<Document> document_;
    int lineOnPage_ = 0;
};
