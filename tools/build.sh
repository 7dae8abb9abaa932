#!/bin/sh
# Builds the program into build/ (installing missing Debian packages first).
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTT_BUILD_TESTS=OFF >/dev/null
cmake --build build --target tavitrelvo
