#!/bin/sh
# Builds and runs TaviTrelvo. This build has no desktop interface yet, so it runs the headless
# lock server on every machine. Extra arguments are passed on (for example --port 50000).
set -eu
cd "$(dirname "$0")/.."
tools/build.sh
exec build/tavitrelvo --headless "$@"
