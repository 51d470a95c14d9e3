#!/usr/bin/env bash
# Builds the Debian package as a packager does (scripts/package.sh: Release, Debian's build flags, in
# build-package/) and checks it: the file name, the control fields, the worked-out dependencies and
# the recommended libraries, `suite` the one command on the PATH and suite.1 the one man page,
# `suite --version` run from the unpacked package, its AppStream entry and the desktop entry it
# launches (appstreamcli), and lintian with its informational and pedantic tags, of which there must
# be none but the false positives that the package overrides with its reasons.
# package_check.sh SOURCE_DIR VERSION
set -euo pipefail
source=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$source/scripts/package.sh" > "$work/package.log" 2>&1 || { tail -n 40 "$work/package.log"; fail "scripts/package.sh"; }
arch=$(dpkg --print-architecture)
deb=$source/build-package/suite_${version}_${arch}.deb
[ -f "$deb" ] || fail "no suite_${version}_${arch}.deb: $(ls "$source/build-package")"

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

if command -v appstreamcli > /dev/null; then
  metainfo=$work/root/usr/share/metainfo/org.example.suite.metainfo.xml
  [ -f "$metainfo" ] || fail "no AppStream entry: $(ls "$work/root/usr/share/metainfo" 2>&1)"
  for element in name summary description launchable screenshot; do
    grep -q "<$element[ >]" "$metainfo" || fail "the AppStream entry has no $element"
  done
  # Its screenshot and home page are addresses on the web, which this check does not fetch.
  appstreamcli validate-tree --no-net --pedantic "$work/root" > "$work/appstream.txt" 2>&1 \
    || { cat "$work/appstream.txt"; fail "appstreamcli validate-tree"; }
else
  echo "SKIP: appstreamcli is missing (package appstream); scripts/setup.sh installs it"
fi

if command -v lintian > /dev/null; then
  status=0
  lintian --display-info --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1 \
    || status=$?
  grep -v "running with root privileges" "$work/lintian.txt" || true
  [ "$status" = 0 ] || fail "lintian --display-info --pedantic reports the tags above"
else
  echo "SKIP: lintian is missing (package lintian); scripts/setup.sh installs it"
fi
echo "package $deb: fields, dependencies, --version, AppStream and lintian checked"
