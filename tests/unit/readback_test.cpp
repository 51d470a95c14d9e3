// The screen's text kept current as it changes: after every kind of change the text read cell by
// cell from the changed cells must be what a fresh reading of every cell gives, in every graphics
// mode; rows keep their version while their text stays; and a `wait` step finds its text whether it
// was there before the step began or appears later in any row.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/backends/null_backend.h"
#include "platform/machine.h"
#include "tests/harness/harness.h"

namespace {

struct Change {
    const char* what;
    std::function<void(Console&)> make;
};

// Changes of every kind, each of which leaves text that reads back, text drawn over, or both.
const std::vector<Change>& changes() {
    static const std::vector<Change> list = {
        {"print", [](Console& c) { c.setCursor(2, 3); c.print("Početno stanje: 123"_cp); }},
        {"print in another colour", [](Console& c) { c.setColor(2); c.setCursor(3, 1); c.print("ABC"); }},
        {"line through text", [](Console& c) { c.drawLine(0, 20, 200, 20, 3); }},
        {"slanted line", [](Console& c) { c.drawLine(0, 0, 120, 33, 1); }},
        {"box round text", [](Console& c) { c.drawBox(14, 6, 90, 26, 2); }},
        {"text over the box", [](Console& c) { c.setCursor(2, 3); c.print("Kraj"); }},
        {"filled box", [](Console& c) { c.fillBox(30, 0, 45, 30, 1); }},
        {"the same box again", [](Console& c) { c.fillBox(30, 0, 45, 30, 1); }},
        {"single point", [](Console& c) { c.setPoint(17, 9, 3); }},
        {"point put back", [](Console& c) { c.setPoint(17, 9, 0); }},
        {"circle", [](Console& c) { c.drawCircle(60, 40, 20, 2); }},
        {"flood fill", [](Console& c) { c.floodFill(60, 40, 1, 2); }},
        {"drawing string", [](Console& c) { c.setPoint(100, 10); c.drawString("r20 d8 l20 u8"); }},
        {"background colour", [](Console& c) { c.setColor(3, 1); c.setCursor(4, 1); c.print("XY"); }},
        {"scroll", [](Console& c) { c.setTextWindow(2, 5); c.setCursor(5, 1); c.print("dolje"); c.print("opet"); }},
        {"clear", [](Console& c) { c.resetTextWindow(); c.clear(); c.print("nakon brisanja"); }},
    };
    return list;
}

// A console in the graphics mode the test is run for.
class InGraphicsMode : public testing::TestWithParam<int> {
protected:
    InGraphicsMode() { con.setMode(GetParam()); }
    NullBackend backend;
    Console con{backend};
    Screen& screen = con.machine().screen;
};

class ReadBackKeptCurrent : public InGraphicsMode {};

TEST_P(ReadBackKeptCurrent, EveryChangeReadsAsAFreshReadingOfEveryCell) {
    for (const Change& change : changes()) {
        change.make(con);
        std::vector<std::string> kept = screen.textRows();
        screen.forgetText();
        EXPECT_EQ(kept, screen.textRows()) << "mode " << GetParam() << ", after: " << change.what;
    }
}

INSTANTIATE_TEST_SUITE_P(GraphicsModes, ReadBackKeptCurrent, testing::Values(1, 8, 9, 12));

class ReadBackOfEveryCode : public InGraphicsMode {};

TEST_P(ReadBackOfEveryCode, GivesTheCharacterThatWasPut) {
    // Every code in a cell of its own, in two colour pairs. A cell reads back as the character its
    // glyph shows: the blanks (codes 0 and 255) as a space, either code of the section sign as
    // the section sign. The full block fills its cell with ink, which no reading can tell from
    // paper painted in that colour, and reads as a space too.
    const int columns = screen.info().columns;
    using Colours = std::vector<std::pair<int, int>>;  // ink on paper
    const Colours colours = GetParam() == 1 ? Colours{{3, 0}, {1, 0}} : Colours{{15, 0}, {14, 1}};
    for (auto [ink, paper] : colours) {
        screen.foreground = ink;
        screen.background = paper;
        screen.clear();
        for (int code = 0; code < 256; ++code)
            screen.putCell(1 + code / columns, 1 + code % columns, static_cast<uint8_t>(code));
        const std::vector<std::string>& rows = screen.textRows();
        for (int code = 0; code < 256; ++code) {
            const auto read = static_cast<unsigned char>(rows[code / columns][code % columns]);
            const bool blank = code == 0x00 || code == 0xFF || code == 0xDB;
            EXPECT_EQ(cp852::kUnicode[read], blank ? U' ' : cp852::kUnicode[code])
                << "mode " << GetParam() << ", ink " << ink << " on " << paper << ": code " << std::hex << code
                << " (" << cp852::toUtf8(static_cast<unsigned char>(code)) << ") reads back as "
                << static_cast<int>(read) << " (" << cp852::toUtf8(read) << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GraphicsModes, ReadBackOfEveryCode, testing::Values(1, 8, 9, 12));

TEST(ReadBackKeptCurrent, PageCopyAndFlipShowTheOtherPagesText) {
    NullBackend backend;
    Console con(backend);
    con.setMode(9);
    Screen& screen = con.machine().screen;
    con.setPages(1, 0);
    con.setCursor(1, 1);
    con.print("stranica jedan");
    EXPECT_EQ(screen.textRows()[0].substr(0, 14), std::string(14, ' ')) << "page 1 is drawn, page 0 shown";
    con.setPages(1, 1);
    EXPECT_EQ(screen.textRows()[0].substr(0, 14), "stranica jedan");
    con.setPages(0, 0);
    con.copyPage(1, 0);
    EXPECT_EQ(screen.textRows()[0].substr(0, 14), "stranica jedan") << "the copy on the shown page";
    con.drawLine(0, 5, 639, 5, 1);
    std::vector<std::string> kept = screen.textRows();
    screen.forgetText();
    EXPECT_EQ(kept, screen.textRows()) << "a line over the copied text";
    EXPECT_EQ(kept[0].substr(0, 14), std::string(14, ' '));
}

TEST(ReadBackKeptCurrent, RowsKeepTheirVersionWhileTheirTextStays) {
    NullBackend backend;
    Console con(backend);
    con.setMode(12);
    Screen& screen = con.machine().screen;
    con.setCursor(5, 1);
    con.print("peti red");
    std::vector<uint64_t> before = screen.rowVersions();
    con.setCursor(7, 1);
    con.print("sedmi");
    con.fillBox(0, 0, 639, 15, 0);  // paper over empty paper: row 1 reads as before
    std::vector<uint64_t> after = screen.rowVersions();
    for (int r = 0; r < 30; ++r) {
        if (r == 6) EXPECT_NE(after[r], before[r]) << "row 7 changed";
        else EXPECT_EQ(after[r], before[r]) << "row " << r + 1 << " did not change";
    }
}

void twoRowsProgram(Console& con) {
    con.setMode(12);
    con.setCursor(3, 1);
    con.print("prvi");
    con.setCursor(20, 1);
    con.print("drugi");
    con.waitKey();
    con.setCursor(25, 1);
    con.print("treći"_cp);
    con.waitKey();
}

TEST(Script, WaitFindsTextShownBeforeItBeganAndTextThatAppearsLater) {
    // "drugi" was on the screen, in a row the first wait had already looked at, before the second
    // wait began; "treći" appears only after the key.
    ProgramRun run(twoRowsProgram, script({"wait prvi", "wait drugi", "key space", "wait treći", "snap last"}));
    EXPECT_EQ(run.result().exitStatus, 0) << run.message();
    EXPECT_EQ(run.row("last", 25), "treći");
}

}  // namespace
