#!/usr/bin/env bash
# Builds the suite's Debian package in Release, in a build folder of its own (build-package/), and
# prints the package's path: build-package/suite_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_BENCH=OFF > /dev/null
cmake --build build-package -j "$jobs"
rm -f build-package/suite_*.deb
(cd build-package && cpack -G DEB > cpack.log) || { cat build-package/cpack.log; exit 1; }
ls build-package/suite_*.deb
