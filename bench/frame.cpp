// One frame of the wave text animation's size: clear the hidden mode-9 page, set 3088 single pixels
// as one-pixel filled boxes, then copy the page onto the shown one. And the animation itself on the
// headless machine: ten virtual seconds of its frames, one a display refresh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <chrono>

#include "platform/backends/headless/headless.h"
#include "platform/backends/null_backend.h"
#include "platform/console.h"

void ripple(Console& con);

namespace {

struct WavePixel {
    int x, y, color;
};

// The pixels of one frame: 16 rows of a 24-character text image (193 columns) lifted by the cosine
// wave, its glyph pixels in colour 2 on colour 0.
std::vector<WavePixel> framePixels(int waveOffset) {
    constexpr int kColumns = 8 * 24;
    const double pi = std::atan(1.0) * 4;
    std::vector<WavePixel> pixels;
    for (int y = 1; y <= 16; ++y)
        for (int x = waveOffset; x <= waveOffset + kColumns; ++x) {
            int h = static_cast<int>(std::lround(std::cos(x * pi / 180) * 50 + 270));
            int color = (x * 7 + y * 3) % 5 == 0 ? 2 : 0;
            pixels.push_back({x, h + y - 100, color});
        }
    return pixels;
}

void waveFrame(benchmark::State& state) {
    NullBackend backend;
    Console con(backend);
    con.setMode(9);
    const auto pixels = framePixels(200);
    for (auto _ : state) {
        con.setPages(1, 0);
        con.clear();
        for (const auto& p : pixels) con.fillBox(p.x, p.y, p.x, p.y, p.color);
        con.setPages(0, 0);
        con.copyPage(1, 0);
        benchmark::DoNotOptimize(con.pointColor(pixels[100].x, pixels[100].y));
    }
    state.counters["pixels"] = static_cast<double>(pixels.size());
}
BENCHMARK(waveFrame);

// The counter frame_us is the wall time of one of ripple's frames, its setup shared among them.
void rippleFrames(benchmark::State& state) {
    constexpr double kSeconds = 10;
    constexpr double kFramesPerSecond = 60;
    HeadlessOptions options;
    options.script = "sleep " + std::to_string(kSeconds) + "\ntype x\n";
    double wall = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        HeadlessResult result = runHeadless(ripple, options);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result.exitStatus != 0) state.SkipWithError(result.outcome.message.c_str());
        benchmark::DoNotOptimize(result.screen.pixels.data());
    }
    state.counters["frame_us"] = 1e6 * wall / (static_cast<double>(state.iterations()) * kSeconds * kFramesPerSecond);
}
BENCHMARK(rippleFrames)->Unit(benchmark::kMillisecond);

}  // namespace
