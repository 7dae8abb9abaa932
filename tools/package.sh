#!/bin/sh
# Builds the Debian package into build-package/ (tavitrelvo_<version>_<arch>.deb) for the /usr
# prefix, with Debian's own compiler and linker flags (fortified functions, read-only relocations).
# Prints the package's path last.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh packaging
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DTT_BUILD_TESTS=OFF -DTT_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-package --target package >&2
version=$(sed -n 's/^project(TaviTrelvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
echo "build-package/tavitrelvo_${version}_$(dpkg --print-architecture).deb"
