#!/bin/sh
# Builds every test (and, so they never rot, the benchmarks) with warnings as errors and runs
# the tests through ctest.
# Extra arguments go to ctest (for example: -L core, -R Snapshot).
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh test
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTT_BUILD_TESTS=ON -DTT_BUILD_BENCH=ON -DTT_WERROR=ON >/dev/null
cmake --build build-tests -j "$jobs"
# The MCP SDK client test drives the MCP server script with the official SDK, and the agent tests
# run the coding agents themselves, all from npm at pinned versions; without them those tests skip,
# except under CI (the CI variable set), where they fail.
npm_missing="will skip"
case "${CI:-}" in "" | false | 0) ;; *) npm_missing="will fail (CI is set)" ;; esac
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  (cd tests/mcp && npm ci --no-audit --no-fund --loglevel=error) || echo "npm ci failed in tests/mcp; the MCP SDK test $npm_missing"
  (cd tests/agents-e2e && npm ci --no-audit --no-fund --loglevel=error) ||
    echo "npm ci failed in tests/agents-e2e; the agent tests $npm_missing"
else
  echo "node or npm not found; the MCP SDK test and the agent tests $npm_missing"
fi
export QT_QPA_PLATFORM=offscreen
cd build-tests
ctest --output-on-failure --timeout 300 -j "$jobs" "$@"
