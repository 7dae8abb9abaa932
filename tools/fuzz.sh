#!/bin/sh
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz and runs each one for a
# while; any crash, sanitizer report or broken invariant fails the script.
# Usage: tools/fuzz.sh [seconds per target, default 30]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-30}
jobs=$(nproc 2>/dev/null || echo 4)
targets="ParseFuzz HeadReaderFuzz"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTT_BUILD_TESTS=OFF -DTT_BUILD_FUZZ=ON >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz -j "$jobs" --target $targets

for target in $targets; do
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  if [ -z "$(ls -A "$corpus")" ]; then
    # Seeds: a plain request, one with query and headers, an almost-terminated head.
    printf 'GET /health HTTP/1.1\r\n\r\n' >"$corpus/health"
    printf 'get acquire?file=%%2Ftmp%%2Fa%%20b&agent=x&agent=y&flag HTTP/1.1\r\nOrigin:  x \r\nX-A: 1\r\n\r\n' >"$corpus/acquire"
    printf '\001\002\003\004GET /release?file=/a HTTP/1.1\r\nHost: x\r\n\r' >"$corpus/partial"
  fi
  echo "fuzz: $target for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=0 "build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len=70000 \
    -timeout=10 -rss_limit_mb=4096 -dict=tests/fuzz/http.dict -artifact_prefix="build-fuzz/$target-" "$corpus" \
    2>"build-fuzz/$target.log" || { tail -n 60 "build-fuzz/$target.log" >&2; echo "fuzz: $target FAILED" >&2; exit 1; }
  grep -E '^Done|#[0-9]+.*DONE' "build-fuzz/$target.log" | tail -n 1 || true
done
echo "fuzz: no crashes"
