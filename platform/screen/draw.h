// Drawing strings: turtle-graphics commands (u d l r h f moves, c colour, s scale, ta angle) that
// move a pen over a page and draw wherever it moves.
#pragma once

#include <string_view>

#include "platform/screen/surface.h"

// The pen's settings carried from one string to the next; a restart resets them.
struct DrawState {
    int color = 15;
    int scale = 4;     // pixels per four units of movement
    int angle = 0;     // degrees, counter-clockwise as seen on the screen
};

struct PenPoint {
    double x = 0;
    double y = 0;
};

// Draws `commands` on `page` from `pen`; afterwards `pen` holds the last point. Unknown commands
// and malformed arguments are skipped; `colorMask` limits colours to the mode's range.
void drawTurtle(Surface& page, std::string_view commands, DrawState& state, PenPoint& pen, int colorMask);
