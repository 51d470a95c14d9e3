// The screen's frame enlarged to the window's 4:3 picture with sharp pixels: each frame pixel is
// enlarged by the whole number that just covers it, and the result is smoothed down to the picture
// size, so every pixel keeps an even size and only the seams between pixels are blended.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backend.h"

class PictureScaler {
public:
    // A frame row is compared, and enlarged again, in pieces of this many pixels.
    static constexpr int kPiece = 16;
    // Changed pieces this few apart are drawn as one run, the pieces between them with them.
    static constexpr int kJoinPieces = 1;
    static int piecesPerRow(int frameWidth) { return (frameWidth + kPiece - 1) / kPiece; }
    // Sets the flag of each piece of a frame row (`width` pixels) that differs from the row on view.
    static void markChanges(const uint8_t* now, const uint8_t* shown, int width, uint8_t* changed);

    // The columns [from, to) of a picture row; an empty span (from == to) is none.
    struct Span {
        int from = 0, to = 0;
    };

    // Renders `frame` into `out` (ARGB, `width` x `height` pixels, `pitch` pixels a row): the whole
    // picture, or, when `changedPieces` is given (piecesPerRow(frame.width) flags a frame row, set
    // where the frame differs from the one rendered before), only the picture pixels that show a
    // changed piece. drawn() then tells which columns of each picture row were drawn.
    void render(const Frame& frame, uint32_t* out, int width, int height, int pitch,
                const uint8_t* changedPieces = nullptr);
    // Renders the whole picture as render() does without changed pieces, its rows shared among
    // `workers` threads, the calling one included. A picture freshly handed out by the window
    // system costs a page fault for every few rows written, which the processors take together.
    void renderWhole(const Frame& frame, uint32_t* out, int width, int height, int pitch, int workers);
    // Renders the whole picture rows [from, to) of the frame rendered last.
    void renderRows(const Frame& frame, uint32_t* out, int width, int height, int pitch, int from, int to);
    const std::vector<Span>& drawn() const { return drawn_; }

private:
    // Where an output column (or row) takes its colour: source a, blended with source b by
    // weight/256.
    struct Tap {
        int a, b;
        uint32_t weight;
    };
    static std::vector<Tap> taps(int source, int size);
    // Whether the kept enlarged rows still fit this frame and picture size.
    void prepare(const Frame& frame, int width, int height);
    // Enlarges the frame pixels [from, to) of row r across, into the kept row r, and notes the
    // picture columns that changed.
    void widenPiece(const Frame& frame, int r, int from, int to);
    void widenColumns(const Frame& frame, int r, int from, int to);
    // Draws the columns `span` of picture row y; a blended row is made in `scratch` on its way.
    void drawRow(const Frame& frame, int y, uint32_t* line, Span span, uint32_t* scratch);

    int sourceWidth_ = 0, sourceHeight_ = 0, width_ = 0, height_ = 0;
    std::vector<Tap> columns_, rows_;
    // The picture columns that take a colour from frame column s start at firstColumn_[s]; those
    // that take none from column s or later start at endColumn_[s].
    std::vector<int> firstColumn_, endColumn_;
    int wholeFactor_ = 0;  // the columns are the source's, each repeated this often (0: they blend)
    uint32_t colors_[16] = {};
    uint64_t pairs_[16] = {};  // each colour twice, for an enlargement by two
    // Every frame row enlarged across (sourceHeight_ rows of width_), kept from frame to frame:
    // only the changed pieces are enlarged again.
    // Not cleared when made: every row is enlarged before it is read (wideValid_), so its memory is
    // first touched there, by the threads of renderWhole.
    std::unique_ptr<uint32_t[]> wide_;
    std::vector<uint32_t> blended_;  // a span of two rows blended, on its way to the picture
    bool wideValid_ = false;
    // The picture columns of each frame row that changed in this render, as runs: those of row r
    // are runs_[runStart_[r]] up to runs_[runStart_[r + 1]].
    std::vector<Span> runs_;
    std::vector<int> runStart_;
    std::vector<Span> drawn_;
};

// Blends two ARGB colours: weight 0 is `a`, 256 is `b`.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
    uint32_t keep = 256 - weight;
    uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}
