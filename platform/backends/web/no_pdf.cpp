// The page has no PDF printer: its printer lines go to the printer panel, and a `printer` setting
// (which the page never reads) naming a PDF file is not one.
#include "platform/printer/pdf_printer.h"

#include "platform/machine.h"

bool isPdfDestination(std::string_view) { return false; }

struct PdfPrinter::Document {};
PdfPrinter::PdfPrinter(std::filesystem::path file) : file_(std::move(file)) {}
PdfPrinter::~PdfPrinter() = default;
void PdfPrinter::line(std::string_view) { throw RuntimeError("Printer not ready: the page has no PDF printer"); }
void PdfPrinter::finish() {}
