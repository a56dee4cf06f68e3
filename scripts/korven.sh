#!/usr/bin/env bash
# Sets up, builds and runs KORVEN, or runs every test. Installs the Debian packages
# that are missing (apt-get, with sudo when not root), builds in Release into build/
# (or $KORVEN_BUILD_DIR) with two jobs (or $KORVEN_JOBS).
#
#   ./scripts/korven.sh run [model file]   build and start the editor
#   ./scripts/korven.sh test               build everything and run all tests
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVEN_BUILD_DIR:-$root/build}"
jobs="${KORVEN_JOBS:-2}"

# What building the editor needs; the tests and benchmarks add their libraries.
build_packages=(g++ cmake make libsdl2-dev zlib1g-dev libexpat1-dev)
# The end-to-end test runs the editor under a virtual X server, types with xdotool
# and reads the window back with xwd (x11-apps).
test_packages=(libgtest-dev libbenchmark-dev xvfb xdotool x11-apps)

usage() {
    echo "usage: $0 run [model file]   build and start the editor"
    echo "       $0 test               build and run every test"
}

install_missing() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
            missing+=("$package")
        fi
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# configure ON|OFF: with or without the test binary and the benchmarks.
configure() {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEN_TESTS="$1" -DKORVEN_BENCH="$1"
}

command="${1:-}"
case "$command" in
    run)
        shift
        install_missing "${build_packages[@]}"
        configure OFF
        cmake --build "$build" -j "$jobs" --target korven
        exec "$build/korven" "$@"
        ;;
    test)
        install_missing "${build_packages[@]}" "${test_packages[@]}"
        configure ON
        cmake --build "$build" -j "$jobs"
        ctest --test-dir "$build" --output-on-failure -j "$jobs"
        ;;
    -h | --help | help)
        usage
        ;;
    *)
        usage >&2
        exit 2
        ;;
esac
