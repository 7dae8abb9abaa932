#!/bin/sh
# Installs the Debian 12 packages this project needs, skipping those already present.
# Usage: tools/install-deps.sh [build|test|bench|packaging]   (default: build)
# Works as root (apt-get directly) and as a user with sudo.
set -eu

profile=${1:-build}

build_pkgs="g++ cmake ninja-build pkg-config
qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
nlohmann-json3-dev libssl-dev libtomlplusplus-dev python3
libicu-dev python3-fonttools fonts-dejavu-core fonts-material-design-icons-iconfont fonts-noto-cjk
libgif-dev libxcb1-dev"
test_pkgs="googletest libgtest-dev libgmock-dev python3 dbus-daemon python3-dbusmock python3-dbus
libnotify-bin locales btrfs-progs git clang libclang-rt-14-dev nodejs npm libbenchmark-dev
xvfb trayer xdotool x11-utils imagemagick dbus-x11 libxcb-cursor0
desktop-file-utils appstream systemd man-db zsh"
bench_pkgs="nginx wrk openssl etcd-server"
# The Debian package (dpkg-shlibdeps finds its library dependencies), its lint and the clean root it
# is tried in.
packaging_pkgs="dpkg-dev lintian debootstrap"

case "$profile" in
  build) want=$build_pkgs ;;
  test) want="$build_pkgs $test_pkgs" ;;
  bench) want="$build_pkgs $test_pkgs $bench_pkgs" ;;
  packaging) want="$build_pkgs $packaging_pkgs" ;;
  *) echo "usage: $0 [build|test|bench|packaging]" >&2; exit 64 ;;
esac

missing=""
for p in $want; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *"ok installed"*) ;;
    *) missing="$missing $p" ;;
  esac
done

# nodejs from another source may ship npm inside it; do not fight it.
if command -v npm >/dev/null 2>&1; then
  missing=$(printf '%s\n' $missing | grep -vx npm | tr '\n' ' ' || true)
  command -v node >/dev/null 2>&1 && missing=$(printf '%s\n' $missing | grep -vx nodejs | tr '\n' ' ' || true)
fi

[ -n "$(echo $missing)" ] || exit 0

# sudo resets the environment, so the non-interactive front end is passed through env.
if [ "$(id -u)" -eq 0 ]; then
  run() { env DEBIAN_FRONTEND=noninteractive "$@"; }
elif command -v sudo >/dev/null 2>&1; then
  run() { sudo env DEBIAN_FRONTEND=noninteractive "$@"; }
else
  echo "install-deps: missing packages:$missing; run as root or install sudo" >&2
  exit 1
fi

echo "install-deps: installing$missing" >&2
run apt-get update -qq
# shellcheck disable=SC2086
run apt-get install -y -qq --no-install-recommends $missing >/dev/null
