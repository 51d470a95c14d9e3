// The drawing-string interpreter: moves a pen over a page by turtle-graphics commands and draws a
// line for every move.
#include "platform/screen/draw.h"

#include <cmath>
#include <numbers>

#include "platform/text/numbers.h"
#include "platform/screen/surface.h"

namespace {

// Arguments are cut to this, so a runaway number still gives a line the page clips and a loop of
// ordinary length.
constexpr long kMaxArgument = 100000;
// Pen coordinates beyond this are far off any page; the line primitive only needs them whole.
constexpr double kFarAway = 1e12;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A pen coordinate to its pixel, halves to the even neighbour as every real coordinate of the
// graphics operations.
long toPixel(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<long>(roundHalfEven(std::fmax(-kFarAway, std::fmin(kFarAway, v))));
}

// The sine and cosine of a whole angle in degrees, exact at the quarter turns.
void turn(int degrees, double& cosine, double& sine) {
    switch (degrees) {
    case 0: cosine = 1, sine = 0; return;
    case 90: cosine = 0, sine = 1; return;
    case 180: cosine = -1, sine = 0; return;
    case 270: cosine = 0, sine = -1; return;
    }
    const double radians = degrees * std::numbers::pi / 180;
    cosine = std::cos(radians);
    sine = std::sin(radians);
}

}  // namespace

void drawTurtle(Surface& page, std::string_view commands, DrawState& state, PenPoint& pen, int colorMask) {
    std::size_t i = 0;
    while (i < commands.size()) {
        const char letter = lower(commands[i]);
        if (letter < 'a' || letter > 'z') {
            // Blanks between commands, and stray digits or signs of a command that was skipped.
            ++i;
            continue;
        }
        ++i;
        const bool rotation = letter == 't' && i < commands.size() && lower(commands[i]) == 'a';
        if (rotation) ++i;

        // The argument: the digits right after the command word.
        bool hasArgument = false;
        long argument = 0;
        while (i < commands.size() && isDigit(commands[i])) {
            hasArgument = true;
            argument = std::min(kMaxArgument, argument * 10 + (commands[i] - '0'));
            ++i;
        }
        if (!hasArgument) continue;

        if (rotation) {
            state.angle = static_cast<int>(argument % 360);
            continue;
        }
        double dx = 0, dy = 0;
        switch (letter) {
        case 'u': dy = -1; break;
        case 'd': dy = 1; break;
        case 'l': dx = -1; break;
        case 'r': dx = 1; break;
        case 'h': dx = -1, dy = -1; break;
        case 'f': dx = 1, dy = 1; break;
        case 'c': state.color = static_cast<int>(argument); continue;
        case 's': state.scale = static_cast<int>(argument); continue;
        default: continue;  // a command outside the language, with its argument
        }
        const double length = static_cast<double>(argument) * std::min<long>(state.scale, kMaxArgument) / 4;
        dx *= length;
        dy *= length;
        double cosine, sine;
        turn(((state.angle % 360) + 360) % 360, cosine, sine);
        const PenPoint to{pen.x + dx * cosine + dy * sine, pen.y - dx * sine + dy * cosine};
        drawLine(page, toPixel(pen.x), toPixel(pen.y), toPixel(to.x), toPixel(to.y),
                 static_cast<uint8_t>(state.color & colorMask));
        pen = to;
    }
}
