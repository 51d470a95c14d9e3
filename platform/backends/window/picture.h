// The screen's frame enlarged to the window's 4:3 picture with sharp pixels: each frame pixel is
// enlarged by the whole number that just covers it, and the result is smoothed down to the picture
// size, so every pixel keeps an even size and only the seams between pixels are blended.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend.h"

class PictureScaler {
public:
    // Renders `frame` into `out` (ARGB, `width` x `height` pixels, `pitch` pixels a row).
    void render(const Frame& frame, uint32_t* out, int width, int height, int pitch);

private:
    // Where an output column (or row) takes its colour: source a, blended with source b by
    // weight/256.
    struct Tap {
        int a, b;
        uint32_t weight;
    };
    static std::vector<Tap> taps(int source, int size);
    void scaleRow(const uint8_t* source, uint32_t* out) const;

    int sourceWidth_ = 0, sourceHeight_ = 0, width_ = 0, height_ = 0;
    std::vector<Tap> columns_, rows_;
    uint32_t colors_[16] = {};
    std::vector<uint32_t> rowA_, rowB_;
};

// Blends two ARGB colours: weight 0 is `a`, 256 is `b`.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
    uint32_t keep = 256 - weight;
    uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}
