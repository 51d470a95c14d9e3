#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix elsewhere and runs the installed suite
# from there: a program headless, and keypiano loading the sample that the suite copied from the
# moved share/suite into the documents folder's Suite; then checks that `suite` is the one command
# on the PATH and suite.1 the one man page, the programs' own executables in lib/suite, the desktop
# entry, the icons and the documents.
# install_check.sh BUILD_DIR DELIVERABLE...
set -euo pipefail
build=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/first" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
mv "$work/first" "$work/moved"
P=$work/moved

for f in bin/suite share/man/man1/suite.1.gz share/applications/suite.desktop share/metainfo/org.example.suite.metainfo.xml \
         share/doc/suite/README.md share/doc/suite/copyright share/suite/keypiano/primjer.muz; do
  [ -f "$P/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  icon=$P/share/icons/hicolor/${size}x${size}/apps/suite.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  # The PNG header holds the width and height at bytes 16 to 23.
  read -r w h < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done
[ "$(ls "$P/bin")" = "suite" ] || fail "bin holds more than suite: $(ls "$P/bin" | tr '\n' ' ')"
[ "$(ls "$P/share/man/man1")" = "suite.1.gz" ] || fail "man1 holds more than suite.1.gz: $(ls "$P/share/man/man1" | tr '\n' ' ')"
[ $# -gt 0 ] || fail "no deliverables named"
for name in "$@"; do
  [ -x "$P/lib/suite/$name" ] || fail "deliverable $name is not in lib/suite"
done
[ "$(ls "$P/lib/suite" | wc -l)" = $# ] || fail "lib/suite holds other files: $(ls "$P/lib/suite" | tr '\n' ' ')"
[ ! -e "$P/lib/suite/demo" ] || fail "the test program demo is installed"
grep -qx "Exec=suite --documents" "$P/share/applications/suite.desktop" || fail "the desktop entry does not start the suite in its documents folder"
[ "$(ls "$P/share/applications")" = "suite.desktop" ] || fail "one desktop entry, the launcher's, and no other"

# Runs from the moved prefix, in an empty folder, with a home of its own.
home=$work/home
cwd=$work/cwd
mkdir -p "$home" "$cwd"
export HOME=$home XDG_CONFIG_HOME=$home/.config
unset DISPLAY WAYLAND_DISPLAY XDG_DOCUMENTS_DIR

"$P/bin/suite" demo --headless --cwd "$cwd" --out "$work/demo" 2> "$work/demo.err" || fail "demo ended with $?: $(cat "$work/demo.err")"
[ -s "$work/demo/screen.txt" ] || fail "demo showed nothing"

# The installed sample is replaced by a tune of three notes on key 9, so that a tune heard from it
# can only have come from the moved prefix, through the copy in ~/Documents/Suite.
{ printf '\375\000\020\100\234\364\001\011\011\011'; head -c 497 /dev/zero; } > "$P/share/suite/keypiano/primjer.muz"
printf 'wait učitati\nline d\nwait Otipkajte\nline primjer\nsleep 20\n' > "$work/load.txt"
(cd "$cwd" && "$P/bin/suite" --documents keypiano --headless --script "$work/load.txt" --out "$work/kp") 2> "$work/kp.err" \
  || fail "keypiano ended with $?: $(cat "$work/kp.err")"
tones=$(grep -c '"ev":"tone"' "$work/kp/events.jsonl" || true)
[ "$tones" = 3 ] || fail "keypiano played $tones tones of the sample, not its 3: $(tail -1 "$work/kp/events.jsonl")"
[ "$(grep '"ev":"tone"' "$work/kp/events.jsonl" | sed 's/.*"hz":\([0-9.]*\).*/\1/' | sort -u | wc -l)" = 1 ] \
  || fail "the three tones of key 9 are one note"
for f in primjer.muz music1.txt music2.txt; do
  [ -f "$home/Documents/Suite/$f" ] || fail "the sample $f is not in ~/Documents/Suite"
done
cmp -s "$P/share/suite/keypiano/primjer.muz" "$home/Documents/Suite/primjer.muz" || fail "the copied sample differs"
[ -z "$(ls -A "$cwd")" ] || fail "a run in the documents folder wrote into the current folder: $(ls -A "$cwd")"

# A program's own executable answers from lib/suite; without a display it says so in one line.
out=$("$P/lib/suite/payroll" --version) || fail "lib/suite/payroll --version failed"
[ "$out" = "payroll (Suite) $("$P/bin/suite" --version | cut -d' ' -f2)" ] || fail "lib/suite/payroll --version says: $out"
status=0
"$P/bin/suite" hangman > "$work/nodisplay.out" 2> "$work/nodisplay.err" || status=$?
[ "$status" = 6 ] || fail "suite hangman without a display exits with $status, not 6"
[ "$(wc -l < "$work/nodisplay.err")" = 1 ] || fail "suite hangman without a display says more than one line: $(cat "$work/nodisplay.err")"

if command -v man > /dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$P/share/man/man1/suite.1.gz" 2>&1 > "$work/man.txt") || fail "man -l failed"
  [ -z "$warnings" ] || fail "man warns: $warnings"
  grep -q "payroll" "$work/man.txt" || fail "the man page does not render its programs"
else
  echo "SKIP: man is missing (package man-db); scripts/setup.sh installs it"
fi
if command -v desktop-file-validate > /dev/null; then
  out=$(desktop-file-validate "$P/share/applications/suite.desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
else
  echo "SKIP: desktop-file-validate is missing (package desktop-file-utils); scripts/setup.sh installs it"
fi
echo "installed, moved and run from $P"
