// What a run's video should show, for the tests that decode one: a screen as the window enlarges
// it to the video's picture, in the video's own colours, and how far a decoded picture is from it.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/backends/window/picture.h"
#include "platform/video/video.h"

// A snap as the window enlarges it to the video's picture (ARGB).
inline std::vector<uint32_t> enlarged(const ScreenShot& shot) {
    Frame frame;
    frame.width = shot.width;
    frame.height = shot.height;
    frame.pixels = shot.pixels.data();
    frame.palette = shot.palette;
    frame.mode = shot.mode;
    std::vector<uint32_t> argb(static_cast<std::size_t>(kVideoWidth) * kVideoHeight);
    PictureScaler().render(frame, argb.data(), kVideoWidth, kVideoHeight, kVideoWidth);
    return argb;
}

// The picture as 8-bit red, green and blue, as an animated PNG holds it.
inline std::string rgb(const std::vector<uint32_t>& argb) {
    std::string out;
    out.reserve(argb.size() * 3);
    for (uint32_t p : argb) out += {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    return out;
}

// The picture in a video's colours as the video means them (planar 4:2:0): BT.709 in the studio
// range, one colour sample for each two by two pixels, their mean.
inline std::string yuv(const std::vector<uint32_t>& argb) {
    const int w = kVideoWidth, h = kVideoHeight;
    std::string y(static_cast<std::size_t>(w) * h, 0), u(y.size() / 4, 0), v(y.size() / 4, 0);
    auto channel = [&](int x, int row, int shift) { return (argb[static_cast<std::size_t>(row) * w + x] >> shift) & 255; };
    auto luma = [](double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            y[static_cast<std::size_t>(row) * w + x] =
                static_cast<char>(std::lround(16 + 219 * luma(channel(x, row, 16), channel(x, row, 8), channel(x, row, 0)) / 255));
    for (int row = 0; row < h / 2; ++row)
        for (int x = 0; x < w / 2; ++x) {
            double r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                r += channel(2 * x + k % 2, 2 * row + k / 2, 16) / 4.0;
                g += channel(2 * x + k % 2, 2 * row + k / 2, 8) / 4.0;
                b += channel(2 * x + k % 2, 2 * row + k / 2, 0) / 4.0;
            }
            double l = luma(r, g, b);
            u[static_cast<std::size_t>(row) * w / 2 + x] = static_cast<char>(std::lround(128 + 224 * (b - l) / 1.8556 / 255));
            v[static_cast<std::size_t>(row) * w / 2 + x] = static_cast<char>(std::lround(128 + 224 * (r - l) / 1.5748 / 255));
        }
    return y + u + v;
}

// The bytes of one decoded 4:2:0 picture of the video's size.
inline constexpr std::size_t kYuvPictureBytes = static_cast<std::size_t>(kVideoWidth) * kVideoHeight * 3 / 2;

// The peak signal-to-noise ratio of `a` against `b` over all their bytes, in dB (99 when equal,
// 0 when their sizes differ); `a` may be a piece of a longer string.
inline double psnr(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}
