// ripple: the credit line printed once, captured from the screen pixel by pixel, and then carried
// across a 640 x 350 screen on a cosine wave until a key is pressed, every frame built on the
// hidden page and shown whole by one page copy.
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace {

constexpr int kMode = 9;  // 640 x 350, 16 colours, pages 0 and 1; text cells of 8 x 14
constexpr int kShownPage = 0, kHiddenPage = 1;
constexpr int kScreenWidth = 640;
constexpr int kCellWidth = 8;

constexpr std::string_view kCredit = "Zbirka Suite za računala (c) 2026"_cp;
constexpr int kTextColor = 2;

// The capture takes pixel rows 1 to 16: the text's rows 1 to 13 and three blank rows below it.
constexpr int kImageRows = 16;

// The wave: one degree per pixel of screen x, 50 pixels above and below its middle, row 270 - 100
// of the image's top row where the cosine is 0.
constexpr int kStep = 8;
constexpr int kAmplitude = 50;
constexpr int kWaveMiddle = 270;
constexpr int kLift = 100;
constexpr double kDegreesPerHalfTurn = 180;

}  // namespace

void ripple(Console& con) {
    con.setMode(kMode);
    const double pi = std::atan(1.0) * 4;
    con.setColor(kTextColor);

    // The table holds columns 0 to 8L and rows 0 to 16; column 0 and row 0 stay 0.
    const int imageWidth = kCellWidth * static_cast<int>(kCredit.size());
    const int tableRows = kImageRows + 1;
    std::vector<int16_t> glyphTable(static_cast<std::size_t>(imageWidth + 1) * tableRows, 0);
    auto cell = [&](int x, int y) -> int16_t& { return glyphTable[static_cast<std::size_t>(x) * tableRows + y]; };

    con.print(kCredit);
    for (int y = 1; y <= kImageRows; ++y)
        for (int x = 1; x <= imageWidth; ++x) cell(x, y) = static_cast<int16_t>(con.pointColor(x, y));
    con.clear();

    int16_t waveOffset = static_cast<int16_t>(-imageWidth);
    std::vector<double> heights(static_cast<std::size_t>(imageWidth) + 1);
    for (;;) {
        con.setPages(kHiddenPage, kShownPage);
        con.clear();
        if (waveOffset > kScreenWidth) waveOffset = static_cast<int16_t>(-imageWidth);
        waveOffset = static_cast<int16_t>(waveOffset + kStep);
        // The height depends on the column alone, so each column's is computed once a frame; the
        // pixels are still set row by row, each column from left to right.
        for (int x = waveOffset; x <= waveOffset + imageWidth; ++x)
            heights[x - waveOffset] = std::nearbyint(std::cos(x * pi / kDegreesPerHalfTurn) * kAmplitude + kWaveMiddle);
        for (int y = 1; y <= kImageRows; ++y)
            for (int x = waveOffset; x <= waveOffset + imageWidth; ++x) {
                double row = heights[x - waveOffset] + y - kLift;
                con.fillBox(x, row, x, row, cell(x - waveOffset, y));
            }
        con.setPages(kShownPage, kShownPage);
        // The copy onto the shown page shows the finished frame at the display's next refresh.
        con.copyPage(kHiddenPage, kShownPage);
        if (!con.checkKey().empty()) con.end();
    }
}
