// The window's enlargement of the frame, on its own: the frames of a page-flipping animation (a
// cleared 640x350 page with twenty moving lines) enlarged to a 1280x960 picture, drawn whole each
// frame, or only where the frame changed since the one before.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/backends/window/picture.h"
#include "platform/screen/surface.h"

namespace {

constexpr int kFrames = 100;  // the animation repeats after this many
constexpr int kWidth = 1280, kHeight = 960;

std::vector<std::vector<uint8_t>> animationFrames() {
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < kFrames; ++f) {
        Surface page(640, 350);
        page.fill(0);
        for (int k = 0; k < 20; ++k) drawLine(page, 0, 10 * k + f, 639, 349 - 10 * k, static_cast<uint8_t>(1 + k % 15));
        frames.push_back(page.pixels);
    }
    return frames;
}

std::array<Rgb, 16> palette() {
    std::array<Rgb, 16> p{};
    for (int k = 0; k < 16; ++k) p[k] = {static_cast<uint8_t>(k * 17), static_cast<uint8_t>(255 - k * 17), static_cast<uint8_t>(k * 5)};
    return p;
}

void wholePicture(benchmark::State& state) {
    const auto frames = animationFrames();
    PictureScaler scaler;
    std::vector<uint32_t> picture(static_cast<std::size_t>(kWidth) * kHeight);
    int f = 0;
    for (auto _ : state) {
        scaler.render({640, 350, frames[f].data(), palette(), 9}, picture.data(), kWidth, kHeight, kWidth);
        f = (f + 1) % kFrames;
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(wholePicture);

// As the window does it: the frame compared with the one on view, then only the changed pieces drawn.
void changedPieces(benchmark::State& state) {
    const auto frames = animationFrames();
    const int pieces = PictureScaler::piecesPerRow(640);
    PictureScaler scaler;
    std::vector<uint32_t> picture(static_cast<std::size_t>(kWidth) * kHeight);
    scaler.render({640, 350, frames[kFrames - 1].data(), palette(), 9}, picture.data(), kWidth, kHeight, kWidth);
    std::vector<uint8_t> marks(static_cast<std::size_t>(350) * pieces);
    int f = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& now = frames[f];
        const std::vector<uint8_t>& before = frames[(f + kFrames - 1) % kFrames];
        for (int r = 0; r < 350; ++r)
            PictureScaler::markChanges(now.data() + r * 640, before.data() + r * 640, 640, marks.data() + r * pieces);
        scaler.render({640, 350, now.data(), palette(), 9}, picture.data(), kWidth, kHeight, kWidth, marks.data());
        f = (f + 1) % kFrames;
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(changedPieces);

}  // namespace
