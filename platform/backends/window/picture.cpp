// Enlarging the frame to the window's picture with sharp pixels.
#include "platform/backends/window/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if !defined(__EMSCRIPTEN__)
#include <system_error>
#include <thread>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Copies pixels into the picture with stores that go past the processor's caches: the window
// system reads the picture from memory, and a store that first fetches the line it writes to
// would cost a memory read for each line.
void streamPixels(uint32_t* __restrict out, const uint32_t* __restrict from, std::size_t count) {
#if defined(__SSE2__)
    for (; count > 0 && reinterpret_cast<uintptr_t>(out) % 16 != 0; --count) *out++ = *from++;
    for (; count >= 4; count -= 4, out += 4, from += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#endif
    std::memcpy(out, from, count * sizeof *out);
}

// Makes the streamed stores seen by whoever reads the picture next.
void finishStreaming() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace

// Marks the pieces of a frame row that differ from the row on view, a word at a time.
void PictureScaler::markChanges(const uint8_t* now, const uint8_t* shown, int width, uint8_t* changed) {
    constexpr int kWords = kPiece / sizeof(uint64_t);
    static_assert(kWords * sizeof(uint64_t) == kPiece, "a piece is compared in whole words");
    int p = 0;
    for (; (p + 1) * kPiece <= width; ++p) {
        uint64_t a[kWords], b[kWords];
        std::memcpy(a, now + p * kPiece, sizeof a);
        std::memcpy(b, shown + p * kPiece, sizeof b);
        uint64_t differ = 0;
        for (int w = 0; w < kWords; ++w) differ |= a[w] ^ b[w];
        changed[p] = differ != 0;
    }
    if (p * kPiece < width)
        changed[p] = std::memcmp(now + p * kPiece, shown + p * kPiece,
                                 static_cast<std::size_t>(width - p * kPiece)) != 0;
}

void PictureScaler::prepare(const Frame& frame, int width, int height) {
    if (frame.width != sourceWidth_ || frame.height != sourceHeight_ || width != width_ || height != height_) {
        sourceWidth_ = frame.width;
        sourceHeight_ = frame.height;
        width_ = width;
        height_ = height;
        columns_ = taps(frame.width, width);
        rows_ = taps(frame.height, height);
        wholeFactor_ = width % frame.width == 0 ? width / frame.width : 0;
        for (int x = 0; wholeFactor_ && x < width; ++x)
            if (columns_[x].weight || columns_[x].a != x / wholeFactor_) wholeFactor_ = 0;
        // The taps go left to right, so the columns showing frame columns [s0, s1) are those from
        // firstColumn_[s0] up to endColumn_[s1].
        firstColumn_.assign(static_cast<std::size_t>(frame.width) + 1, width);
        endColumn_.assign(static_cast<std::size_t>(frame.width) + 1, width);
        for (int s = 0, x = 0, end = 0; s <= frame.width; ++s) {
            while (x < width && std::max(columns_[x].a, columns_[x].b) < s) ++x;
            while (end < width && std::min(columns_[end].a, columns_[end].b) < s) ++end;
            firstColumn_[s] = x;
            endColumn_[s] = end;
        }
        endColumn_[frame.width] = width;
        wide_.reset(new uint32_t[static_cast<std::size_t>(frame.height) * width]);
        blended_.assign(static_cast<std::size_t>(width), 0);
        wideValid_ = false;
    }
    // The palette converted once a frame; another palette enlarges every row again.
    for (int k = 0; k < 16; ++k) {
        const uint32_t c = 0xFF000000u | (uint32_t{frame.palette[k].r} << 16) | (uint32_t{frame.palette[k].g} << 8) |
                           frame.palette[k].b;
        if (c != colors_[k]) wideValid_ = false;
        colors_[k] = c;
        pairs_[k] = uint64_t{c} << 32 | c;
    }
    drawn_.assign(static_cast<std::size_t>(height), Span{});
    runs_.clear();
    runStart_.assign(static_cast<std::size_t>(frame.height) + 1, 0);
}

void PictureScaler::widenPiece(const Frame& frame, int r, int from, int to) {
    const int x0 = firstColumn_[from], x1 = endColumn_[to];
    if (x0 >= x1) return;
    widenColumns(frame, r, from, to);
    // Neighbouring pieces may share a blended column: their runs join.
    if (static_cast<int>(runs_.size()) > runStart_[r] && runs_.back().to >= x0)
        runs_.back().to = std::max(runs_.back().to, x1);
    else
        runs_.push_back({x0, x1});
}

void PictureScaler::widenColumns(const Frame& frame, int r, int from, int to) {
    const int x0 = firstColumn_[from], x1 = endColumn_[to];
    const uint8_t* source = frame.pixels + static_cast<std::size_t>(r) * frame.width;
    uint32_t* out = wide_.get() + static_cast<std::size_t>(r) * width_;
    if (wholeFactor_ == 2) {
        // A whole enlargement: each source pixel's colour repeated, both pixels in one store.
        for (int s = from; s < to; ++s) std::memcpy(out + 2 * s, &pairs_[source[s] & 15], sizeof pairs_[0]);
    } else if (wholeFactor_ > 0) {
        for (int s = from; s < to; ++s)
            for (int k = 0; k < wholeFactor_; ++k) out[s * wholeFactor_ + k] = colors_[source[s] & 15];
    } else {
        for (int x = x0; x < x1; ++x) {
            const Tap& t = columns_[x];
            uint32_t a = colors_[source[t.a] & 15];
            out[x] = t.weight ? blend(a, colors_[source[t.b] & 15], t.weight) : a;
        }
    }
}

// The columns `span` of picture row y, from the enlarged frame rows it shows.
void PictureScaler::drawRow(const Frame& frame, int y, uint32_t* line, Span span, uint32_t* scratch) {
    const Tap& t = rows_[y];
    const uint32_t* a = wide_.get() + static_cast<std::size_t>(t.a) * width_;
    const auto count = static_cast<std::size_t>(span.to - span.from);
    Span& drawn = drawn_[y];
    drawn = drawn.from == drawn.to ? span : Span{std::min(drawn.from, span.from), std::max(drawn.to, span.to)};
    if (t.weight) {
        // A seam between two rows of the same pixels is no seam.
        const int s0 = std::min(columns_[span.from].a, columns_[span.from].b);
        const int s1 = std::max(columns_[span.to - 1].a, columns_[span.to - 1].b) + 1;
        const uint8_t* sourceA = frame.pixels + static_cast<std::size_t>(t.a) * frame.width;
        const uint8_t* sourceB = frame.pixels + static_cast<std::size_t>(t.b) * frame.width;
        if (std::memcmp(sourceA + s0, sourceB + s0, static_cast<std::size_t>(s1 - s0)) != 0) {
            const uint32_t* b = wide_.get() + static_cast<std::size_t>(t.b) * width_;
            blendRow(scratch, a + span.from, b + span.from, span.to - span.from, t.weight);
            streamPixels(line + span.from, scratch, count);
            return;
        }
    }
    streamPixels(line + span.from, a + span.from, count);
}

void PictureScaler::render(const Frame& frame, uint32_t* out, int width, int height, int pitch,
                           const uint8_t* changedPieces) {
    prepare(frame, width, height);
    const bool whole = !changedPieces || !wideValid_;
    const int pieces = piecesPerRow(frame.width);
    for (int r = 0; r < frame.height; ++r) {
        runStart_[r] = static_cast<int>(runs_.size());
        if (whole) {
            widenPiece(frame, r, 0, frame.width);
            continue;
        }
        const uint8_t* changed = changedPieces + static_cast<std::size_t>(r) * pieces;
        for (int p = 0; p < pieces;) {
            if (!changed[p]) {
                ++p;
                continue;
            }
            // A few unchanged pieces between changed ones are drawn with them: one longer run costs
            // less than several short ones.
            int end = p + 1;
            for (int next = end; next < pieces && next - end <= kJoinPieces; ++next)
                if (changed[next]) end = next + 1;
            widenPiece(frame, r, p * kPiece, std::min(end * kPiece, frame.width));
            p = end;
        }
    }
    runStart_[frame.height] = static_cast<int>(runs_.size());
    wideValid_ = true;

    // Each picture row is drawn where either frame row it shows changed: the union of their runs.
    for (int y = 0; y < height; ++y) {
        const Tap& t = rows_[y];
        const Span* a = runs_.data() + runStart_[t.a];
        const Span* aEnd = runs_.data() + runStart_[t.a + 1];
        const Span* b = t.weight ? runs_.data() + runStart_[t.b] : aEnd;
        const Span* bEnd = t.weight ? runs_.data() + runStart_[t.b + 1] : aEnd;
        uint32_t* line = out + static_cast<std::ptrdiff_t>(y) * pitch;
        while (a != aEnd || b != bEnd) {
            Span span = (b == bEnd || (a != aEnd && a->from <= b->from)) ? *a++ : *b++;
            for (;;) {
                if (a != aEnd && a->from <= span.to) span.to = std::max(span.to, (a++)->to);
                else if (b != bEnd && b->from <= span.to) span.to = std::max(span.to, (b++)->to);
                else break;
            }
            drawRow(frame, y, line, span, blended_.data());
        }
    }
    finishStreaming();
}

void PictureScaler::renderRows(const Frame& frame, uint32_t* out, int width, int height, int pitch, int from, int to) {
    prepare(frame, width, height);
    if (!wideValid_) {
        for (int r = 0; r < frame.height; ++r) widenPiece(frame, r, 0, frame.width);
        runs_.clear();
        wideValid_ = true;
    }
    for (int y = std::max(from, 0); y < std::min(to, height); ++y)
        drawRow(frame, y, out + static_cast<std::ptrdiff_t>(y) * pitch, {0, width}, blended_.data());
    finishStreaming();
}

void PictureScaler::renderWhole(const Frame& frame, uint32_t* out, int width, int height, int pitch, int workers) {
    prepare(frame, width, height);
    workers = std::clamp(workers, 1, 8);
    // Two passes, each shared out in bands of rows: every frame row enlarged across, then every
    // picture row drawn from the enlarged rows (a picture row may take two, from either band).
    auto shareOut = [workers](const auto& band) {
#if defined(__EMSCRIPTEN__)
        for (int part = 0; part < workers; ++part) band(part, workers);
#else
        std::vector<std::thread> helpers;
        for (int part = 1; part < workers; ++part) {
            try {
                helpers.emplace_back(band, part, workers);
            } catch (const std::system_error&) {
                band(part, workers);  // no thread to be had: this one draws the band
            }
        }
        band(0, workers);
        for (std::thread& helper : helpers) helper.join();
#endif
    };
    shareOut([&](int part, int parts) {
        for (int r = frame.height * part / parts; r < frame.height * (part + 1) / parts; ++r)
            widenColumns(frame, r, 0, frame.width);
    });
    runs_.clear();
    wideValid_ = true;
    shareOut([&](int part, int parts) {
        std::vector<uint32_t> scratch(static_cast<std::size_t>(width));
        for (int y = height * part / parts; y < height * (part + 1) / parts; ++y)
            drawRow(frame, y, out + static_cast<std::ptrdiff_t>(y) * pitch, {0, width}, scratch.data());
        finishStreaming();
    });
}
