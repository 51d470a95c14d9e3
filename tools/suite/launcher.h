// The launcher: the suite's fourteen programs in one list, chosen with the arrow keys, Home, End or
// the first letter of a name and started with Enter in the same console; the list comes back when
// the program ends. Esc ends it.
#pragma once

#include "platform/console.h"

void launcher(Console& con);
// The launcher as the page shows it: the page has nowhere to end to, so Esc does nothing there and
// the list's help leaves it out.
void pageLauncher(Console& con);
