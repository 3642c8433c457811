#!/usr/bin/env bash
# The Wine stage: builds the shipped module dist/KORVA.EXT and the stand-in
# host for Windows, checks the file, and plays every scenario under Wine
# against the shipped module, comparing each trace with the native build's.
#
#   scripts/wine-stage.sh [--native-build DIR] [--cold]
#
# --native-build DIR  take korva-sim from this configured native build (the
#                     test command's own) instead of one in build/win-native
# --cold              start from a fresh Wine prefix, as on a new machine
#
# Installs the cross toolchain and Wine first when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

native_dir=""
cold=0
while [ $# -gt 0 ]; do
    case "$1" in
        --native-build) native_dir="$2"; shift 2 ;;
        --cold) cold=1; shift ;;
        *) echo "wine-stage: unknown argument $1" >&2; exit 2 ;;
    esac
done

started=$(date +%s.%N)
export CI="${CI:-true}"
scripts/install-deps.sh core wine </dev/null

if [ -z "$native_dir" ]; then
    echo "== native build for the reference traces (build/win-native) =="
    native_dir=build/win-native
    cmake -S . -B "$native_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVA_BUILD_TESTS=OFF >/dev/null
fi
# Up to date with the tree (nothing to do when the caller has just built it):
# a stale reference would compare the module with an older plug-in.
cmake --build "$native_dir" --target korva-sim korva
native_sim="$(cd "$native_dir" && pwd)/korva-sim"
if [ ! -x "$native_sim" ]; then
    echo "wine-stage: no korva-sim in $native_dir" >&2
    exit 1
fi

echo "== Windows build: dist/KORVA.EXT, ALICE.ASI, korva-play.exe (build/windows) =="
cmake --preset windows -DKORVA_NATIVE_SIM="$native_sim" >/dev/null
cmake --build --preset windows

if [ "$cold" -eq 1 ]; then
    rm -rf build/windows/wineprefix
fi

echo "== file checks and Wine tests =="
# No display: Wine must neither open windows nor wait for one.
env -u DISPLAY -u WAYLAND_DISPLAY ctest --preset windows -j "$(nproc)" </dev/null

finished=$(date +%s.%N)
awk -v a="$started" -v b="$finished" 'BEGIN { printf "wine stage: %.1f s\n", b - a }'
