#!/usr/bin/env bash
# Builds the suite and runs every test: the headless unit and end-to-end tests, the unit tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, a short run of each fuzz target, and the
# window tests under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh

echo "== headless tests"
ctest --test-dir build --output-on-failure -j "$jobs" -LE window

# The install and package checks ran above; under the sanitizers they would only package again.
echo "== unit tests with sanitizers"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=ON -DSUITE_WINDOW=OFF -DSUITE_BENCH=OFF > /dev/null
cmake --build build-sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE "window|install"

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz targets, a few seconds each"
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
        -DSUITE_FUZZ=ON -DSUITE_WINDOW=OFF -DSUITE_BENCH=OFF > /dev/null
  cmake --build build-fuzz --target fuzzers
  ctest --test-dir build-fuzz --output-on-failure -L fuzz
fi

if ctest --test-dir build -N -L window | grep -q "Total Tests: [1-9]"; then
  echo "== window tests under Xvfb"
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -L window
fi

# The web page in headless Chromium, when emscripten, chromium and node are there.
if command -v emcc > /dev/null && command -v chromium > /dev/null && command -v node > /dev/null; then
  echo "== web page: build and browser tests"
  scripts/build-web.sh
  (cd tests/web && npm ci --no-audit --no-fund --silent)
  timeout 300 node tests/web/run.mjs build-web/page build/bin/suite
else
  echo "== web page: skipped (needs emscripten, chromium and node: scripts/setup.sh installs them)"
fi
