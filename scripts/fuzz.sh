#!/usr/bin/env bash
# Builds the libFuzzer targets with the address and undefined-behaviour sanitizers
# (clang; installed when missing) and runs each on a scratch copy of its seed
# corpus for a fixed time. A finding fails the run; the input that caused it is
# kept in build-fuzz/findings/.
#
#   ./scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVEN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${KORVEN_JOBS:-2}"
seconds="${1:-30}"

missing=()
for package in clang libclang-rt-dev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEN_FUZZ=ON \
    -DKORVEN_TESTS=OFF -DKORVEN_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -g -O1" >/dev/null

targets=(kv_fuzz stl_fuzz part_fuzz bmp_fuzz obj_fuzz ply_fuzz threemf_fuzz settings_fuzz stl2kv_fuzz render_fuzz)
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

findings="$build/findings"
mkdir -p "$findings"
failed=()
for target in "${targets[@]}"; do
    name="${target%_fuzz}"
    seeds=("$root/tests/fuzz/corpus/$name")
    [ "$name" = render ] && seeds=("$root/tests/fuzz/corpus/kv" "$root/tests/fuzz/corpus/stl")
    work="$(mktemp -d)"
    echo "== $target, ${seconds} s"
    if ! "$build/tests/fuzz/$target" "$work" "${seeds[@]}" -max_total_time="$seconds" -max_len=4096 \
        -artifact_prefix="$findings/$name-" -print_final_stats=0 >"$build/$target.log" 2>&1; then
        failed+=("$target")
        tail -n 30 "$build/$target.log"
    fi
    rm -rf "$work"
done
if [ "${#failed[@]}" -gt 0 ]; then
    echo "Findings in: ${failed[*]} (inputs in $findings)"
    exit 1
fi
echo "No findings in ${#targets[@]} targets."
