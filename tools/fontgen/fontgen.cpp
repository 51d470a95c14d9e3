// fontgen: builds the screen fonts' C++ tables from Debian's console-setup fonts (Uni2-VGA8,
// Uni2-VGA14, Uni2-VGA16), picking for each code page 852 code the glyph of its Unicode character.
//
//   fontgen <fontdir> <output.cpp>
//
// A glyph that one size lacks is taken from the nearest other size, its rows scaled to the cell;
// the characters that the Uni2 fonts draw with a neighbour's glyph (the double-line box
// characters, the solid triangles) come from the fuller FullCyrSlav-VGA fonts of the same
// family, the soft hyphen is drawn as a short dash, and the capitals with marks of the 8x8 cell
// are composed from their plain capitals.
#include "platform/text/cp852.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A console font read from a PSF file: glyph rows (one byte each, leftmost pixel in the high bit)
// and the glyph that shows each Unicode character.
struct PsfFont {
    int height = 0;
    std::vector<std::vector<uint8_t>> glyphs;
    std::map<char32_t, int> glyphOf;

    // The glyph of a visible character; the fonts have a few blank glyphs in place of missing
    // ones (Uni2-VGA14 has a blank pilcrow), and those count as missing.
    std::optional<std::vector<uint8_t>> find(char32_t u) const {
        auto it = glyphOf.find(u);
        if (it == glyphOf.end()) return std::nullopt;
        const auto& rows = glyphs[it->second];
        if (std::all_of(rows.begin(), rows.end(), [](uint8_t r) { return r == 0; })) return std::nullopt;
        return rows;
    }
};

// The PC's pointers of codes 16 and 17 are the black triangles, which are the same picture; a
// font that has no glyph under a character's own name uses its look-alike.
struct LookAlike {
    char32_t character, lookAlike;
};
constexpr LookAlike kLookAlikes[] = {
    {0x25BA, 0x25B6},  // ► black right-pointing pointer: ▶ black right-pointing triangle
    {0x25C4, 0x25C0},  // ◄ black left-pointing pointer: ◀ black left-pointing triangle
};

// The glyph of a character in one font, under its own name or its look-alike's.
std::optional<std::vector<uint8_t>> findGlyph(const PsfFont& font, char32_t u) {
    if (auto glyph = font.find(u)) return glyph;
    for (const auto& pair : kLookAlikes)
        if (pair.character == u) return font.find(pair.lookAlike);
    return std::nullopt;
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "fontgen: %s\n", message.c_str());
    std::exit(1);
}

std::string hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

// The whole (gzip-compressed or plain) file, or nothing when it cannot be opened.
std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
    bool broken = n < 0;
    gzclose(file);
    if (broken) fail(path + ": cannot be decompressed");
    return data;
}

// Reads the glyph bitmaps shared by both PSF versions; each row of a glyph is `rowBytes` wide and
// only its first byte (the leftmost eight pixels) is kept.
void readGlyphs(PsfFont& font, const std::vector<uint8_t>& data, std::size_t offset, int count,
                int rowBytes, const std::string& path) {
    std::size_t glyphBytes = static_cast<std::size_t>(rowBytes) * font.height;
    if (offset + glyphBytes * count > data.size()) fail(path + ": the file is shorter than its glyphs");
    for (int g = 0; g < count; ++g) {
        std::vector<uint8_t> rows(font.height);
        for (int r = 0; r < font.height; ++r) rows[r] = data[offset + g * glyphBytes + r * rowBytes];
        font.glyphs.push_back(std::move(rows));
    }
}

// The first glyph that names a character wins, as the console itself does.
void addMapping(PsfFont& font, char32_t u, int glyph) { font.glyphOf.emplace(u, glyph); }

// PSF1: a 4-byte header, 256 or 512 glyphs 8 pixels wide, then for each glyph a list of UCS-2
// values; 0xFFFE starts the combining sequences (not used here) and 0xFFFF ends the glyph's list.
PsfFont readPsf1(const std::vector<uint8_t>& data, const std::string& path) {
    PsfFont font;
    int mode = data[2];
    font.height = data[3];
    int count = (mode & 0x01) ? 512 : 256;
    if (font.height <= 0) fail(path + ": glyph height 0");
    readGlyphs(font, data, 4, count, 1, path);
    if (!(mode & 0x02 || mode & 0x04)) fail(path + ": the font has no Unicode table");
    std::size_t p = 4 + static_cast<std::size_t>(count) * font.height;
    for (int g = 0; g < count; ++g) {
        bool inSequence = false;
        for (;;) {
            if (p + 2 > data.size()) fail(path + ": the Unicode table ends early");
            unsigned value = data[p] | (data[p + 1] << 8);
            p += 2;
            if (value == 0xFFFF) break;
            if (value == 0xFFFE) inSequence = true;
            else if (!inSequence) addMapping(font, value, g);
        }
    }
    return font;
}

uint32_t little32(const std::vector<uint8_t>& data, std::size_t at) {
    return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (static_cast<uint32_t>(data[at + 3]) << 24);
}

// PSF2: a 32-byte header of little-endian words, the glyphs, then for each glyph a list of UTF-8
// characters; 0xFE starts the combining sequences and 0xFF ends the glyph's list.
PsfFont readPsf2(const std::vector<uint8_t>& data, const std::string& path) {
    if (data.size() < 32) fail(path + ": the header is cut short");
    uint32_t headerSize = little32(data, 8), flags = little32(data, 12), count = little32(data, 16);
    uint32_t glyphBytes = little32(data, 20), height = little32(data, 24), width = little32(data, 28);
    if (width == 0 || width > 8) fail(path + ": glyphs are " + std::to_string(width) + " pixels wide, not 8");
    if (height == 0 || height > 64 || glyphBytes != height || count > 65536)
        fail(path + ": unexpected glyph layout");
    PsfFont font;
    font.height = static_cast<int>(height);
    readGlyphs(font, data, headerSize, static_cast<int>(count), 1, path);
    if (!(flags & 0x01)) fail(path + ": the font has no Unicode table");
    std::size_t p = headerSize + static_cast<std::size_t>(count) * glyphBytes;
    for (uint32_t g = 0; g < count; ++g) {
        bool inSequence = false;
        for (;;) {
            if (p >= data.size()) fail(path + ": the Unicode table ends early");
            uint8_t b = data[p];
            if (b == 0xFF) { ++p; break; }
            if (b == 0xFE) { ++p; inSequence = true; continue; }
            std::string_view rest(reinterpret_cast<const char*>(data.data()) + p, data.size() - p);
            std::size_t used = 0;
            char32_t u = cp852::decodeUtf8(rest, used);
            p += used;
            if (!inSequence && u != 0xFFFD) addMapping(font, u, static_cast<int>(g));
        }
    }
    return font;
}

PsfFont readFont(const std::string& dir, const std::string& name) {
    std::string path = dir + "/" + name + ".psf.gz";
    auto data = readFile(path);
    if (!data) {
        path = dir + "/" + name + ".psf";
        data = readFile(path);
    }
    if (!data)
        fail("cannot open " + dir + "/" + name + ".psf.gz: install the Debian package console-setup-linux "
             "(apt-get install console-setup-linux) or point SUITE_FONT_DIR at its fonts");
    if (data->size() >= 4 && (*data)[0] == 0x36 && (*data)[1] == 0x04) return readPsf1(*data, path);
    if (data->size() >= 4 && little32(*data, 0) == 0x864AB572) return readPsf2(*data, path);
    fail(path + ": not a PSF font");
}

// Nearest-neighbour row mapping: each row of the cell takes the source row at its centre.
std::vector<uint8_t> scaleRows(const std::vector<uint8_t>& source, int height) {
    int from = static_cast<int>(source.size());
    std::vector<uint8_t> rows(height);
    for (int r = 0; r < height; ++r) rows[r] = source[(2 * r + 1) * from / (2 * height)];
    return rows;
}

// ---------------------------------------------------------------- Capitals with marks, 8x8
// An 8x8 cell has no room above a capital for a mark: the console font draws these capitals at
// the small letters' height under their mark, or lets the mark run into the letter. Here each is
// its plain capital one row shorter, under a mark of one row and a blank row, so that it reads as
// a capital at scale 1. The L with caron carries its mark beside the letter and keeps its height.
// The capitals with a cedilla, an ogonek or a stroke keep the console font's glyphs, whose marks
// belong to the letter.
enum class Placement { above, beside };
struct MarkedCapital {
    char32_t character;
    char base;
    Placement placement;
    std::array<const char*, 2> mark;  // rows 0 and 1 of the cell, '#' lit; a mark above has one row
};
constexpr MarkedCapital kMarkedCapitals[] = {
    {U'\u00C1', 'A', Placement::above, {"....##..", ""}},  // Á
    {U'\u00C2', 'A', Placement::above, {"..###...", ""}},  // Â
    {U'\u00C4', 'A', Placement::above, {"##...##.", ""}},  // Ä
    {U'\u0102', 'A', Placement::above, {".#...#..", ""}},  // Ă
    {U'\u0106', 'C', Placement::above, {"....##..", ""}},  // Ć
    {U'\u010C', 'C', Placement::above, {".##.##..", ""}},  // Č
    {U'\u010E', 'D', Placement::above, {".##.##..", ""}},  // Ď
    {U'\u00C9', 'E', Placement::above, {"....##..", ""}},  // É
    {U'\u011A', 'E', Placement::above, {".##.##..", ""}},  // Ě
    {U'\u00CB', 'E', Placement::above, {"##...##.", ""}},  // Ë
    {U'\u00CD', 'I', Placement::above, {"....##..", ""}},  // Í
    {U'\u00CE', 'I', Placement::above, {"..####..", ""}},  // Î
    {U'\u0139', 'L', Placement::above, {"...##...", ""}},  // Ĺ
    {U'\u013D', 'L', Placement::beside, {".....##.", ".....#.."}},  // Ľ
    {U'\u0143', 'N', Placement::above, {"....##..", ""}},  // Ń
    {U'\u0147', 'N', Placement::above, {".##.##..", ""}},  // Ň
    {U'\u00D3', 'O', Placement::above, {"....##..", ""}},  // Ó
    {U'\u00D4', 'O', Placement::above, {"..###...", ""}},  // Ô
    {U'\u00D6', 'O', Placement::above, {"##...##.", ""}},  // Ö
    {U'\u0150', 'O', Placement::above, {"..##.##.", ""}},  // Ő
    {U'\u0154', 'R', Placement::above, {"....##..", ""}},  // Ŕ
    {U'\u0158', 'R', Placement::above, {".##.##..", ""}},  // Ř
    {U'\u015A', 'S', Placement::above, {"....##..", ""}},  // Ś
    {U'\u0160', 'S', Placement::above, {".##.##..", ""}},  // Š
    {U'\u0164', 'T', Placement::above, {".##.##..", ""}},  // Ť
    {U'\u00DA', 'U', Placement::above, {"....##..", ""}},  // Ú
    {U'\u00DC', 'U', Placement::above, {"##...##.", ""}},  // Ü
    {U'\u0170', 'U', Placement::above, {"..##.##.", ""}},  // Ű
    {U'\u016E', 'U', Placement::above, {"..###...", ""}},  // Ů
    {U'\u00DD', 'Y', Placement::above, {"....##..", ""}},  // Ý
    {U'\u0179', 'Z', Placement::above, {"....##..", ""}},  // Ź
    {U'\u017D', 'Z', Placement::above, {".##.##..", ""}},  // Ž
    {U'\u017B', 'Z', Placement::above, {"...##...", ""}},  // Ż
};

uint8_t rowBits(const char* pattern) {
    uint8_t bits = 0;
    for (int x = 0; x < 8 && pattern[x]; ++x)
        if (pattern[x] == '#') bits |= static_cast<uint8_t>(0x80 >> x);
    return bits;
}

// One row out of a letter: of the two neighbouring rows that differ least, the one with fewer
// pixels goes, nearest the letter's middle when several pairs tie; so a straight stretch of a
// stroke loses a row, and the bars and the ends stay.
void dropOneRow(std::vector<uint8_t>& rows) {
    const int count = static_cast<int>(rows.size());
    int best = -1, bestDifference = 99, bestDistance = 99;
    for (int r = 1; r < count; ++r) {
        const int difference = __builtin_popcount(rows[r - 1] ^ rows[r]);
        const int drop = __builtin_popcount(rows[r]) <= __builtin_popcount(rows[r - 1]) ? r : r - 1;
        const int distance = std::abs(2 * drop - (count - 1));
        if (difference < bestDifference || (difference == bestDifference && distance < bestDistance)) {
            best = drop;
            bestDifference = difference;
            bestDistance = distance;
        }
    }
    if (best >= 0) rows.erase(rows.begin() + best);
}

// The 8x8 glyph of a capital with a mark, from the glyph of its plain capital.
std::vector<uint8_t> markedCapital(const MarkedCapital& capital, const uint8_t* plain) {
    constexpr int kHeight = 8;
    std::vector<uint8_t> cell(kHeight, 0);
    if (capital.placement == Placement::beside) {
        cell.assign(plain, plain + kHeight);
    } else {
        // The letter's own rows, made to fit under the mark and the blank row below it.
        int first = 0, last = kHeight - 1;
        while (first <= last && plain[first] == 0) ++first;
        while (last >= first && plain[last] == 0) --last;
        std::vector<uint8_t> body(plain + first, plain + last + 1);
        constexpr int kBodyTop = 2;
        while (static_cast<int>(body.size()) > kHeight - kBodyTop) dropOneRow(body);
        std::copy(body.begin(), body.end(), cell.begin() + kBodyTop);
    }
    for (int r = 0; r < 2; ++r) cell[r] |= rowBits(capital.mark[r]);
    return cell;
}

// ---------------------------------------------------------------- Characters of their own
// The Uni2 fonts give these characters the glyph of another one (the double lines their single
// neighbours', the solid triangles the arrows'), so that they could not be told apart on the
// screen or in the text read back from it. The FullCyrSlav-VGA fonts of the same package and
// look draw each as its own; they lack the Latin-2 letters, so they serve only these.
constexpr char32_t kFromFullerFonts[] = {
    0x2563, 0x2551, 0x2557, 0x255D,                          // ╣ ║ ╗ ╝
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C,  // ╚ ╔ ╩ ╦ ╠ ═ ╬
    0x25B2, 0x25BC, 0x25BA, 0x25C4,                          // ▲ ▼ ► ◄
};
static_assert(std::ranges::all_of(kFromFullerFonts, [](char32_t u) { return cp852::fromUnicode(u) >= 0; }));
constexpr const char* kFullerFontOf[] = {"FullCyrSlav-VGA8", "FullCyrSlav-VGA14", "FullCyrSlav-VGA16"};

// The soft hyphen shows as a short dash, which the Uni2 fonts draw as the hyphen itself: here it is
// the hyphen cut to the four pixels in the middle of the cell.
constexpr char32_t kSoftHyphen = 0x00AD;
constexpr uint8_t kShortDashPixels = 0x3C;
static_assert(cp852::fromUnicode(kSoftHyphen) >= 0);

struct Cell {
    const char* name;      // the C++ name of the function that returns it
    const PsfFont* font;
    const PsfFont* fuller;  // for the characters of kFromFullerFonts
    std::vector<uint8_t> rows;  // 256 * height

    uint8_t* glyph(int code) { return rows.data() + static_cast<std::ptrdiff_t>(code) * font->height; }
};

// Codes that show nothing: the null, the space and the no-break space.
bool isBlank(int code) { return code == 0 || code == 0x20 || code == 0xFF; }

void writeTable(std::ostream& out, const Cell& cell) {
    int height = cell.font->height;
    out << "const uint8_t k" << cell.name << "Rows[256 * " << height << "] = {\n";
    for (int code = 0; code < 256; ++code) {
        out << "    ";
        for (int r = 0; r < height; ++r) out << "0x" << hex(cell.rows[code * height + r], 2) << ",";
        out << "  // " << hex(code, 2) << " U+" << hex(static_cast<unsigned>(cp852::kUnicode[code]), 4) << "\n";
    }
    out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen <fontdir> <output.cpp>\n");
        return 2;
    }
    std::string dir = argv[1];
    PsfFont vga8 = readFont(dir, "Uni2-VGA8"), vga14 = readFont(dir, "Uni2-VGA14"),
            vga16 = readFont(dir, "Uni2-VGA16");
    std::array<PsfFont, 3> fuller;
    for (int c = 0; c < 3; ++c) fuller[c] = readFont(dir, kFullerFontOf[c]);
    std::array<Cell, 3> cells = {Cell{"8x8", &vga8, &fuller[0], {}}, Cell{"8x14", &vga14, &fuller[1], {}},
                                 Cell{"8x16", &vga16, &fuller[2], {}}};
    // The other sizes in order of nearness to each cell's height.
    const std::array<std::array<int, 2>, 3> nearest = {{{1, 2}, {2, 0}, {1, 0}}};

    for (const auto& cell : cells)
        for (const PsfFont* font : {cell.font, cell.fuller})
            if (font->height != std::stoi(std::string(cell.name).substr(2)))
                fail(std::string("the ") + cell.name + " font has " + std::to_string(font->height) + "-row glyphs");

    std::vector<std::string> missing;
    for (int code = 0; code < 256; ++code) {
        char32_t u = cp852::kUnicode[code];
        for (int c = 0; c < 3; ++c) {
            int height = cells[c].font->height;
            std::vector<uint8_t> rows(height, 0);
            if (!isBlank(code)) {
                if (auto own = findGlyph(*cells[c].font, u)) {
                    rows = *own;
                } else {
                    bool found = false;
                    for (int other : nearest[c]) {
                        if (auto glyph = findGlyph(*cells[other].font, u)) {
                            rows = scaleRows(*glyph, height);
                            found = true;
                            break;
                        }
                    }
                    if (!found) {
                        missing.push_back("code " + hex(code, 2) + " (U+" + hex(static_cast<unsigned>(u), 4) + ")");
                        break;
                    }
                }
            }
            cells[c].rows.insert(cells[c].rows.end(), rows.begin(), rows.end());
        }
    }
    if (!missing.empty()) {
        std::string list;
        for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
        fail("no font in " + dir + " has a glyph for " + list);
    }

    for (int c = 0; c < 3; ++c) {
        Cell& cell = cells[c];
        for (char32_t u : kFromFullerFonts) {
            const int code = cp852::fromUnicode(u);
            auto glyph = findGlyph(*cell.fuller, u);
            if (!glyph) fail(std::string(kFullerFontOf[c]) + " has no glyph for U+" + hex(static_cast<unsigned>(u), 4));
            std::copy(glyph->begin(), glyph->end(), cell.glyph(code));
        }
        const uint8_t* hyphen = cell.glyph('-');
        uint8_t* dash = cell.glyph(cp852::fromUnicode(kSoftHyphen));
        for (int r = 0; r < cell.font->height; ++r) dash[r] = hyphen[r] & kShortDashPixels;
    }

    for (const MarkedCapital& capital : kMarkedCapitals) {
        const int code = cp852::fromUnicode(capital.character);
        if (code < 0) fail("U+" + hex(static_cast<unsigned>(capital.character), 4) + " is not in code page 852");
        const uint8_t* plain = cells[0].glyph(capital.base);
        const std::vector<uint8_t> glyph = markedCapital(capital, plain);
        std::copy(glyph.begin(), glyph.end(), cells[0].glyph(code));
    }

    std::ostringstream out;
    out << "// Generated by fontgen from " << dir << "; do not edit.\n"
        << "#include \"platform/screen/font.h\"\n\n"
        << "namespace {\n\n"
        << "// Glyph data from Debian's console-setup fonts Uni2-VGA8, Uni2-VGA14 and Uni2-VGA16, and for\n"
        << "// the double-line box characters and the solid triangles FullCyrSlav-VGA8, FullCyrSlav-VGA14\n"
        << "// and FullCyrSlav-VGA16 (package console-setup-linux, whose console fonts are in the public\n"
        << "// domain), reordered into code page 852, the soft hyphen drawn from the hyphen: one line per\n"
        << "// code, one byte per row, the leftmost pixel in the high bit.\n";
    for (const auto& cell : cells) writeTable(out, cell);
    out << "}  // namespace\n\n";
    for (const auto& cell : cells)
        out << "const Font& font" << cell.name << "() {\n"
            << "    static const Font font{" << cell.font->height << ", k" << cell.name << "Rows};\n"
            << "    return font;\n}\n\n";

    std::string output = argv[2];
    std::ofstream file(output, std::ios::binary);
    file << out.str();
    file.close();
    if (!file) fail("cannot write " + output);
    return 0;
}
