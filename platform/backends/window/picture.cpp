// Enlarging the frame to the window's picture with sharp pixels.
#include "platform/backends/window/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

// blend() over a row, channel by channel in 16-bit arithmetic (a channel times 256 fits), which the
// processor does many channels at a time. The alpha channel stays full: 255 on both sides.
void blendRow(uint32_t* __restrict out, const uint32_t* __restrict a, const uint32_t* __restrict b, int count,
              uint32_t weight) {
    auto* o = reinterpret_cast<uint8_t*>(out);
    const auto* pa = reinterpret_cast<const uint8_t*>(a);
    const auto* pb = reinterpret_cast<const uint8_t*>(b);
    const auto keep = static_cast<uint16_t>(256 - weight), w = static_cast<uint16_t>(weight);
    for (int i = 0; i < count * 4; ++i)
        o[i] = static_cast<uint8_t>(static_cast<uint16_t>(pa[i] * keep + pb[i] * w) >> 8);
}

}  // namespace

void PictureScaler::scaleRow(const uint8_t* source, uint32_t* out) const {
    // A whole enlargement: each source pixel's colour repeated.
    if (wholeFactor_ == 2) {
        for (int x = 0; x < sourceWidth_; ++x) out[2 * x] = out[2 * x + 1] = colors_[source[x] & 15];
        return;
    }
    if (wholeFactor_ > 0) {
        for (int x = 0; x < sourceWidth_; ++x) {
            const uint32_t c = colors_[source[x] & 15];
            for (int k = 0; k < wholeFactor_; ++k) *out++ = c;
        }
        return;
    }
    for (int x = 0; x < width_; ++x) {
        const Tap& t = columns_[x];
        uint32_t a = colors_[source[t.a] & 15];
        out[x] = t.weight ? blend(a, colors_[source[t.b] & 15], t.weight) : a;
    }
}

void PictureScaler::prepare(const Frame& frame, int width, int height) {
    if (frame.width != sourceWidth_ || frame.height != sourceHeight_ || width != width_ || height != height_) {
        sourceWidth_ = frame.width;
        sourceHeight_ = frame.height;
        width_ = width;
        height_ = height;
        columns_ = taps(frame.width, width);
        rows_ = taps(frame.height, height);
        rowA_.assign(static_cast<std::size_t>(width), 0);
        rowB_.assign(static_cast<std::size_t>(width), 0);
        wholeFactor_ = width % frame.width == 0 ? width / frame.width : 0;
        for (int x = 0; wholeFactor_ && x < width; ++x)
            if (columns_[x].weight || columns_[x].a != x / wholeFactor_) wholeFactor_ = 0;
    }
    // The palette converted once a frame.
    for (int k = 0; k < 16; ++k)
        colors_[k] = 0xFF000000u | (uint32_t{frame.palette[k].r} << 16) | (uint32_t{frame.palette[k].g} << 8) |
                     frame.palette[k].b;
    drawn_.assign(static_cast<std::size_t>(height), 0);
    haveA_ = haveB_ = -1;
}

// One picture row. Each source row is scaled across once, into whichever of the two row buffers
// the next picture row does not need.
void PictureScaler::renderRow(const Frame& frame, int y, uint32_t* line) {
    const Tap& t = rows_[y];
    drawn_[y] = 1;
    auto row = [&](int r) -> const uint32_t* {
        if (r == haveA_) return rowA_.data();
        if (r == haveB_) return rowB_.data();
        bool intoA = haveA_ != t.a && haveA_ != t.b;
        std::vector<uint32_t>& into = intoA ? rowA_ : rowB_;
        scaleRow(frame.pixels + static_cast<std::size_t>(r) * frame.width, into.data());
        (intoA ? haveA_ : haveB_) = r;
        return into.data();
    };
    const uint32_t* a = row(t.a);
    const uint8_t* sourceA = frame.pixels + static_cast<std::size_t>(t.a) * frame.width;
    const uint8_t* sourceB = frame.pixels + static_cast<std::size_t>(t.b) * frame.width;
    // A seam between two rows of the same pixels is no seam.
    if (!t.weight || std::memcmp(sourceA, sourceB, static_cast<std::size_t>(frame.width)) == 0) {
        std::memcpy(line, a, static_cast<std::size_t>(width_) * sizeof *line);
        return;
    }
    const uint32_t* b = row(t.b);
    a = row(t.a);  // still there: b went into the other buffer
    blendRow(line, a, b, width_, t.weight);
}

void PictureScaler::render(const Frame& frame, uint32_t* out, int width, int height, int pitch,
                           const uint8_t* changedRows) {
    prepare(frame, width, height);
    for (int y = 0; y < height; ++y) {
        const Tap& t = rows_[y];
        if (changedRows && !changedRows[t.a] && !changedRows[t.b]) continue;
        renderRow(frame, y, out + static_cast<std::ptrdiff_t>(y) * pitch);
    }
}

void PictureScaler::renderRows(const Frame& frame, uint32_t* out, int width, int height, int pitch, int from, int to) {
    prepare(frame, width, height);
    for (int y = std::max(from, 0); y < std::min(to, height); ++y)
        renderRow(frame, y, out + static_cast<std::ptrdiff_t>(y) * pitch);
}
