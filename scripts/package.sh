#!/bin/sh
# Builds the Debian package of KORVEN from a clean build folder (build-deb/, or
# the folder given) and lists what it installs. Needs cmake, g++, libsdl2-dev,
# zlib1g-dev, libexpat1-dev and dpkg-dev; runs lintian on the package when it is
# installed.
set -eu
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
rm -rf "$dir"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVEN_TESTS=OFF -DKORVEN_BENCH=OFF
cmake --build "$dir" -j"${KORVEN_JOBS:-2}"
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/korven_*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
if command -v lintian >/dev/null 2>&1; then
    lintian "$deb" || true
fi
echo "package: $deb"
