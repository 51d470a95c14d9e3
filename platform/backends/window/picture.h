// The screen's frame enlarged to the window's 4:3 picture with sharp pixels: each frame pixel is
// enlarged by the whole number that just covers it, and the result is smoothed down to the picture
// size, so every pixel keeps an even size and only the seams between pixels are blended.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend.h"

class PictureScaler {
public:
    // Renders `frame` into `out` (ARGB, `width` x `height` pixels, `pitch` pixels a row): every
    // row, or, when `changedRows` is given (one flag for each row of the frame), only the picture
    // rows that show a changed frame row. rowsDrawn() then tells which picture rows were drawn.
    void render(const Frame& frame, uint32_t* out, int width, int height, int pitch,
                const uint8_t* changedRows = nullptr);
    // Renders the picture rows [from, to) alone.
    void renderRows(const Frame& frame, uint32_t* out, int width, int height, int pitch, int from, int to);
    const std::vector<uint8_t>& rowsDrawn() const { return drawn_; }

private:
    // Where an output column (or row) takes its colour: source a, blended with source b by
    // weight/256.
    struct Tap {
        int a, b;
        uint32_t weight;
    };
    static std::vector<Tap> taps(int source, int size);
    void prepare(const Frame& frame, int width, int height);
    void renderRow(const Frame& frame, int y, uint32_t* line);
    void scaleRow(const uint8_t* source, uint32_t* out) const;

    int sourceWidth_ = 0, sourceHeight_ = 0, width_ = 0, height_ = 0;
    std::vector<Tap> columns_, rows_;
    int wholeFactor_ = 0;  // the columns are the source's, each repeated this often (0: they blend)
    uint32_t colors_[16] = {};
    std::vector<uint32_t> rowA_, rowB_;
    int haveA_ = -1, haveB_ = -1;  // the source rows in rowA_ and rowB_ (this frame)
    std::vector<uint8_t> drawn_;
};

// Blends two ARGB colours: weight 0 is `a`, 256 is `b`.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
    uint32_t keep = 256 - weight;
    uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}
