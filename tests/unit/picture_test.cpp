// The window's enlargement of the frame: a picture kept up to date by drawing only what changed
// must be, pixel for pixel, the picture drawn whole from the last frame.
#include <gtest/gtest.h>

#include <random>

#include "platform/backends/window/picture.h"

namespace {

struct Size {
    int frameWidth, frameHeight, width, height;
};
void PrintTo(const Size& s, std::ostream* out) {
    *out << s.frameWidth << "x" << s.frameHeight << " frame in a " << s.width << "x" << s.height << " picture";
}

// A frame the scaler can read, changed by the test between renders.
struct TestFrame {
    int width, height;
    std::vector<uint8_t> pixels;
    std::array<Rgb, 16> palette{};
    TestFrame(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {
        for (int k = 0; k < 16; ++k)
            palette[k] = {static_cast<uint8_t>(k * 16), static_cast<uint8_t>(255 - k * 9), static_cast<uint8_t>(k * 5)};
    }
    Frame frame() const { return {width, height, pixels.data(), palette, 0}; }
};

// The pieces of `now` that differ from `before`, as the window marks them.
std::vector<uint8_t> changedPieces(const TestFrame& now, const std::vector<uint8_t>& before) {
    const int pieces = PictureScaler::piecesPerRow(now.width);
    std::vector<uint8_t> marks(static_cast<std::size_t>(now.height) * pieces, 0);
    for (int y = 0; y < now.height; ++y)
        for (int x = 0; x < now.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * now.width + x;
            if (now.pixels[at] != before[at]) marks[static_cast<std::size_t>(y) * pieces + x / PictureScaler::kPiece] = 1;
        }
    return marks;
}

// Random changes of the kinds programs make: single points, short runs along a row, small
// boxes, a whole row.
void scribble(TestFrame& f, std::mt19937& random) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int changes = 1 + pick(40);
    for (int k = 0; k < changes; ++k) {
        const auto color = static_cast<uint8_t>(pick(16));
        const int x = pick(f.width), y = pick(f.height);
        switch (pick(4)) {
            case 0: f.pixels[static_cast<std::size_t>(y) * f.width + x] = color; break;
            case 1:
                for (int i = x; i < std::min(f.width, x + 1 + pick(30)); ++i) f.pixels[static_cast<std::size_t>(y) * f.width + i] = color;
                break;
            case 2:
                for (int j = y; j < std::min(f.height, y + 1 + pick(12)); ++j)
                    for (int i = x; i < std::min(f.width, x + 1 + pick(12)); ++i)
                        f.pixels[static_cast<std::size_t>(j) * f.width + i] = color;
                break;
            default:
                std::fill_n(f.pixels.begin() + static_cast<std::ptrdiff_t>(y) * f.width, f.width, color);
                break;
        }
    }
}

// The picture of `f` drawn whole by a scaler of its own.
std::vector<uint32_t> drawnWhole(const TestFrame& f, const Size& size, int pitch) {
    PictureScaler fresh;
    std::vector<uint32_t> whole(static_cast<std::size_t>(pitch) * size.height, 0xDEADBEEF);
    fresh.render(f.frame(), whole.data(), size.width, size.height, pitch);
    return whole;
}

class PictureUpdate : public testing::TestWithParam<Size> {};

TEST_P(PictureUpdate, DrawingOnlyTheChangedPiecesGivesThePictureDrawnWhole) {
    const Size size = GetParam();
    constexpr int kPitchSpare = 7;  // the picture stands in a wider surface, as in a window
    const int pitch = size.width + kPitchSpare;
    std::mt19937 random(1234);
    TestFrame f(size.frameWidth, size.frameHeight);
    scribble(f, random);
    PictureScaler kept;
    std::vector<uint32_t> picture(static_cast<std::size_t>(pitch) * size.height, 0xDEADBEEF);
    kept.render(f.frame(), picture.data(), size.width, size.height, pitch);
    for (int step = 0; step < 60; ++step) {
        const std::vector<uint8_t> before = f.pixels;
        const std::vector<uint32_t> pictureBefore = picture;
        scribble(f, random);
        if (step == 30) f.palette[3] = {1, 2, 3};  // another palette is a whole new picture
        const std::vector<uint8_t> marks = changedPieces(f, before);
        kept.render(f.frame(), picture.data(), size.width, size.height, pitch, marks.data());

        const std::vector<uint32_t> whole = drawnWhole(f, size, pitch);
        for (int y = 0; y < size.height; ++y) {
            const PictureScaler::Span drawn = kept.drawn()[y];
            for (int x = 0; x < pitch; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * pitch + x;
                ASSERT_EQ(picture[at], whole[at]) << "step " << step << ", picture pixel (" << x << ", " << y << ")";
                // What changed on the picture lies inside the columns reported as drawn.
                if (picture[at] != pictureBefore[at]) {
                    ASSERT_TRUE(x >= drawn.from && x < drawn.to) << "step " << step << ", pixel (" << x << ", " << y << ") changed outside the drawn span";
                }
            }
        }
    }
    // Whole rows drawn again from the kept picture, as under a cursor that moved away.
    std::vector<uint32_t> rows(picture.size(), 0xDEADBEEF);
    kept.renderRows(f.frame(), rows.data(), size.width, size.height, pitch, size.height / 3, size.height / 3 + 9);
    for (int y = size.height / 3; y < size.height / 3 + 9; ++y)
        for (int x = 0; x < size.width; ++x)
            ASSERT_EQ(rows[static_cast<std::size_t>(y) * pitch + x], picture[static_cast<std::size_t>(y) * pitch + x])
                << "row " << y << ", column " << x;
}

// The first picture of a fresh surface is drawn by several threads: the same pixels as drawn by
// one, every row reported drawn, and a picture the next changes are drawn onto as before.
TEST_P(PictureUpdate, APictureSharedAmongThreadsIsThePictureDrawnByOne) {
    const Size size = GetParam();
    const int pitch = size.width + 5;
    std::mt19937 random(77);
    TestFrame f(size.frameWidth, size.frameHeight);
    scribble(f, random);
    const std::vector<uint32_t> expected = drawnWhole(f, size, pitch);
    for (int workers : {1, 3, 4}) {
        PictureScaler shared;
        std::vector<uint32_t> picture(expected.size(), 0xDEADBEEF);
        shared.renderWhole(f.frame(), picture.data(), size.width, size.height, pitch, workers);
        ASSERT_EQ(picture, expected) << workers << " threads";
        for (int y = 0; y < size.height; ++y) {
            ASSERT_EQ(shared.drawn()[y].from, 0) << "row " << y;
            ASSERT_EQ(shared.drawn()[y].to, size.width) << "row " << y;
        }
        const std::vector<uint8_t> before = f.pixels;
        TestFrame next = f;
        scribble(next, random);
        const std::vector<uint8_t> marks = changedPieces(next, before);
        shared.render(next.frame(), picture.data(), size.width, size.height, pitch, marks.data());
        ASSERT_EQ(picture, drawnWhole(next, size, pitch)) << workers << " threads, then a change";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureUpdate,
                         testing::Values(Size{640, 350, 1280, 960},   // twice across, blended down
                                         Size{320, 200, 1280, 960},   // four times across
                                         Size{640, 480, 1000, 750},   // blended both ways
                                         Size{640, 480, 500, 375},    // smaller than the frame
                                         Size{100, 60, 413, 310}));   // a frame width not a whole number of pieces

TEST(PictureUpdate, EachPieceThatDiffersIsMarked) {
    std::mt19937 random(99);
    for (int width : {640, 320, 100}) {
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<uint8_t> shown(static_cast<std::size_t>(width));
            for (auto& p : shown) p = static_cast<uint8_t>(random() % 16);
            std::vector<uint8_t> now = shown;
            for (int k = static_cast<int>(random() % 6); k > 0; --k) now[random() % now.size()] ^= 1 + random() % 15;
            std::vector<uint8_t> want(static_cast<std::size_t>(PictureScaler::piecesPerRow(width)), 0);
            for (int x = 0; x < width; ++x)
                if (now[x] != shown[x]) want[x / PictureScaler::kPiece] = 1;
            std::vector<uint8_t> marks(want.size(), 7);
            PictureScaler::markChanges(now.data(), shown.data(), width, marks.data());
            ASSERT_EQ(marks, want) << "width " << width << ", trial " << trial;
        }
    }
}

TEST(PictureUpdate, NothingChangedDrawsNothing) {
    TestFrame f(640, 480);
    std::mt19937 random(7);
    scribble(f, random);
    PictureScaler scaler;
    std::vector<uint32_t> picture(static_cast<std::size_t>(1280) * 960);
    scaler.render(f.frame(), picture.data(), 1280, 960, 1280);
    const std::vector<uint8_t> none(static_cast<std::size_t>(480) * PictureScaler::piecesPerRow(640), 0);
    scaler.render(f.frame(), picture.data(), 1280, 960, 1280, none.data());
    for (int y = 0; y < 960; ++y) ASSERT_EQ(scaler.drawn()[y].from, scaler.drawn()[y].to) << "row " << y;
}

}  // namespace
