#!/usr/bin/env bash
# Makes the Debian package from the build folder with CPack (into a temporary folder) and checks it:
# the file name, the control fields, the worked-out dependencies and the recommended libraries,
# `suite` the one command on the PATH and suite.1 the one man page, `suite --version` run from the
# unpacked package, and lintian without errors (its warnings are printed).
# package_check.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/cpack" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb=$work/cpack/suite_${version}_${arch}.deb
[ -f "$deb" ] || fail "no suite_${version}_${arch}.deb: $(ls "$work/cpack")"

dpkg-deb --info "$deb" > "$work/info.txt"
for field in Package Version Architecture Maintainer Section Installed-Size Depends Description; do
  grep -q "^ $field: " "$work/info.txt" || fail "no $field field: $(cat "$work/info.txt")"
done
grep -q "^ Version: $version$" "$work/info.txt" || fail "the version is not $version"
depends=$(sed -n 's/^ Depends: //p' "$work/info.txt")
for lib in libc6 libcairo2 fonts-dejavu-core; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
# A video is optional: FFmpeg's libraries, loaded when one is asked for, are recommended, not required.
recommends=$(sed -n 's/^ Recommends: //p' "$work/info.txt")
for lib in libavformat libavcodec libswscale libswresample libavutil; do
  [[ "$recommends" == *"$lib"[0-9]* ]] || fail "Recommends lacks $lib: $recommends"
  [[ "$depends" != *"$lib"* ]] || fail "Depends names $lib, which only a video needs: $depends"
done
[ "$(sed -n '/^ Description: /,$p' "$work/info.txt" | wc -l)" -gt 3 ] || fail "no long description"

dpkg -x "$deb" "$work/root"
[ "$(ls "$work/root/usr/bin")" = "suite" ] || fail "usr/bin holds more than suite: $(ls "$work/root/usr/bin" | tr '\n' ' ')"
[ "$(ls "$work/root/usr/share/man/man1")" = "suite.1.gz" ] || fail "man1 holds more than suite.1.gz"
[ -x "$work/root/usr/lib/suite/hangman" ] || fail "the programs' executables are not in usr/lib/suite"
[ -z "$(find "$work/root" -name demo)" ] || fail "the test program demo is in the package"
out=$("$work/root/usr/bin/suite" --version) || fail "suite --version failed"
[ "$out" = "suite $version" ] || fail "suite --version says: $out"

if command -v lintian > /dev/null; then
  lintian --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1 || true
  cat "$work/lintian.txt"
  if grep -q "^E: " "$work/lintian.txt"; then fail "lintian reports errors"; fi
else
  echo "SKIP: lintian is missing (package lintian); scripts/setup.sh installs it"
fi
echo "package $deb: fields, dependencies, --version and lintian checked"
