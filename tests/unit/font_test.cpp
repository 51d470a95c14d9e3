// The screen fonts: every code page 852 code has the right kind of glyph of its own in each cell
// size, the double frames join in the text cell, and the font generator picks, scales, draws and
// refuses glyphs as it should.
#include "platform/machine.h"
#include "platform/text/cp852.h"
#include "platform/screen/font.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct FontCase {
    const char* name;
    const Font& (*font)();
    int height;
};

void PrintTo(const FontCase& c, std::ostream* out) { *out << c.name; }

class FontGlyphs : public ::testing::TestWithParam<FontCase> {
protected:
    const Font& font() const { return GetParam().font(); }
    std::vector<uint8_t> glyph(unsigned char code) const {
        const uint8_t* rows = font().glyph(code);
        return {rows, rows + font().height};
    }
    static bool blank(const std::vector<uint8_t>& rows) {
        return std::all_of(rows.begin(), rows.end(), [](uint8_t r) { return r == 0; });
    }
};

int litPixels(uint8_t row) { return __builtin_popcount(row); }

// The lit pixels in each row of a glyph, or in each of its columns.
std::vector<int> rowWidths(const std::vector<uint8_t>& rows) {
    std::vector<int> widths;
    for (uint8_t row : rows) widths.push_back(litPixels(row));
    return widths;
}
std::vector<int> columnHeights(const std::vector<uint8_t>& rows) {
    std::vector<int> heights(8, 0);
    for (uint8_t row : rows)
        for (int x = 0; x < 8; ++x) heights[x] += (row >> (7 - x)) & 1;
    return heights;
}

// Where a shape is widest (as an arrow's head or a triangle's base), and the middle of its ink.
int widest(const std::vector<int>& counts) {
    return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}
double middle(const std::vector<int>& counts) {
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(counts.size()); ++i)
        if (counts[i]) {
            if (first < 0) first = i;
            last = i;
        }
    return (first + last) / 2.0;
}

TEST_P(FontGlyphs, CellHeightMatchesTheFont) { EXPECT_EQ(font().height, GetParam().height); }

TEST_P(FontGlyphs, NullSpaceAndNoBreakSpaceAreBlank) {
    for (int code : {0x00, 0x20, 0xFF}) EXPECT_TRUE(blank(glyph(code))) << "code " << code << " shows pixels";
}

TEST_P(FontGlyphs, EveryOtherCodeShowsPixels) {
    for (int code = 1; code <= 254; ++code) {
        if (code == 0x20) continue;
        EXPECT_FALSE(blank(glyph(code))) << "code " << std::hex << code << " (U+"
                                         << static_cast<unsigned>(cp852::kUnicode[code]) << ") is blank";
    }
}

TEST_P(FontGlyphs, ArrowsPointTheRightWay) {
    // The head of the down arrow (code 25) is below the middle of its shaft, the up arrow's above.
    auto down = rowWidths(glyph(25)), up = rowWidths(glyph(24));
    EXPECT_GT(widest(down), middle(down)) << "code 25 is not a down arrow";
    EXPECT_LT(widest(up), middle(up)) << "code 24 is not an up arrow";
}

TEST_P(FontGlyphs, SolidTrianglesPointTheirWay) {
    // Unlike the arrows, the triangles are widest at their base: below the middle for the one
    // pointing up (code 30), above it for the one pointing down (31), and at the left and the
    // right of their columns for the ones pointing right (16) and left (17).
    auto up = rowWidths(glyph(0x1E)), down = rowWidths(glyph(0x1F));
    EXPECT_GT(widest(up), middle(up)) << "code 30 is not a triangle pointing up";
    EXPECT_LT(widest(down), middle(down)) << "code 31 is not a triangle pointing down";
    auto right = columnHeights(glyph(0x10)), left = columnHeights(glyph(0x11));
    EXPECT_LT(widest(right), middle(right)) << "code 16 is not a triangle pointing right";
    EXPECT_GT(widest(left), middle(left)) << "code 17 is not a triangle pointing left";
}

TEST_P(FontGlyphs, EveryCharacterHasAGlyphOfItsOwn) {
    // Only the blanks look alike, and the two codes of the section sign, which are one character.
    auto blankCode = [](int code) { return code == 0x00 || code == 0x20 || code == 0xFF; };
    for (int a = 0; a < 256; ++a)
        for (int b = a + 1; b < 256; ++b) {
            if (cp852::kUnicode[a] == cp852::kUnicode[b] || (blankCode(a) && blankCode(b))) continue;
            EXPECT_NE(glyph(a), glyph(b)) << std::hex << "codes " << a << " (" << cp852::toUtf8(a) << ") and " << b
                                          << " (" << cp852::toUtf8(b) << ") share a glyph";
        }
}

TEST_P(FontGlyphs, TheSoftHyphenIsAShortDash) {
    auto hyphen = glyph('-'), dash = glyph(0xF0);
    int dashPixels = 0, hyphenPixels = 0;
    for (int r = 0; r < font().height; ++r) {
        EXPECT_EQ(dash[r] & ~hyphen[r], 0) << "row " << r << " of the short dash lies outside the hyphen";
        dashPixels += litPixels(dash[r]);
        hyphenPixels += litPixels(hyphen[r]);
    }
    EXPECT_GE(dashPixels, 3);
    EXPECT_LT(dashPixels, hyphenPixels);
}

// The double-line box characters and the sides they have a line on.
struct DoubleLine {
    unsigned char code;
    bool up, down, left, right;
};
constexpr DoubleLine kDoubleLines[] = {
    {0xB9, true, true, true, false},  {0xBA, true, true, false, false}, {0xBB, false, true, true, false},
    {0xBC, true, false, true, false}, {0xC8, true, false, false, true}, {0xC9, false, true, false, true},
    {0xCA, true, false, true, true},  {0xCB, false, true, true, true},  {0xCC, true, true, false, true},
    {0xCD, false, false, true, true}, {0xCE, true, true, true, true},
};

// The pieces of lit pixels in a row, its high bit the leftmost pixel.
int strokes(uint8_t row) { return litPixels(static_cast<uint8_t>(row & ~(row >> 1))); }

TEST_P(FontGlyphs, DoubleLinesAreTwoLinesThatJoinTheirNeighbours) {
    // The vertical double line is the same two strokes in every row; the horizontal one two
    // whole rows apart. Each double-line character meets the cell's edges exactly where those
    // lines do on the sides it has a line on, and nowhere else, so that frames join.
    const int height = font().height;
    const auto vertical = glyph(0xBA), horizontal = glyph(0xCD);
    EXPECT_EQ(strokes(vertical[0]), 2) << "the vertical double line";
    EXPECT_EQ(std::count(vertical.begin(), vertical.end(), vertical[0]), height) << "the vertical double line";
    std::vector<int> lineRows;
    for (int r = 0; r < height; ++r)
        if (horizontal[r]) lineRows.push_back(r);
    ASSERT_EQ(lineRows.size(), 2u) << "the horizontal double line";
    EXPECT_GT(lineRows[1] - lineRows[0], 1) << "the two horizontal lines touch";
    for (int r : lineRows) EXPECT_EQ(horizontal[r], 0xFF) << "the horizontal double line, row " << r;

    for (const DoubleLine& d : kDoubleLines) {
        const auto rows = glyph(d.code);
        const std::string what = cp852::toUtf8(d.code);
        EXPECT_EQ(rows[0], d.up ? vertical[0] : 0) << what << " at the top edge";
        EXPECT_EQ(rows[height - 1], d.down ? vertical[0] : 0) << what << " at the bottom edge";
        for (int r = 0; r < height; ++r) {
            const bool onLine = std::find(lineRows.begin(), lineRows.end(), r) != lineRows.end();
            EXPECT_EQ((rows[r] & 0x80) != 0, d.left && onLine) << what << " at the left edge, row " << r;
            EXPECT_EQ((rows[r] & 0x01) != 0, d.right && onLine) << what << " at the right edge, row " << r;
        }
    }
}

TEST_P(FontGlyphs, BoxDrawingReachesTheCellEdges) {
    // Lines must join from cell to cell: the vertical line fills every row, the horizontal line a
    // whole row, the full block every pixel, and the upper half block exactly the top half.
    auto vertical = glyph(0xB3), horizontal = glyph(0xC4), full = glyph(0xDB), upper = glyph(0xDF);
    int height = font().height;
    for (int r = 0; r < height; ++r) {
        EXPECT_NE(vertical[r], 0) << "the vertical line has a gap in row " << r;
        EXPECT_EQ(full[r], 0xFF) << "the full block has a gap in row " << r;
        EXPECT_EQ(upper[r], r < height / 2 ? 0xFF : 0x00) << "the upper half block is wrong in row " << r;
    }
    EXPECT_TRUE(std::count(horizontal.begin(), horizontal.end(), 0xFF) >= 1) << "the horizontal line is not a full row";
}

TEST_P(FontGlyphs, CroatianLettersAreDistinct) {
    const std::string letters = "ČĆĐŠŽčćđšžCDSZcdsz"_cp.str();
    for (std::size_t i = 0; i < letters.size(); ++i)
        for (std::size_t j = i + 1; j < letters.size(); ++j)
            EXPECT_NE(glyph(letters[i]), glyph(letters[j]))
                << cp852::toUtf8(letters[i]) << " and " << cp852::toUtf8(letters[j]) << " share a glyph";
    EXPECT_EQ(static_cast<unsigned char>("č"_cp.view()[0]), 0x9F);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FontGlyphs,
                         ::testing::Values(FontCase{"8x8", font8x8, 8}, FontCase{"8x14", font8x14, 14},
                                           FontCase{"8x16", font8x16, 16}),
                         [](const auto& info) { return std::string("Cell") + info.param.name; });

// ---------------------------------------------------------------- The text cell

// Text mode's cells are nine pixels wide, and the line-drawing characters from code C0 to DF fill
// the ninth column: a double frame of cells joins across it, and ends at its right side.
TEST(TextCell, DoubleFrameJoinsAcrossTheNinthColumnAndEndsAtItsRightSide) {
    Screen screen;
    screen.setMode(0);
    screen.foreground = 15;
    screen.background = 1;
    const char* const frame[] = {"╔═╦═╗", "║ ║ ║", "╠═╬═╣", "╚═╩═╝"};
    for (int r = 0; r < 4; ++r) {
        const std::string line = cp852::fromUtf8(frame[r]);
        for (int c = 0; c < 5; ++c) screen.putCell(r + 1, c + 1, static_cast<uint8_t>(line[c]));
    }
    const Frame f = screen.frame();
    ASSERT_EQ(f.width, 720);
    auto lit = [&](int x, int y) { return f.pixels[static_cast<std::size_t>(y) * f.width + x] == 15; };
    const uint8_t* horizontal = font8x16().glyph(0xCD);
    for (int r : {0, 2, 3})
        for (int y = 0; y < 16; ++y) {
            if (!horizontal[y]) continue;
            for (int c = 0; c < 4; ++c)
                for (int x = 9 * c + 7; x <= 9 * c + 9; ++x)
                    EXPECT_TRUE(lit(x, 16 * r + y)) << frame[r] << ": a gap between cells " << c + 1 << " and "
                                                    << c + 2 << " at x " << x << ", row " << y;
        }
    for (int y = 0; y < 64; ++y) EXPECT_FALSE(lit(9 * 4 + 8, y)) << "the frame runs on past its right side, y " << y;
}

// ---------------------------------------------------------------- Capitals with marks, 8x8

// The rows from the first lit one to the last.
int inkHeight(const std::vector<uint8_t>& rows) {
    int first = -1, last = -1;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        if (rows[r]) {
            if (first < 0) first = r;
            last = r;
        }
    return first < 0 ? 0 : last - first + 1;
}

// The lit pixels of a glyph in pieces: pixels that touch at a side or a corner are one piece.
struct Piece {
    int top = 99, bottom = -1, pixels = 0;
};
std::vector<Piece> piecesOf(const std::vector<uint8_t>& rows) {
    const int height = static_cast<int>(rows.size());
    auto lit = [&](int x, int y) { return y >= 0 && y < height && x >= 0 && x < 8 && (rows[y] & (0x80 >> x)); };
    std::vector<int> pieceOf(8 * height, -1);
    std::vector<Piece> pieces;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 8; ++x) {
            if (!lit(x, y) || pieceOf[y * 8 + x] >= 0) continue;
            Piece piece;
            std::vector<std::pair<int, int>> open = {{x, y}};
            pieceOf[y * 8 + x] = static_cast<int>(pieces.size());
            while (!open.empty()) {
                auto [px, py] = open.back();
                open.pop_back();
                ++piece.pixels;
                piece.top = std::min(piece.top, py);
                piece.bottom = std::max(piece.bottom, py);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (lit(px + dx, py + dy) && pieceOf[(py + dy) * 8 + px + dx] < 0) {
                            pieceOf[(py + dy) * 8 + px + dx] = static_cast<int>(pieces.size());
                            open.push_back({px + dx, py + dy});
                        }
            }
            pieces.push_back(piece);
        }
    return pieces;
}

// Where a capital's mark stands: above the letter, beside it (the L with caron), or as part of
// the letter (a cedilla, an ogonek or a stroke, which join it).
enum class Mark { above, beside, joined };
struct MarkedCapital {
    const char* capital;
    char plain;
    Mark mark;
};
constexpr MarkedCapital kMarkedCapitals[] = {
    {"Č", 'C', Mark::above}, {"Ć", 'C', Mark::above}, {"Đ", 'D', Mark::joined}, {"Š", 'S', Mark::above},
    {"Ž", 'Z', Mark::above}, {"Á", 'A', Mark::above}, {"Â", 'A', Mark::above}, {"Ä", 'A', Mark::above},
    {"Ă", 'A', Mark::above}, {"Ą", 'A', Mark::joined}, {"Ç", 'C', Mark::joined}, {"Ď", 'D', Mark::above},
    {"É", 'E', Mark::above}, {"Ě", 'E', Mark::above}, {"Ë", 'E', Mark::above}, {"Ę", 'E', Mark::joined},
    {"Í", 'I', Mark::above}, {"Î", 'I', Mark::above}, {"Ĺ", 'L', Mark::above}, {"Ľ", 'L', Mark::beside},
    {"Ł", 'L', Mark::joined}, {"Ń", 'N', Mark::above}, {"Ň", 'N', Mark::above}, {"Ó", 'O', Mark::above},
    {"Ô", 'O', Mark::above}, {"Ö", 'O', Mark::above}, {"Ő", 'O', Mark::above}, {"Ŕ", 'R', Mark::above},
    {"Ř", 'R', Mark::above}, {"Ś", 'S', Mark::above}, {"Ş", 'S', Mark::joined}, {"Ť", 'T', Mark::above},
    {"Ţ", 'T', Mark::joined}, {"Ú", 'U', Mark::above}, {"Ü", 'U', Mark::above}, {"Ű", 'U', Mark::above},
    {"Ů", 'U', Mark::above}, {"Ý", 'Y', Mark::above}, {"Ź", 'Z', Mark::above}, {"Ż", 'Z', Mark::above},
};

std::vector<uint8_t> glyph8x8(unsigned char code) {
    const uint8_t* rows = font8x8().glyph(code);
    return {rows, rows + 8};
}

// In the 8x8 cell of modes 1 and 8 there is no room above a capital for its mark. Each capital
// with a mark must still read as a capital: its letter as tall as the room under the mark and a
// blank row allows (no shorter than the plain capital needs), taller than a small letter's body,
// and the mark inside the cell, apart from the letter.
TEST(MarkedCapitals8x8, AreCapitalsWithTheirMarkInsideTheCellApartFromTheLetter) {
    const int smallBody = inkHeight(glyph8x8('x'));
    for (const MarkedCapital& c : kMarkedCapitals) {
        const std::string what = std::string(c.capital) + " in 8x8";
        const unsigned char code = static_cast<unsigned char>(cp852::fromUtf8(c.capital).at(0));
        const std::vector<uint8_t> cell = glyph8x8(code);
        const int plainHeight = inkHeight(glyph8x8(c.plain));
        for (int other = 0; other < 256; ++other)
            if (other != code) {
                EXPECT_NE(glyph8x8(static_cast<unsigned char>(other)), cell) << what << " shares a glyph";
            }
        if (c.mark == Mark::joined) {
            // The cedilla, ogonek or stroke belongs to a letter of the plain capital's height.
            EXPECT_EQ(piecesOf(cell).size(), 1u) << what;
            EXPECT_NE(cell[0], 0) << what << ": the letter starts at the top as the plain capital does";
            EXPECT_GE(inkHeight(cell), plainHeight) << what;
            continue;
        }
        const std::vector<Piece> pieces = piecesOf(cell);
        if (pieces.size() < 2) {
            ADD_FAILURE() << what << ": the mark touches the letter";
            continue;
        }
        // The letter is the largest piece; the others are the mark.
        auto letter = std::max_element(pieces.begin(), pieces.end(),
                                       [](const Piece& a, const Piece& b) { return a.pixels < b.pixels; });
        int markTop = 99, markBottom = -1;
        for (auto p = pieces.begin(); p != pieces.end(); ++p)
            if (p != letter) {
                markTop = std::min(markTop, p->top);
                markBottom = std::max(markBottom, p->bottom);
            }
        const int letterHeight = letter->bottom - letter->top + 1;
        if (c.mark == Mark::above) {
            EXPECT_LT(markBottom, letter->top) << what << ": the mark stands above the letter";
            const int room = 8 - (markBottom - markTop + 1) - 1;
            EXPECT_EQ(letterHeight, std::min(plainHeight, room)) << what << ": the letter as tall as the room allows";
        } else {
            EXPECT_EQ(letterHeight, plainHeight) << what << ": a mark beside leaves the letter its height";
        }
        EXPECT_GT(letterHeight, smallBody) << what << " reads as a small letter";
    }
}

// The font generator run on small made-up fonts in a folder of the test's own.
class FontGenerator : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("font_test_" + std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A font of 256 glyphs, PSF1 or PSF2: glyph i shows cp852 code i's character with row r
    // `pattern(i, r)`; the characters in `leftOut` have no glyph.
    enum class Format { psf1, psf2 };
    template <typename Pattern>
    void writeFont(const std::string& name, int height, Pattern pattern, std::vector<char32_t> leftOut,
                   Format format = Format::psf1) {
        std::ofstream out(dir / (name + ".psf"), std::ios::binary);
        auto word = [&](uint32_t w) { for (int b = 0; b < 4; ++b) out.put(static_cast<char>(w >> (8 * b))); };
        if (format == Format::psf1) {
            out.put(0x36).put(0x04).put(0x02).put(static_cast<char>(height));
        } else {
            for (uint32_t w : {0x864AB572u, 0u, 32u, 1u, 256u, static_cast<uint32_t>(height),
                               static_cast<uint32_t>(height), 8u})
                word(w);
        }
        for (int g = 0; g < 256; ++g)
            for (int r = 0; r < height; ++r) out.put(static_cast<char>(pattern(g, r)));
        for (int g = 0; g < 256; ++g) {
            char32_t u = cp852::kUnicode[g];
            bool shown = std::find(leftOut.begin(), leftOut.end(), u) == leftOut.end();
            if (format == Format::psf1) {
                if (shown) out.put(static_cast<char>(u & 0xFF)).put(static_cast<char>(u >> 8));
                out.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFF));
            } else {
                if (shown) out << cp852::toUtf8(static_cast<unsigned char>(g));
                out.put(static_cast<char>(0xFF));
            }
        }
    }

    // A family's three sizes, FAMILY8, FAMILY14 and FAMILY16, each as writeFont makes it.
    template <typename Pattern>
    void writeFonts(const std::string& family, Pattern pattern, std::vector<char32_t> leftOut = {},
                    Format format = Format::psf1) {
        for (int height : {8, 14, 16}) writeFont(family + std::to_string(height), height, pattern, leftOut, format);
    }

    // The fuller fonts of the same family, whose glyphs the double lines and the solid triangles
    // take: every row of theirs is 0x66, so that each glyph taken from them shows.
    static constexpr int kFullerRow = 0x66;
    void writeFullerFonts(std::vector<char32_t> leftOut = {}) {
        writeFonts("FullCyrSlav-VGA", [](int, int) { return kFullerRow; }, leftOut);
    }

    // Runs the generator; returns its exit status and puts what it said in `messages`.
    int generate(std::string& messages) {
        std::string command = std::string(SUITE_BINARY_DIR) + "/tools/fontgen '" + dir.string() + "' '" +
                              (dir / "fonts.cpp").string() + "' 2>'" + (dir / "messages").string() + "'";
        int status = std::system(command.c_str());
        std::ifstream in(dir / "messages");
        std::stringstream text;
        text << in.rdbuf();
        messages = text.str();
        return status;
    }

    // The rows of one code in one of the generated tables ("8x16").
    std::vector<int> generatedRows(const std::string& cell, int code) {
        std::ifstream in(dir / "fonts.cpp");
        std::string line;
        while (std::getline(in, line) && line.find("k" + cell + "Rows[") == std::string::npos) {}
        for (int c = 0; c <= code; ++c) std::getline(in, line);
        std::vector<int> rows;
        std::size_t at = 0;
        while ((at = line.find("0x", at)) != std::string::npos && line.find("//") > at) {
            rows.push_back(std::stoi(line.substr(at + 2, 2), nullptr, 16));
            at += 4;
        }
        return rows;
    }
};

TEST_F(FontGenerator, MissingFontFileNamesThePackage) {
    std::string messages;
    EXPECT_NE(generate(messages), 0);
    EXPECT_NE(messages.find("console-setup-linux"), std::string::npos) << messages;
    EXPECT_FALSE(std::filesystem::exists(dir / "fonts.cpp"));
}

TEST_F(FontGenerator, CharacterMissingInEverySizeFailsNamingIt) {
    auto lit = [](int, int) { return 0x18; };
    writeFonts("Uni2-VGA", lit, {0x2302});
    writeFullerFonts();
    std::string messages;
    EXPECT_NE(generate(messages), 0);
    EXPECT_NE(messages.find("U+2302"), std::string::npos) << messages;
    EXPECT_NE(messages.find("7F"), std::string::npos) << messages;
}

TEST_F(FontGenerator, GlyphMissingInOneSizeIsScaledFromTheNearestSize) {
    // The 8x14 font's rows count 1..14 and the 8x16 font's are all 0x81, so the source of every
    // borrowed row shows. The smiley (code 01) is only in the 8x14 font, the house (7F) only in 8x16.
    writeFont("Uni2-VGA8", 8, [](int, int) { return 0x18; }, {0x263A, 0x2302});
    writeFont("Uni2-VGA14", 14, [](int, int r) { return r + 1; }, {0x2302});
    writeFont("Uni2-VGA16", 16, [](int, int) { return 0x81; }, {0x263A});
    writeFullerFonts();
    std::string messages;
    ASSERT_EQ(generate(messages), 0) << messages;
    EXPECT_EQ(messages, "") << "a glyph borrowed from another size is no fault to report";

    // 8x8 borrows from 8x14 (nearer than 8x16): eight of its rows, in order, first and last kept.
    auto small = generatedRows("8x8", 0x01);
    ASSERT_EQ(small.size(), 8u);
    EXPECT_TRUE(std::is_sorted(small.begin(), small.end()));
    EXPECT_EQ(std::adjacent_find(small.begin(), small.end()), small.end()) << "8x8 repeats a row of 14";
    EXPECT_GE(small.front(), 1);
    EXPECT_LE(small.back(), 14);

    // 8x16 borrows from 8x14 too: all fourteen rows in order, two of them twice.
    auto tall = generatedRows("8x16", 0x01);
    ASSERT_EQ(tall.size(), 16u);
    EXPECT_TRUE(std::is_sorted(tall.begin(), tall.end()));
    EXPECT_EQ(tall.front(), 1);
    EXPECT_EQ(tall.back(), 14);
    EXPECT_EQ(std::set<int>(tall.begin(), tall.end()).size(), 14u);

    // The house, only in 8x16, reaches 8x14 from there and 8x8 from 8x16 as well.
    EXPECT_EQ(generatedRows("8x14", 0x7F), std::vector<int>(14, 0x81));
    EXPECT_EQ(generatedRows("8x8", 0x7F), std::vector<int>(8, 0x81));
    // Codes every font has are copied unchanged.
    EXPECT_EQ(generatedRows("8x14", 'A'), std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST_F(FontGenerator, Psf2FontsWithUtf8TablesAreRead) {
    writeFonts("Uni2-VGA", [](int g, int r) { return (g + r) & 0xFF ? (g + r) & 0xFF : 1; }, {}, Format::psf2);
    writeFullerFonts();
    std::string messages;
    ASSERT_EQ(generate(messages), 0) << messages;
    EXPECT_EQ(generatedRows("8x8", 0x9F), std::vector<int>({0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}));
    EXPECT_EQ(generatedRows("8x16", 0xFF), std::vector<int>(16, 0)) << "the no-break space must stay blank";
}

TEST_F(FontGenerator, DoubleLinesAndSolidTrianglesComeFromTheFullerFontsAndTheSoftHyphenIsDrawn) {
    // The Uni2 fonts' rows are 0x11, their hyphen's 0xFF.
    writeFonts("Uni2-VGA", [](int g, int) { return g == '-' ? 0xFF : 0x11; });
    writeFullerFonts();
    std::string messages;
    ASSERT_EQ(generate(messages), 0) << messages;
    for (auto [cell, height] : {std::pair{"8x8", 8}, {"8x14", 14}, {"8x16", 16}}) {
        const std::vector<int> fuller(height, kFullerRow), own(height, 0x11), shortDash(height, 0x3C);
        for (int code : {0xB9, 0xBA, 0xBB, 0xBC, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0x1E, 0x1F, 0x10, 0x11})
            EXPECT_EQ(generatedRows(cell, code), fuller) << cell << ", code " << std::hex << code;
        for (int code : {0xB3, 0xC4, 0x18, 0x1A, int{'A'}})
            EXPECT_EQ(generatedRows(cell, code), own) << cell << ", code " << std::hex << code;
        EXPECT_EQ(generatedRows(cell, 0xF0), shortDash) << cell << ": the soft hyphen";
    }
}

TEST_F(FontGenerator, FullerFontWithoutADoubleLineFailsNamingIt) {
    writeFonts("Uni2-VGA", [](int, int) { return 0x18; });
    writeFullerFonts({0x256C});
    std::string messages;
    EXPECT_NE(generate(messages), 0);
    EXPECT_NE(messages.find("FullCyrSlav-VGA8 has no glyph for U+256C"), std::string::npos) << messages;
    EXPECT_FALSE(std::filesystem::exists(dir / "fonts.cpp"));
}

}  // namespace
