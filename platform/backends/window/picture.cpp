// Enlarging the frame to the window's picture with sharp pixels.
#include "platform/backends/window/picture.h"

#include <algorithm>
#include <cmath>

std::vector<PictureScaler::Tap> PictureScaler::taps(int source, int size) {
    // The source enlarged k times (k the least whole number that covers `size`), sampled at each
    // output pixel's centre with a linear filter.
    int k = std::max(1, (size + source - 1) / source);
    double step = static_cast<double>(source) * k / size;
    std::vector<Tap> out(static_cast<std::size_t>(size));
    for (int x = 0; x < size; ++x) {
        double u = (x + 0.5) * step - 0.5;
        int i = static_cast<int>(std::floor(u));
        double frac = u - i;
        int a = std::clamp(i, 0, source * k - 1) / k;
        int b = std::clamp(i + 1, 0, source * k - 1) / k;
        auto weight = static_cast<uint32_t>(std::lround(frac * 256));
        if (a == b || weight == 0) out[x] = {a, a, 0};
        else if (weight >= 256) out[x] = {b, b, 0};
        else out[x] = {a, b, weight};
    }
    return out;
}

void PictureScaler::scaleRow(const uint8_t* source, uint32_t* out) const {
    for (int x = 0; x < width_; ++x) {
        const Tap& t = columns_[x];
        uint32_t a = colors_[source[t.a] & 15];
        out[x] = t.weight ? blend(a, colors_[source[t.b] & 15], t.weight) : a;
    }
}

void PictureScaler::render(const Frame& frame, uint32_t* out, int width, int height, int pitch) {
    if (frame.width != sourceWidth_ || frame.height != sourceHeight_ || width != width_ || height != height_) {
        sourceWidth_ = frame.width;
        sourceHeight_ = frame.height;
        width_ = width;
        height_ = height;
        columns_ = taps(frame.width, width);
        rows_ = taps(frame.height, height);
        rowA_.assign(static_cast<std::size_t>(width), 0);
        rowB_.assign(static_cast<std::size_t>(width), 0);
    }
    for (int k = 0; k < 16; ++k)
        colors_[k] = 0xFF000000u | (uint32_t{frame.palette[k].r} << 16) | (uint32_t{frame.palette[k].g} << 8) |
                     frame.palette[k].b;

    // Each source row is scaled across once, into whichever of the two row buffers is free.
    int haveA = -1, haveB = -1;
    for (int y = 0; y < height; ++y) {
        const Tap& t = rows_[y];
        auto row = [&](int r) -> const uint32_t* {
            if (r == haveA) return rowA_.data();
            if (r == haveB) return rowB_.data();
            // Keep the row the next output row may still need.
            bool intoA = haveA != t.a && haveA != t.b;
            std::vector<uint32_t>& into = intoA ? rowA_ : rowB_;
            scaleRow(frame.pixels + static_cast<std::size_t>(r) * frame.width, into.data());
            (intoA ? haveA : haveB) = r;
            return into.data();
        };
        uint32_t* line = out + static_cast<std::ptrdiff_t>(y) * pitch;
        const uint32_t* a = row(t.a);
        if (!t.weight) {
            std::copy(a, a + width, line);
        } else {
            const uint32_t* b = row(t.b);
            a = row(t.a);  // still there: b went into the other buffer
            for (int x = 0; x < width; ++x) line[x] = blend(a[x], b[x], t.weight);
        }
    }
}
