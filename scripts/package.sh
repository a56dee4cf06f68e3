#!/bin/sh
# Builds the Debian package of KORVEN and lists what it installs. Needs cmake,
# g++, libsdl2-dev, zlib1g-dev, libexpat1-dev and dpkg-dev; runs lintian on the
# package when it is installed.
#
#   scripts/package.sh [FOLDER]          a clean Release build in FOLDER (build-deb/
#                                        by default), packaged there
#   scripts/package.sh --built DIR OUT   the build already in DIR packaged as it
#                                        is, into the folder OUT (the package test)
set -eu
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--built" ]; then
    [ $# -eq 3 ] || { echo "usage: $0 --built BUILD_DIR OUT_DIR" >&2; exit 2; }
    mkdir -p "$3"
    out=$(cd "$3" && pwd)
    (cd "$2" && cpack -G DEB -B "$out")
else
    dir=${1:-build-deb}
    rm -rf "$dir"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVEN_TESTS=OFF -DKORVEN_BENCH=OFF
    cmake --build "$dir" -j"${KORVEN_JOBS:-2}"
    (cd "$dir" && cpack -G DEB)
    out=$dir
fi
deb=$(ls "$out"/korven_*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
if command -v lintian >/dev/null 2>&1; then
    lintian "$deb" || true
fi
echo "package: $deb"
