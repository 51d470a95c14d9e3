#!/usr/bin/env bash
# Installs what the suite needs on Debian 12, configures and builds it into build/. Arguments are
# handed to the configuring cmake (the test command gives -DSUITE_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev libcairo2-dev fonts-dejavu-core
          libgtest-dev libgmock-dev googletest libbenchmark-dev zlib1g-dev libsdl2-dev
          libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
          console-setup-linux xvfb xauth xdotool x11-apps imagemagick xclip
          poppler-utils desktop-file-utils appstream lintian man-db dpkg-dev file
          emscripten chromium nodejs)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm comes with some builds of nodejs; Debian's own nodejs has it as a package of its own.
command -v npm > /dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build
