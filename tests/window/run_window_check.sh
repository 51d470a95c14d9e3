#!/bin/sh
# Runs the window check on a virtual X display of its own (a known desktop size), or on the display
# there is when xvfb-run is missing; without either it is skipped (exit status 77). Sound goes to
# SDL's dummy driver unless SDL_AUDIODRIVER says otherwise.
check="$1"
shift
: "${SDL_AUDIODRIVER:=dummy}"
export SDL_AUDIODRIVER
# Under the leak checker, what the system libraries keep for the process's life is not counted.
LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS
if command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$check" "$@"
fi
if [ -n "$DISPLAY" ]; then
    exec "$check" "$@"
fi
echo "skipped: no X display and no xvfb-run"
exit 77
