#!/usr/bin/env bash
# Builds the suite and runs every test, in stages: setup and build (g++), the headless unit and
# end-to-end tests (the install and package checks among them, the package built in Release), the
# unit tests again built with clang under AddressSanitizer and UndefinedBehaviorSanitizer, a short
# run of each fuzz target, the window tests under Xvfb and the web page in headless Chromium. Every
# build treats compiler warnings as errors.
#
# Each stage's whole output goes to build-logs/STAGE.log; the terminal shows a line as each stage
# starts, the end of a failed stage's log, and at the end one line per stage and the total. The
# exit status is 0 when no stage failed. JOBS sets the parallel jobs (default: every processor).
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
# The one place where this command's builds are told to stop at a warning.
werror=-DSUITE_WERROR=ON
logs=$PWD/build-logs
mkdir -p "$logs"

# ---------------------------------------------------------------- The stages
# Each runs with `set -e` in a subshell of its own; exit status 77 means skipped, the reason being
# the log's last line.

setup_and_build() {
  scripts/setup.sh "$werror"
}

# The package is built first (Release, as a packager builds it, warnings as errors too), so that its
# check among the tests finds it ready.
headless_tests() {
  scripts/package.sh "$werror"
  ctest --test-dir build --output-on-failure -j "$jobs" -LE window
}

# The whole tree again with the other compiler, clang, under the sanitizers: the window and the
# benchmarks are built too (their tests need a display), and so are the fuzz targets, which the
# next stage runs. The install and package checks ran above; here they would only package again.
# Every part is named, so that a folder configured otherwise before builds the whole tree too.
sanitized_unit_tests() {
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_COMPILER=clang -DSUITE_WINDOW=ON -DSUITE_BENCH=ON -DSUITE_TESTS=ON -DSUITE_FUZZ=ON "$werror"
  cmake --build build-sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE "window|install|fuzz"
}

# The fuzz targets of the sanitizers' build.
fuzz_targets() {
  [ -f fuzz/CMakeLists.txt ] || { echo "no fuzz targets in this tree"; exit 77; }
  cmake --build build-sanitize -j "$jobs" --target fuzzers
  ctest --test-dir build-sanitize --output-on-failure -L fuzz
}

window_tests() {
  ctest --test-dir build -N -L window | grep -q "Total Tests: [1-9]" || { echo "this build has no window"; exit 77; }
  command -v xvfb-run > /dev/null || { echo "needs xvfb-run (package xvfb; scripts/setup.sh installs it)"; exit 77; }
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -L window
}

# The web page in headless Chromium, when emscripten, chromium and node are there.
web_page() {
  if ! command -v emcc > /dev/null || ! command -v chromium > /dev/null || ! command -v node > /dev/null; then
    echo "needs emscripten, chromium and node (scripts/setup.sh installs them)"
    exit 77
  fi
  scripts/build-web.sh "$werror"
  (cd tests/web && npm ci --no-audit --no-fund --silent)
  timeout 300 node tests/web/run.mjs build-web/page build/bin/suite
}

# ---------------------------------------------------------------- Running them

summary=()
passed=0 skipped=0 failures=0
started=$SECONDS

duration() { printf '%dm %02ds' $(($1 / 60)) $(($1 % 60)); }

# What a stage's log says of its tests: ctest's count, the browser tests' line, or the skip's reason.
result_of() {
  local log=$1 status=$2 line
  if [ "$status" = 77 ]; then
    tail -n 1 "$log"
    return
  fi
  line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$log" | tail -n 1)
  if [ -n "$line" ]; then
    sed -E 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\2 tests, \1 failed/' <<< "$line"
    return
  fi
  line=$(grep -E "^browser tests: " "$log" | tail -n 1)
  if [ -n "$line" ]; then
    echo "${line#browser tests: }"
    return
  fi
  [ "$status" = 0 ] && echo "done" || echo "exit status $status"
}

# How many tests a stage's log counts as passed and failed: ctest's line, or the browser tests'
# "ok" and "FAIL" lines.
tests_passed=0 tests_failed=0
count_tests() {
  local log=$1 line total failed
  line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$log" | tail -n 1)
  if [ -n "$line" ]; then
    failed=$(sed -E 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<< "$line")
    total=$(sed -E 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<< "$line")
    tests_passed=$((tests_passed + total - failed))
    tests_failed=$((tests_failed + failed))
    return
  fi
  tests_passed=$((tests_passed + $(grep -cE "^ok " "$log")))
  tests_failed=$((tests_failed + $(grep -cE "^FAIL " "$log")))
}

# run_stage NAME FUNCTION: runs it, its output into build-logs/NAME.log, and notes its summary line.
run_stage() {
  local name=$1 function=$2 log=$logs/$1.log from=$SECONDS status verdict
  echo "== $name (log: build-logs/$name.log)"
  ( set -e; "$function" ) > "$log" 2>&1
  status=$?
  case $status in
    0) verdict=passed; passed=$((passed + 1)) ;;
    77) verdict=skipped; skipped=$((skipped + 1)) ;;
    *) verdict=FAILED
       failures=$((failures + 1))
       echo "-- the end of build-logs/$name.log:"
       tail -n 40 "$log" | sed 's/^/   /' ;;
  esac
  [ "$status" = 77 ] || count_tests "$log"
  summary+=("$(printf '%-24s %-8s %-44s %s' "$name" "$verdict" "$(result_of "$log" "$status")" "$(duration $((SECONDS - from)))")")
  return $status
}

print_summary() {
  echo
  printf '%s\n' "${summary[@]}"
  echo "total: ${#summary[@]} stages, $passed passed, $skipped skipped, $failures failed, in $(duration $((SECONDS - started)))"
  echo "tests: $tests_passed passed, $tests_failed failed"
}

# Nothing else can run without the build.
if ! run_stage setup-and-build setup_and_build; then
  print_summary
  exit 1
fi
run_stage headless-tests headless_tests
run_stage sanitized-unit-tests sanitized_unit_tests
run_stage fuzz-targets fuzz_targets
run_stage window-tests window_tests
run_stage web-page web_page
print_summary
[ "$failures" = 0 ]
