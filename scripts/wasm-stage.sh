#!/usr/bin/env bash
# The WebAssembly stage: builds the wasm preset (korva-sim.js for node, the
# play page's program) and plays every example scenario and some chaos seeds
# with it, comparing each trace and what it prints with the native build's.
#
#   scripts/wasm-stage.sh [--native-build DIR]
#
# --native-build DIR  take korva-sim from this configured native build (the
#                     test command's own) instead of one in build/wasm-native
#
# Installs emscripten first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

native_dir=""
while [ $# -gt 0 ]; do
    case "$1" in
        --native-build) native_dir="$2"; shift 2 ;;
        *) echo "wasm-stage: unknown argument $1" >&2; exit 2 ;;
    esac
done

started=$(date +%s.%N)
scripts/install-deps.sh core wasm </dev/null

if [ -z "$native_dir" ]; then
    echo "== native build for the reference traces (build/wasm-native) =="
    native_dir=build/wasm-native
    cmake -S . -B "$native_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVA_BUILD_TESTS=OFF >/dev/null
fi
# Up to date with the tree: a stale reference would compare with an older
# plug-in.
cmake --build "$native_dir" --target korva-sim korva
native_sim="$(cd "$native_dir" && pwd)/korva-sim"

echo "== WebAssembly build: build/wasm/korva-sim.js =="
cmake --preset wasm -DKORVA_NATIVE_SIM="$native_sim" >/dev/null
cmake --build --preset wasm

echo "== the WebAssembly build against the native one =="
ctest --preset wasm -j "$(nproc)" </dev/null

finished=$(date +%s.%N)
awk -v a="$started" -v b="$finished" 'BEGIN { printf "wasm stage: %.1f s\n", b - a }'
