#!/bin/sh
# Runs the window measurements on a virtual X display, with SDL's dummy sound driver unless
# SDL_AUDIODRIVER names a real one: sh bench/window/run_window_bench.sh build/bench/bench_window
bench="${1:-build/bench/bench_window}"
[ $# -gt 0 ] && shift
: "${SDL_AUDIODRIVER:=dummy}"
export SDL_AUDIODRIVER
exec xvfb-run -a -s "-screen 0 1600x1200x24" "$bench" "$@"
