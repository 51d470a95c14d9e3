#!/usr/bin/env bash
# Builds the suite's Debian package as a packager builds it: Release, with Debian's build flags
# (dpkg-buildflags, every hardening feature on: the stack protector, fortified functions, read-only
# relocations bound at start), in a build folder of its own (build-package/) without the tests and
# benchmarks; then prints the package's path: build-package/suite_VERSION_ARCH.deb. Arguments are
# handed to the configuring cmake (the test command gives -DSUITE_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

# CMake reads no CPPFLAGS: the preprocessor's flags (_FORTIFY_SOURCE) go with the compiler's. The
# package's binaries are stripped and no package of debug symbols is made, so none are built (-g).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_WINDOW=ON -DSUITE_BENCH=OFF -DSUITE_TESTS=OFF \
      -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
      -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" > /dev/null
cmake --build build-package -j "$jobs"
rm -f build-package/suite_*.deb
(cd build-package && cpack -G DEB > cpack.log) || { cat build-package/cpack.log; exit 1; }
ls build-package/suite_*.deb
