// The PDF printer end to end: payroll's printouts as PDF documents, read back with poppler's
// pdftotext and pdfinfo and compared with the text printer's lines of the same run; pages, form
// feeds, the code page's letters, names that are never replaced, and a run ended by SIGTERM.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/text/cp852.h"
#include "platform/printer/pdf_printer.h"
#include "platform/termination.h"
#include "tests/harness/harness.h"

// Runs payroll headless, or drives a PdfPrinter directly, and judges the PDF by what separate
// tools read out of it. The payroll tests write a worker file and settings into a temporary
// folder, play typed answers, then compare the printer lines kept by that run with the pages
// pagesOf rebuilds. pageCount asks for the number of pages separately, because pagesOf drops blank
// pages at the end. The column width is measured again here, so the margin and pitch used for
// reading come from the same font. A document is read back only after its job is finished or its
// process has ended.
void payroll(Console&);

namespace {
namespace fs = std::filesystem;

// The shell looks the name up and its output is thrown away, so the exit status alone decides. The
// name goes into the command unquoted and must be a plain word.
bool haveTool(const char* name) {
    std::string probe = std::string("command -v ") + name + " > /dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave just the helper, and the test would go on without the tools.
#define REQUIRE_POPPLER()                                                                  \
    if (!haveTool("pdftotext") || !haveTool("pdfinfo"))                                   \
    GTEST_SKIP() << "pdftotext or pdfinfo missing (package poppler-utils); scripts/setup.sh installs it"

// The output of a command on fixed arguments (paths of the test's own folders), with its status.
std::string outputOf(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // When no pipe can be opened the result is empty and *status keeps the value the caller gave
    // it.
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose waits for the command and gives its raw wait status: 0 is a normal exit with 0, other
    // values are not plain exit codes.
    int s = ::pclose(pipe);
    if (status) *status = s;
    return out;
}

// Single quotes keep blanks and shell signs literal. A path holding a single quote would end them
// early, so it must not contain one.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The width of a column of the printer's font, as the printer measures it.
double columnWidth() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    cairo_text_extents_t cell;
    cairo_text_extents(cr, "M", &cell);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return cell.x_advance;
}

// The text of a PDF page by page, each page's lines with their trailing blanks cut and the page's
// left margin (whole columns of blanks, the same on every line) taken off. The layout is read at
// the font's fixed pitch, so that a blank on the page is a blank in the text.
std::vector<std::vector<std::string>> pagesOf(const fs::path& pdf) {
    const double a4Width = 210 * 72 / 25.4;
    // Half the spare width of the page, in columns; the cast drops the fraction, so a margin of
    // 5.7 columns is taken off as 5 blanks.
    const auto margin = static_cast<std::size_t>((a4Width - kPdfPageColumns * columnWidth()) / 2 / columnWidth());
    char pitch[32];
    std::snprintf(pitch, sizeof pitch, "%.4f", columnWidth());
    std::string text = outputOf(std::string("pdftotext -layout -fixed ") + pitch + " -enc UTF-8 " + quoted(pdf) + " -");
    std::vector<std::vector<std::string>> pages;
    std::stringstream pageStream(text);
    std::string page;
    while (std::getline(pageStream, page, '\f')) {
        std::vector<std::string> lines;
        std::stringstream lineStream(page);
        std::string line;
        while (std::getline(lineStream, line)) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            // For a blank line the search gives npos, which is above the margin, so it passes.
            // Text starting inside the margin is marked, so that cutting the margin off cannot
            // turn it into an expected line.
            if (line.find_first_not_of(' ') < margin) line.insert(0, "(text in the margin) ");
            lines.push_back(line.size() > margin ? line.substr(margin) : std::string());
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        pages.push_back(lines);
    }
    while (!pages.empty() && pages.back().empty()) pages.pop_back();
    return pages;
}

int pageCount(const fs::path& pdf, int* status) {
    std::string info = outputOf("pdfinfo " + quoted(pdf) + " 2>&1", status);
    auto at = info.find("Pages:");
    // The label is six characters long and atoi skips the blanks behind it. Without the label the
    // result is -1, which matches no expected count.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// pagesOf cuts the blanks at line ends, so the text printer's lines need the same cut before the
// two can be equal.
std::vector<std::string> cutTrailingBlanks(std::vector<std::string> lines) {
    for (auto& l : lines)
        while (!l.empty() && l.back() == ' ') l.pop_back();
    return lines;
}

// The worker file: 128-byte records, the name padded to 20 bytes, five little-endian singles.
std::string workerFile(const std::vector<std::pair<std::string, float>>& workers) {
    std::string bytes;
    for (const auto& [utf8Name, income] : workers) {
        // Converted before it is cut, so the 20 counts code page bytes, one a letter: "Đurđa
        // Šimić" takes 11 bytes here but 15 in UTF-8.
        std::string record = cp852::fromUtf8(utf8Name).substr(0, 20);
        record.resize(20, ' ');
        for (float v : {500.0f, income, 0.0f, 0.0f, 0.0f}) {
            // The lowest byte goes first whatever the host's byte order: 500.0f has the bits
            // 0x43FA0000 and is written as 00 00 FA 43.
            auto bits = std::bit_cast<uint32_t>(v);
            for (int k = 0; k < 4; ++k) record += static_cast<char>((bits >> (8 * k)) & 0xFF);
        }
        // The name and the five numbers fill 20 + 5 * 4 = 40 bytes; zeros make up the other 88.
        record.resize(128, '\0');
        bytes += record;
    }
    return bytes;
}

// Payroll with `workers` in its file: tax at 10 %, then the printer list, printed to list.pdf.
ProgramRun printPayrollList(const TempDir& dir, const std::vector<std::pair<std::string, float>>& workers) {
    dir.write("poduzece.dat", workerFile(workers));
    dir.write("console.conf", "printer = list.pdf\n");
    HeadlessOptions options;
    options.cwd = dir.path();
    options.settings = dir / "console.conf";
    // The first answer typed is the number of records just written, so the two cannot drift apart.
    std::string count = std::to_string(workers.size());
    return ProgramRun(payroll, script({"line " + count, "line 4", "line 10", "line 6", "line 9"}), options);
}

TEST(PdfPrinter, PayrollListReadsBackAsTheTextPrintersLines) {
    REQUIRE_POPPLER();
    TempDir dir;
    ProgramRun run = printPayrollList(dir, {{"Đurđa Šimić", 5000}, {"Čedomir Žagar", 1340},
                                            {"Ćiro Ljubičić", 800}, {"Ana", 0}});
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    ASSERT_EQ(run.printerLines().size(), 7u);
    // Width is counted in code page bytes, one a column. A wider line would be drawn narrower and
    // could not read back column for column.
    for (const auto& line : cutTrailingBlanks(run.printerLines()))
        ASSERT_LE(cp852::fromUtf8(line).size(), std::size_t(kPdfPageColumns)) << "a line that fits the page: " << line;
    int status = 0;
    EXPECT_EQ(pageCount(dir / "list.pdf", &status), 1);
    EXPECT_EQ(status, 0) << "pdfinfo accepts the document";
    auto pages = pagesOf(dir / "list.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], cutTrailingBlanks(run.printerLines())) << "the same lines, letter for letter";
    EXPECT_EQ(pages[0][3].substr(0, std::string("Đurđa Šimić").size()), "Đurđa Šimić")
        << "Croatian letters come back as themselves";
}

TEST(PdfPrinter, SeventyLinesMakeTwoPagesOfSixtySixAndFour) {
    REQUIRE_POPPLER();
    TempDir dir;
    std::vector<std::pair<std::string, float>> workers;
    for (int k = 1; k <= 67; ++k) workers.push_back({"Radnik " + std::to_string(k), 600.0f + 10.0f * k});
    ProgramRun run = printPayrollList(dir, workers);
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    // 67 workers and 3 heading lines. This must hold before the iterators below step kPdfPageLines
    // lines into the list.
    ASSERT_EQ(run.printerLines().size(), 70u) << "three heading lines and a line a worker";
    int status = 0;
    EXPECT_EQ(pageCount(dir / "list.pdf", &status), 2);
    auto pages = pagesOf(dir / "list.pdf");
    ASSERT_EQ(pages.size(), 2u);
    auto lines = cutTrailingBlanks(run.printerLines());
    EXPECT_EQ(pages[0], std::vector<std::string>(lines.begin(), lines.begin() + kPdfPageLines));
    EXPECT_EQ(pages[1], std::vector<std::string>(lines.begin() + kPdfPageLines, lines.end()));
}

// Lines straight to the printer: a form feed, a line wider than the page, every letter.
TEST(PdfPrinter, FormFeedStartsAPageAndAWideLineStaysWhole) {
    REQUIRE_POPPLER();
    TempDir dir;
    PdfPrinter printer(dir / "job.pdf");
    printer.line("prva strana");
    printer.line("\fdruga strana");
    printer.line(cp852::fromUtf8("još na drugoj") + "\f");
    printer.line("treća"_cp);
    std::string wide;
    // Ten pieces of 8 characters and five of 9 make 125 columns without a blank among them.
    for (int k = 0; k < 15; ++k) wide += "stupac" + std::to_string(k) + "-";
    printer.line(wide);
    printer.finish();
    auto pages = pagesOf(dir / "job.pdf");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], std::vector<std::string>{"prva strana"});
    EXPECT_EQ(pages[1], (std::vector<std::string>{"druga strana", "još na drugoj"}));
    ASSERT_EQ(pages[2].size(), 2u);
    EXPECT_EQ(pages[2][0], "treća");
    std::string back = pages[2][1];
    // Narrower letters read at the normal pitch may come back with blanks between them; the line
    // had none, so removing them loses nothing.
    std::erase(back, ' ');
    EXPECT_EQ(back, wide) << "a line of " << wide.size() << " columns is drawn narrower, never cut";
}

TEST(PdfPrinter, EveryCodePageLetterHasAGlyphInTheFont) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The font belongs to the context and is not released here; it may be used until cr is
    // destroyed.
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    std::string missing;
    // Code 0 is left out because it would end the C string handed to cairo.
    for (int code = 1; code < 256; ++code) {
        if (code == ' ' || code == 0xFF) continue;  // blanks have no ink of their own
        std::string utf8 = cp852::toUtf8(static_cast<unsigned char>(code));
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.c_str(), -1, &glyphs, &count, nullptr, nullptr, nullptr);
        // Glyph index 0 is the font's sign for a missing character; a count other than 1 means the
        // code did not become a single letter.
        if (count != 1 || glyphs[0].index == 0) missing += utf8 + " ";
        cairo_glyph_free(glyphs);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_EQ(missing, "") << "codes without a glyph in the printer's font";
}

TEST(PdfPrinter, AnExistingPrintoutIsNeverReplaced) {
    TempDir dir;
    dir.write("list.pdf", "an earlier printout");
    // The first job finds list.pdf taken and goes to list-2.pdf; the line after finish() opens a
    // new job, which goes to list-3.pdf.
    PdfPrinter printer(dir / "list.pdf");
    printer.line("novi");
    printer.finish();
    printer.line("još jedan posao");
    printer.finish();
    EXPECT_EQ(dir.read("list.pdf"), "an earlier printout");
    EXPECT_EQ(dir.read("list-2.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(dir.read("list-3.pdf").substr(0, 5), "%PDF-") << "each job a document of its own";
    EXPECT_EQ(printer.file(), dir / "list-3.pdf");
}

TEST(PdfPrinter, AFolderThatIsMissingIsPrinterNotReady) {
    TempDir dir;
    PdfPrinter printer(dir / "nema" / "list.pdf");
    // The constructor stands outside the check: the missing folder is reported by the first line,
    // not when the printer is made.
    std::string message = runtimeErrorOf([&] { printer.line("x"); });
    EXPECT_NE(message.find("Printer not ready"), std::string::npos) << message;
}

// A program that prints without end, saying on `ready` once a page and more is out.
int readyPipe = -1;
void printsForever(Console& con) {
    for (int k = 1; k <= 1000000; ++k) {
        con.printerPrint("redak " + std::to_string(k));
        if (k == 100) {
            char byte = 'r';
            ssize_t ignored = ::write(readyPipe, &byte, 1);
            (void)ignored;
        }
    }
}

TEST(PdfPrinter, ARunEndedBySigtermMidPrintLeavesAWholeDocument) {
    REQUIRE_POPPLER();
    TempDir dir;
    dir.write("console.conf", "printer = kill.pdf\n");
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        readyPipe = pipeEnds[1];
        ::alarm(60);
        // Has to come before the run, or SIGTERM would end the child by default and leave no exit
        // status to check.
        watchTerminationSignals();
        HeadlessOptions options;
        options.cwd = dir.path();
        options.settings = dir / "console.conf";
        options.maxRealSeconds = 60;
        HeadlessResult result = runHeadless(printsForever, options);
        ::_exit(result.exitStatus);
    }
    ::close(pipeEnds[1]);
    char byte = 0;
    // With the parent's write end closed, a child that dies early makes this read return 0 instead
    // of blocking.
    ASSERT_EQ(::read(pipeEnds[0], &byte, 1), 1) << "the child printed its first hundred lines";
    ::close(pipeEnds[0]);
    ::kill(child, SIGTERM);
    int wstatus = 0;
    // The document is examined only once the child is gone, when nothing more can be written to
    // it.
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus)) << "the run ended by itself, not by the signal's default";
    EXPECT_EQ(WEXITSTATUS(wstatus), 128 + SIGTERM);
    int status = 0;
    int pages = pageCount(dir / "kill.pdf", &status);
    EXPECT_EQ(status, 0) << "pdfinfo accepts the document";
    EXPECT_GE(pages, 2);
    auto text = pagesOf(dir / "kill.pdf");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0].front(), "redak 1");
    EXPECT_EQ(text[1].front(), "redak 67");
}
}  // namespace
