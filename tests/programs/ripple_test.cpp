// ripple end to end: frames of the wave text compared pixel for pixel with a model the test builds
// on its own (the credit line's pixels from the screen font, its own cosine), the sweep and its
// restart, clipping at both edges, the key that ends the program, and pages shown only whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/backends/null_backend.h"
#include "platform/screen/font.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "tests/harness/harness.h"

void ripple(Console& con);

namespace {

constexpr int kWidth = 640, kHeight = 350;
constexpr double kFrame = 1.0 / 60;
constexpr int kGreen = 2;

// What the program prints, as its code page 852 bytes, and the size of its captured image.
const std::string kCredit = std::string("Zbirka Suite za ra") + '\x9F' + "unala (c) 2026";
const int kLength = static_cast<int>(kCredit.size());
const int kImageWidth = 8 * kLength;
// Frames of one sweep: the image's left edge from -8L + 8 up to 648, the first step past 640.
const int kSweep = (648 + kImageWidth) / 8;

// The credit line's pixel (x, y) as printed at row 1, column 1 of the 8 x 14 cells of mode 9.
int textPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= kImageWidth || y >= 14) return 0;
    const uint8_t* glyph = font8x14().glyph(static_cast<unsigned char>(kCredit[x / 8]));
    return (glyph[y] >> (7 - x % 8)) & 1 ? kGreen : 0;
}

// The captured image: the screen's pixels from x = 1 and y = 1, column and row 0 left at 0.
int imageCell(int x, int y) { return x >= 1 && y >= 1 ? textPixel(x, y) : 0; }

int frameOffset(int frame) { return -kImageWidth + 8 * ((frame - 1) % kSweep + 1); }

int waveTop(int x) { return static_cast<int>(std::lround(50 * std::cos(x * (M_PI / 180)) + 270)) - 100; }

std::vector<uint8_t> modelFrame(int frame) {
    std::vector<uint8_t> pixels(kWidth * kHeight, 0);
    int offset = frameOffset(frame);
    for (int x = std::max(offset, 0); x <= std::min(offset + kImageWidth, kWidth - 1); ++x)
        for (int y = 1; y <= 16; ++y) pixels[(waveTop(x) + y) * kWidth + x] = static_cast<uint8_t>(imageCell(x - offset, y));
    return pixels;
}

// Where two pictures first differ, for the failure message.
std::string firstDifference(const std::vector<uint8_t>& seen, const std::vector<uint8_t>& model) {
    if (seen.size() != model.size()) return "sizes differ";
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (seen[i] != model[i])
            return "first at x " + std::to_string(i % kWidth) + ", y " + std::to_string(i / kWidth) + ": " +
                   std::to_string(seen[i]) + " where the model has " + std::to_string(model[i]);
    return "none";
}

// A script that snaps each frame in the middle of its time on view, then types a key.
std::string snapFrames(const std::vector<int>& frames) {
    std::string text;
    double at = 0;
    for (int frame : frames) {
        double t = (frame - 0.5) * kFrame;
        text += "sleep " + std::to_string(t - at) + "\nsnap f" + std::to_string(frame) + "\n";
        at = t;
    }
    return text + "type x\n";
}

// The first frame whose image covers screen column x with a column of at least three lit cells.
int frameCovering(int x) {
    for (int frame = 1; frame <= kSweep; ++frame) {
        int column = x - frameOffset(frame);
        if (column < 0 || column > kImageWidth) continue;
        int lit = 0;
        for (int y = 1; y <= 16; ++y) lit += imageCell(column, y) != 0;
        if (lit >= 3) return frame;
    }
    return -1;
}

TEST(Ripple, ModelKnowsTheSweep) {
    EXPECT_EQ(kLength, 33);
    EXPECT_EQ(kSweep, 114);
    EXPECT_EQ(frameOffset(1), -kImageWidth + 8);
    EXPECT_EQ(frameOffset(kSweep), 648);
    EXPECT_EQ(frameOffset(kSweep + 1), frameOffset(1));
}

TEST(Ripple, FramesMatchTheModelPixelForPixel) {
    // The wave's lowest and highest points, the frame right of the screen, and the next sweep.
    const std::vector<int> columns = {0, 90, 180, 270, 360};
    std::set<int> frames = {1, 2, kSweep - 1, kSweep, kSweep + 1, kSweep + 2};
    for (int x : columns) frames.insert(frameCovering(x));
    ASSERT_FALSE(frames.count(-1));
    ProgramRun run(ripple, snapFrames({frames.begin(), frames.end()}));
    ASSERT_EQ(run.how(), RunOutcome::ended) << run.message();
    for (int frame : frames) {
        const ScreenShot& shot = run.snap("f" + std::to_string(frame));
        ASSERT_EQ(shot.width, kWidth);
        ASSERT_EQ(shot.height, kHeight);
        std::vector<uint8_t> model = modelFrame(frame);
        EXPECT_TRUE(shot.pixels == model) << "frame " << frame << " (image at x " << frameOffset(frame)
                                          << "): " << firstDifference(shot.pixels, model);
    }
}

TEST(Ripple, ImageRowsLandOnTheWaveAtItsKnownPoints) {
    // Row y of the image at screen x: 220 + y at x = 0 and 360, 170 + y at 90 and 270, 120 + y at 180.
    struct Point {
        int x, firstRow;
    };
    const Point points[] = {{0, 221}, {90, 171}, {180, 121}, {270, 171}, {360, 221}};
    std::vector<int> frames;
    for (const Point& p : points) frames.push_back(frameCovering(p.x));
    ProgramRun run(ripple, snapFrames(frames));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Point& p = points[i];
        int column = p.x - frameOffset(frames[i]);
        std::string snap = "f" + std::to_string(frames[i]);
        for (int y = 0; y < kHeight; ++y) {
            int image = y - p.firstRow + 1;
            int expected = image >= 1 && image <= 16 ? imageCell(column, image) : 0;
            EXPECT_EQ(run.pixel(snap, p.x, y), expected) << "x " << p.x << ", y " << y << ", image column " << column;
        }
    }
}

TEST(Ripple, FirstFrameShowsOnlyColumnsZeroToEight) {
    ProgramRun run(ripple, "type x\n");
    ASSERT_EQ(run.how(), RunOutcome::ended);
    int lit = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (run.pixel(x, y) != 0) {
                ++lit;
                EXPECT_LE(x, 8) << "a pixel at x " << x << ", y " << y;
            }
    EXPECT_GT(lit, 0) << "the image's last columns reach the screen";
    EXPECT_TRUE(run.result().screen.pixels == modelFrame(1)) << firstDifference(run.result().screen.pixels, modelFrame(1));
}

TEST(Ripple, KeyEndsAfterTheFrameItWasTypedInWithThatFrameOnView) {
    for (int frame : {1, 40, 77}) {
        ProgramRun run(ripple, "sleep " + std::to_string((frame - 0.5) * kFrame) + "\ntype q\n");
        ASSERT_EQ(run.how(), RunOutcome::ended) << "frame " << frame;
        EXPECT_TRUE(run.result().screen.pixels == modelFrame(frame))
            << "frame " << frame << ": " << firstDifference(run.result().screen.pixels, modelFrame(frame));
        EXPECT_NEAR(run.result().seconds, frame * kFrame, 1e-9) << "one display frame of time per frame";
    }
}

TEST(Ripple, WithoutAKeyStopsTenSecondsAfterTheScript) {
    ProgramRun run(ripple, "sleep 1\n");
    EXPECT_EQ(run.how(), RunOutcome::stopped);
    EXPECT_EQ(run.result().exitStatus, 0);
    EXPECT_NEAR(run.result().seconds, 11, 2 * kFrame);
}

// A backend that counts frames as they come on view and checks that the shown page never changes
// between them.
class FrameWatch : public NullBackend {
public:
    explicit FrameWatch(int lastFrame) : lastFrame_(lastFrame) {}
    double now() override { return now_; }
    void waitUntil(double deadline, bool) override { now_ = std::max(now_, deadline); }
    void screenChanged(bool urgent) override {
        const Surface& shown = machine_->screen.shown();
        if (!urgent) {
            if (frames_ > 0 && std::memcmp(shown.pixels.data(), onView_.data(), onView_.size()) != 0)
                ++changesBetweenFrames;
            return;
        }
        ++frames_;
        now_ = frames_ * kFrame;
        onView_ = shown.pixels;
        if (onView_ != modelFrame(frames_)) badFrames.push_back(frames_);
        if (frames_ == lastFrame_) machine_->keys.push("x");
    }
    int frames() const { return frames_; }
    int changesBetweenFrames = 0;
    std::vector<int> badFrames;

private:
    int lastFrame_;
    int frames_ = 0;
    double now_ = 0;
    std::vector<uint8_t> onView_;
};

TEST(Ripple, ThePageOnViewChangesOnlyByWholeFrames) {
    // Enough frames to carry the image onto the screen and a little along it.
    constexpr int kFrames = 40;
    FrameWatch watch(kFrames);
    Console console(watch);
    RunOutcome outcome = runProgram(console, ripple);
    EXPECT_EQ(outcome.how, RunOutcome::ended) << outcome.message;
    EXPECT_EQ(watch.frames(), kFrames);
    EXPECT_EQ(watch.changesBetweenFrames, 0) << "the shown page changed while a frame was drawn";
    EXPECT_TRUE(watch.badFrames.empty()) << "frame " << watch.badFrames.front() << " on view was not whole";
}

}  // namespace
