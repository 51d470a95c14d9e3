#!/usr/bin/env bash
# Builds the suite as one web page with Debian's emscripten. The page is the folder build-web/page/,
# which holds the page's files only (index.html, page.js, suite.js, suite.wasm with the launcher and
# every program, the service worker, the manifest and the icon); the build's own files are in
# build-web/obj/ and build-web/host/. Serve the page's folder with any static web server, for
# example: cd build-web/page && python3 -m http.server
# Arguments are handed to the configuring cmake (the test command gives -DSUITE_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-6}
out=$PWD/build-web

# Debian's emcc finds Debian's acorn and the other JavaScript tools it needs here.
export NODE_PATH=/usr/share/nodejs

# The fonts are mapped by a fontgen built for this machine: nothing built for the page runs here.
mkdir -p "$out/host"
if [ ! -x "$out/host/fontgen" ] || [ tools/fontgen/fontgen.cpp -nt "$out/host/fontgen" ]; then
  g++ -std=c++20 -O1 -I. tools/fontgen/fontgen.cpp -lz -o "$out/host/fontgen"
fi
if [ ! -f "$out/host/fonts.cpp" ] || [ "$out/host/fontgen" -nt "$out/host/fonts.cpp" ]; then
  "$out/host/fontgen" /usr/share/consolefonts "$out/host/fonts.cpp"
fi

emcmake cmake -S . -B "$out/obj" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSUITE_FONTS_CPP="$out/host/fonts.cpp" -DSUITE_WEB_OUT="$out/page" "$@" > "$out/configure.log"
cmake --build "$out/obj" -j "$jobs"
