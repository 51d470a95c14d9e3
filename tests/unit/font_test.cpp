// The screen fonts: every code page 852 code has the right kind of glyph in each cell size, and the
// font generator picks, scales and refuses glyphs as it should.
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

// The row where an arrow's head is widest.
int widestRow(const std::vector<uint8_t>& rows) {
    int best = 0;
    for (int r = 1; r < static_cast<int>(rows.size()); ++r)
        if (litPixels(rows[r]) > litPixels(rows[best])) best = r;
    return best;
}

// The middle of the rows that have any pixel.
double inkCentre(const std::vector<uint8_t>& rows) {
    int first = -1, last = -1;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        if (rows[r]) {
            if (first < 0) first = r;
            last = r;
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
    auto down = glyph(25), up = glyph(24);
    EXPECT_GT(widestRow(down), inkCentre(down)) << "code 25 is not a down arrow";
    EXPECT_LT(widestRow(up), inkCentre(up)) << "code 24 is not an up arrow";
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
    for (auto [name, height] : {std::pair{"Uni2-VGA8", 8}, {"Uni2-VGA14", 14}, {"Uni2-VGA16", 16}})
        writeFont(name, height, lit, {0x2302});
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
    std::string messages;
    ASSERT_EQ(generate(messages), 0) << messages;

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
    for (auto [name, height] : {std::pair{"Uni2-VGA8", 8}, {"Uni2-VGA14", 14}, {"Uni2-VGA16", 16}})
        writeFont(name, height, [](int g, int r) { return (g + r) & 0xFF ? (g + r) & 0xFF : 1; }, {}, Format::psf2);
    std::string messages;
    ASSERT_EQ(generate(messages), 0) << messages;
    EXPECT_EQ(generatedRows("8x8", 0x9F), std::vector<int>({0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}));
    EXPECT_EQ(generatedRows("8x16", 0xFF), std::vector<int>(16, 0)) << "the no-break space must stay blank";
}

}  // namespace
