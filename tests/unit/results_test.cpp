// The results a headless run writes: screen.png and every snap decode to exactly the frame's
// pixels in the palette's colours, in every mode, and are stored compressed; results.json lists
// the run's files, and the next run into the folder removes only what that list names.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

// The pictures are checked by a round trip: a run's or a made-up ScreenShot is encoded by the
// program, decoded here by a separate decoder, and compared pixel by pixel through the shot's
// palette. The list tests run demo, write its results into a temporary folder and look at what is
// on the disk and what results.json names. Files and lists of an "earlier run" must be planted
// before writeResults is called, since the checks after it are about what that call did to them.
void demo(Console&);

namespace {

// Empty `error` means the picture was decoded, and only then does `rgb` hold width * height * 3
// bytes, rows from the top with no padding. After a failure width and height may already be set
// while `rgb` is empty, so callers look at `error` first.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::string error;
};

// Each byte goes through uint8_t because char may be signed, and 0x80 or more would count as
// negative. Bytes 00 00 02 80 give 640. The caller sees to it that four bytes are there.
uint32_t be32(const std::string& s, std::size_t at) {
    return uint32_t{static_cast<uint8_t>(s[at])} << 24 | uint32_t{static_cast<uint8_t>(s[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(s[at + 2])} << 8 | uint32_t{static_cast<uint8_t>(s[at + 3])};
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. With 10, 20
// and 12 the estimate is 18, the distances are 8, 2 and 6, and b is taken. Ties go to a, then b,
// then c; another order would decode some rows wrongly.
int paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A plain PNG decoder for the two forms a screen may take, 8-bit RGB and 1-, 2-, 4- or 8-bit
// palette indexes, giving each pixel's colour: chunks with their checksums, the zlib stream, and
// every row filter (which works on bytes, whatever the pixels' size).
Decoded decodePng(const std::string& png) {
    Decoded d;
    if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return d.error = "no PNG signature", d;
    std::string idat, palette;
    int depth = 8, type = 2;
    // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        uint32_t length = be32(png, at);
        std::string chunkType = png.substr(at + 4, 4);
        if (at + 12 + length > png.size()) return d.error = "chunk past the end", d;
        // The checksum covers the type and the data but not the length, hence the start at + 4 and
        // the 4 bytes more.
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
        if (crc != be32(png, at + 8 + length)) return d.error = chunkType + " checksum", d;
        std::string data = png.substr(at + 8, length);
        if (chunkType == "IHDR") {
            d.width = static_cast<int>(be32(data, 0));
            d.height = static_cast<int>(be32(data, 4));
            depth = data[8], type = data[9];
            bool rgb = depth == 8 && type == 2, indexed = type == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8);
            // Byte 12 is the interlace method; the row loop below reads a single pass from top to
            // bottom, so anything but 0 is refused.
            if (!(rgb || indexed) || data[12] != 0) return d.error = "neither 8-bit RGB nor palette indexes", d;
        } else if (chunkType == "PLTE") {
            palette = data;
        } else if (chunkType == "IDAT") {
            // The chunks' data form one zlib stream that may be cut anywhere, so it can be
            // unpacked only once all are joined.
            idat += data;
        }
        at += 12 + length;
    }
    if (type == 3 && palette.empty()) return d.error = "palette indexes without a palette", d;
    const int bitsPerPixel = type == 2 ? 24 : depth;
    // Pixels smaller than a byte still filter against the byte before: 4 / 8 gives 0, raised to 1.
    // RGB gives 3.
    const std::size_t distance = std::max(1, bitsPerPixel / 8);  // the filters' byte to the left
    // Rows end on a whole byte: 641 pixels of 4 bits are 2564 bits, so 321 bytes with half of the
    // last one unused.
    const std::size_t stride = (static_cast<std::size_t>(d.width) * bitsPerPixel + 7) / 8;
    // One byte more for each row, the filter number in front of it.
    std::vector<uint8_t> raw((stride + 1) * d.height);
    uLongf size = raw.size();
    // A stream longer than the buffer makes uncompress fail, and a shorter one shows in `size`, so
    // only exactly the expected rows pass.
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
        size != raw.size())
        return d.error = "the zlib stream does not hold the rows", d;
    std::vector<uint8_t> rows(stride * d.height, 0);
    for (int y = 0; y < d.height; ++y) {
        const uint8_t* in = &raw[y * (stride + 1)];
        uint8_t* out = &rows[y * stride];
        const uint8_t* up = y ? out - stride : nullptr;
        if (in[0] > 4) return d.error = "unknown row filter", d;
        for (std::size_t x = 0; x < stride; ++x) {
            // The neighbours come from `out` and `up`, the bytes already decoded, not from the
            // filtered input; so rows must go downwards and bytes left to right. Beyond the left
            // edge and above the first row they count as 0.
            int a = x >= distance ? out[x - distance] : 0, b = up ? up[x] : 0, c = x >= distance && up ? up[x - distance] : 0;
            int predicted = in[0] == 0 ? 0 : in[0] == 1 ? a : in[0] == 2 ? b : in[0] == 3 ? (a + b) / 2 : paeth(a, b, c);
            // The sum wraps at 256, as the filters require: 250 + 10 gives 4.
            out[x] = static_cast<uint8_t>(in[1 + x] + predicted);
        }
    }
    if (type == 2) {
        d.rgb = std::move(rows);
        return d;
    }
    d.rgb.assign(static_cast<std::size_t>(d.width) * d.height * 3, 0);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            std::size_t bit = static_cast<std::size_t>(x) * depth;
            // The leftmost pixel sits in the high bits. At depth 4, x = 3 starts at bit 12: byte
            // 1, shift 8 - 4 - 4 = 0, the low half.
            int index = rows[y * stride + bit / 8] >> (8 - depth - bit % 8) & ((1 << depth) - 1);
            // A palette may have fewer colours than the depth allows. With 16 colours (48 bytes)
            // index 15 just fits and 16 does not.
            if (static_cast<std::size_t>(index) * 3 + 3 > palette.size()) return d.error = "index past the palette", d;
            std::memcpy(&d.rgb[(static_cast<std::size_t>(y) * d.width + x) * 3], palette.data() + index * 3, 3);
        }
    return d;
}

// The pixels that the decoded picture shows in other colours than the shot.
long differences(const Decoded& d, const ScreenShot& shot) {
    // -1 cannot be mistaken for "no differences", and returning here keeps the loop from indexing
    // `rgb` by another picture's size.
    if (d.width != shot.width || d.height != shot.height) return -1;
    long bad = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const Rgb& want = shot.palette[shot.pixel(x, y) & 15];
            const uint8_t* got = &d.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            // A pixel counts once, however many of its three channels differ.
            bad += got[0] != want.r || got[1] != want.g || got[2] != want.b;
        }
    return bad;
}

TEST(ScreenPng, EverySnapAndTheScreenDecodeToTheFramesPixels) {
    ProgramRun run(demo, script({"sleep 1", "snap m0", "key space", "sleep 1", "snap m1", "key space", "sleep 1",
                                 "snap m8", "key space", "sleep 3", "snap m9", "key space", "sleep 1"}));
    TempDir dir;
    writeResults(run.result(), dir.path());
    std::vector<std::pair<std::string, const ScreenShot*>> pictures = {{"screen", &run.result().screen}};
    for (const char* snap : {"m0", "m1", "m8", "m9"}) pictures.emplace_back(snap, &run.snap(snap));
    for (const auto& [name, shot] : pictures) {
        std::string png = dir.read(name + ".png");
        Decoded decoded = decodePng(png);
        // Must stop the test here: differences() would index an empty `rgb` after a failed decode.
        ASSERT_EQ(decoded.error, "") << name;
        EXPECT_EQ(differences(decoded, *shot), 0) << name << ": pixels differ from the frame";
        std::size_t raw = static_cast<std::size_t>(shot->width) * shot->height * 3;
        // At 4 bits a pixel, packing alone gives a sixth of the RGB size, 153600 of 921600 bytes
        // at 640x480; staying under a tenth takes real compression.
        EXPECT_LT(png.size(), raw / 10) << name << " is stored compressed";
    }
    EXPECT_EQ(run.result().screen.mode, 12);
    EXPECT_EQ(run.snap("m1").mode, 1) << "the four-colour palette is among the pictures";
}

// The `suite` command's snaps keep only their PNG: the files are the very bytes of snaps that kept
// the screen's pixels.
TEST(ScreenPng, ASnapThatKeepsOnlyItsPictureWritesTheSameFile) {
    HeadlessOptions options;
    options.script = script({"sleep 1", "snap m0", "key space", "sleep 1", "snap m1", "key space", "sleep 1", "snap m8"});
    options.clock = "01-15-2027 08:00:00";
    HeadlessResult kept = runHeadless(demo, options);
    // The same options serve both runs, so script and clock agree and this setting is the only
    // difference.
    options.snapPixels = false;
    HeadlessResult compact = runHeadless(demo, options);
    for (const char* snap : {"m0", "m1", "m8"}) {
        const ScreenShot& shot = compact.snaps.at(snap);
        EXPECT_TRUE(shot.pixels.empty()) << snap << " holds no page of pixels";
        EXPECT_EQ(screenPng(shot), screenPng(kept.snaps.at(snap))) << snap;
        EXPECT_EQ(shot.rows, kept.snaps.at(snap).rows) << snap;
    }
}

// Pictures made to stress the encoder: odd widths (a half byte left over), noise that no match
// covers, runs and repeated rows that matches cover across row ends, and every palette index.
TEST(ScreenPng, EncodesEveryKindOfPictureExactly) {
    // `pixel` gives the palette index, 0 to 15, at x, y; the generator is there for the cases that
    // need noise.
    struct Case {
        const char* what;
        int width, height;
        std::function<int(int, int, std::mt19937&)> pixel;
    };
    // Where one pixel of a row is said to change, the generator is drawn anew for every pixel, so
    // a row has one such pixel on average, sometimes none or several.
    const std::vector<Case> cases = {
        {"one pixel", 1, 1, [](int, int, std::mt19937&) { return 9; }},
        {"odd width, noise", 641, 7, [](int, int, std::mt19937& r) { return static_cast<int>(r() % 16); }},
        {"noise at 320x200", 320, 200, [](int, int, std::mt19937& r) { return static_cast<int>(r() % 16); }},
        {"blank 640x480", 640, 480, [](int, int, std::mt19937&) { return 0; }},
        {"nine columns, rows repeated", 9, 60, [](int x, int y, std::mt19937&) { return (x * 3 + y / 4) % 16; }},
        {"odd width, columns", 3, 300, [](int x, int, std::mt19937&) { return x * 5; }},
        {"bands that change every few rows", 640, 350, [](int x, int y, std::mt19937&) { return (y / 3 + x / 97) % 16; }},
        {"rows repeated with a pixel changed", 640, 480,
         [](int x, int y, std::mt19937& r) { return x == static_cast<int>(r() % 640) ? 15 : (x / 8 + y / 16) % 2 * 7; }},
        {"short runs, some of 1 to 4 bytes", 333, 40, [](int x, int y, std::mt19937&) { return (x / (1 + y % 9)) % 3; }},
    };
    for (const Case& c : cases) {
        // Seeded afresh for each case, so a picture does not depend on the cases before it and a
        // failure repeats.
        std::mt19937 random(7);
        ScreenShot shot;
        shot.width = c.width, shot.height = c.height;
        // All sixteen colours differ, so a wrong index cannot pass as the right colour.
        for (int k = 0; k < 16; ++k) shot.palette[k] = {static_cast<uint8_t>(k * 16), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k * 7)};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) shot.pixels.push_back(static_cast<uint8_t>(c.pixel(x, y, random)));
        Decoded decoded = decodePng(screenPng(shot));
        ASSERT_EQ(decoded.error, "") << c.what;
        EXPECT_EQ(differences(decoded, shot), 0) << c.what;
    }
}

// ---------------------------------------------------------------- The run's list of files

std::vector<std::string> listIn(const TempDir& dir, const std::string& name = "results.json") {
    return listedFiles(dir.read(name)).value_or(std::vector<std::string>{"(no list)"});
}

TEST(ResultsList, NamesEveryFileTheRunWroteAndTheRunItself) {
    ProgramRun run(demo, script({"sleep 1", "snap first", "key space"}));
    TempDir dir;
    // The last argument holds a blank and a quote: it must stay one string in the list, its quote
    // escaped.
    ResultsList list(dir.path(), {"demo", {"suite", "demo", "--headless", "--out", "o p\"q"}});
    writeResults(run.result(), list);
    const std::string json = dir.read("results.json");
    EXPECT_NE(json.find("\"program\": \"demo\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"command\": [\"suite\", \"demo\", \"--headless\", \"--out\", \"o p\\\"q\"]"), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"exitStatus\": 0"), std::string::npos) << json;
    std::vector<std::string> files = listIn(dir);
    // Sorted, so the test does not depend on the order in which the files are listed.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"events.jsonl", "first.png", "first.txt", "printer.txt", "screen.png",
                                               "screen.txt", "sound.wav"}));
    for (const std::string& file : files) EXPECT_TRUE(std::filesystem::exists(dir / file)) << file;
}

// An earlier run's snap goes; a person's file, a folder, and names outside the folder stay, even
// when a list names them; a list that is not one removes nothing.
TEST(ResultsList, TheNextRunRemovesOnlyTheEarlierRunsFilesItDoesNotWrite) {
    TempDir dir;
    std::filesystem::create_directories(dir / "out" / "sub");
    for (const char* file : {"out/old.png", "out/old.txt", "out/mine.txt", "out/screen.txt", "outside.txt"})
        dir.write(file, "x");
    const std::string outside = (dir / "outside.txt").string();
    // Besides the earlier results the list names a folder without "/", and a file outside the
    // folder twice, by a relative and by an absolute path. mine.txt is not named at all.
    dir.write("out/results.json", "{\"files\": [\"old.png\", \"old.txt\", \"screen.txt\", \"sub\", \"../outside.txt\", " +
                                      jsonString(outside) + ", \"results.json\"]}");
    ProgramRun run(demo, "");
    writeResults(run.result(), dir / "out");
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "old.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "old.txt"));
    EXPECT_NE(dir.read("out/screen.txt"), "x") << "this run's screen replaced the earlier one";
    for (const char* kept : {"out/mine.txt", "out/sub", "outside.txt"})
        EXPECT_TRUE(std::filesystem::exists(dir / kept)) << kept << " is no earlier result in the folder";
    // Five, because this run takes no snap: the seven files of the test above without first.png
    // and first.txt.
    EXPECT_EQ(listIn(dir, "out/results.json").size(), 5u) << "the list is this run's alone";

    // Both files named in the cut list exist, so acting on the names before the cut would show as
    // a missing file.
    dir.write("out/stray.png", "x");
    dir.write("out/results.json", "{\"files\": [\"stray.png\", \"mine.txt\"");  // cut short: no list
    writeResults(run.result(), dir / "out");
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "stray.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "mine.txt"));
}

// A folder an earlier list names as one ("copy/") goes with all it holds; a link in its place goes
// and what it leads to stays; a folder named without its "/" or outside the results folder stays.
TEST(ResultsList, AFolderGoesWholeOnlyWhenTheListNamesItAsAFolder) {
    TempDir dir;
    for (const char* folder : {"out/copy/current/sub", "out/sub", "elsewhere", "up"})
        std::filesystem::create_directories(dir / folder);
    for (const char* file : {"out/copy/current/sub/a.txt", "out/sub/b.txt", "elsewhere/c.txt", "up/d.txt"})
        dir.write(file, "x");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "out" / "link");
    // "./" and "../" are the results folder itself and its parent: removing either would take the
    // kept files checked below.
    dir.write("out/results.json", "{\"files\": [\"copy/\", \"link/\", \"sub\", \"../up/\", \"./\", \"../\"]}");
    ProgramRun run(demo, "");
    writeResults(run.result(), dir / "out");
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "copy"));
    // symlink_status looks at the link itself; plain exists would follow it and ask about the
    // target.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "out" / "link")));
    for (const char* kept : {"elsewhere/c.txt", "out/sub/b.txt", "up/d.txt", "out/screen.txt"})
        EXPECT_TRUE(std::filesystem::exists(dir / kept)) << kept;
}

// A result that cannot be written is not listed, and the list says the run's status 5.
TEST(ResultsList, AFileNotWrittenIsNotListedAndTheStatusIsFive) {
    TempDir dir;
    // A folder with something in it holds the name sound.wav, so the file cannot be put there.
    std::filesystem::create_directories(dir / "sound.wav" / "in the way");
    ProgramRun run(demo, "");
    // The error comes only after the rest is done: the checks below find screen.png listed and the
    // list itself written.
    EXPECT_THROW(writeResults(run.result(), dir.path()), ResultsError);
    std::vector<std::string> files = listIn(dir);
    EXPECT_EQ(std::count(files.begin(), files.end(), "sound.wav"), 0);
    EXPECT_EQ(std::count(files.begin(), files.end(), "screen.png"), 1);
    EXPECT_NE(dir.read("results.json").find("\"exitStatus\": 5"), std::string::npos) << dir.read("results.json");
}

TEST(ResultsList, ReadsTheStringsOfItsOwnList) {
    // An empty list is still a list, which is different from the nullopt of a text that is none.
    EXPECT_EQ(listedFiles("{\"files\": []}"), std::vector<std::string>{});
    EXPECT_EQ(listedFiles("{\"files\":[\"a b\\\"c\\u00e9\", \"d\"]}"), (std::vector<std::string>{"a b\"c\u00e9", "d"}));
    // In turn: no text, no "files", a string in place of the array, a comma with nothing after it,
    // and an escape JSON does not have. The good "a" before a mistake is not returned either.
    for (const char* notAList : {"", "{}", "{\"files\": \"a\"}", "{\"files\": [\"a\",]}", "{\"files\": [\"a\\x\"]}"})
        EXPECT_EQ(listedFiles(notAList), std::nullopt) << notAList;
}

}  // namespace
