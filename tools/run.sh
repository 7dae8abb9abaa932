#!/bin/sh
# Builds and runs TaviTrelvo: the tray application where there is a display (X11 or Wayland),
# the headless lock server where there is none (a server, a container, an ssh session).
# Extra arguments are passed on (for example --port 50000, or --background).
set -eu
cd "$(dirname "$0")/.."
tools/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/tavitrelvo "$@"
fi
exec build/tavitrelvo --headless "$@"
