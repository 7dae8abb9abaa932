#!/bin/sh
# Builds the desktop's test suites (widgets, popover, window, render, app) and the monkey test
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and runs them. Any sanitizer
# report fails the run, also one from a child process whose exit status a test does not look at:
# every report is written to build-asan/sanitizer-reports and printed at the end.
# Extra arguments go to ctest (for example: -R Monkey).
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh test
jobs=$(nproc 2>/dev/null || echo 4)
folders="widgets popover window render app monkey"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTT_BUILD_TESTS=ON -DTT_WERROR=ON -DTT_SANITIZE=ON \
  >/dev/null
# Only these suites (and the program, which the render tests start); the rest of the tree is
# covered by the plain build.
targets="tavitrelvo"
for folder in $folders; do
  for source in tests/"$folder"/*Test.cpp; do
    [ -e "$source" ] || continue
    targets="$targets ${folder}_$(basename "$source" .cpp)"
  done
done
# shellcheck disable=SC2086
cmake --build build-asan -j "$jobs" --target $targets

reports="$PWD/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# Leaks count too, with no suppressions: what Qt and fontconfig keep until the process ends is
# still reachable then, and these suites leave nothing else behind.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
export QT_QPA_PLATFORM=offscreen

labels=$(echo "$folders" | tr ' ' '|')
status=0
(cd build-asan && ctest --output-on-failure --timeout 300 -j "$jobs" -L "^($labels)\$" "$@") || status=$?

if [ -n "$(ls -A "$reports")" ]; then
  for report in "$reports"/*; do
    echo "== sanitizer report $(basename "$report") ==" >&2
    cat "$report" >&2
  done
  echo "sanitize: sanitizer reports found" >&2
  status=1
fi
exit "$status"
