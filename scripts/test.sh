#!/usr/bin/env bash
# Builds everything and runs every test: the README's test command.
# Each stage prints what it runs; the first failure stops the script.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh all

echo "== native build and tests (debug) =="
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug -j "$(nproc)"

# Further stages add themselves below, one line each.
echo "== sanitizers: every native test under ASan and UBSan ==" && cmake --preset asan >/dev/null && cmake --build --preset asan && ctest --preset asan -j "$(nproc)"
echo "== WebAssembly stage: korva-sim.js under node against the native build, every scenario and four chaos seeds ==" && scripts/wasm-stage.sh --native-build build/debug
echo "== play page: out/play.html in headless Chromium, played, saved and replayed by korva-sim ==" && scripts/page-stage.sh --native-build build/debug
echo "== Wine stage: the shipped KORVA.EXT checked and played under Wine ==" && scripts/wine-stage.sh --native-build build/debug
echo "== benchmarks: built in release, the frame benchmark checked, every benchmark run once briefly ==" && scripts/bench.sh --check
echo "== chaos: the release build against a host answering at random, five seeds ==" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null && for seed in 1 2 3 4 5; do build/release/korva-sim chaos --seed "$seed" --frames 50000 || exit 1; done
echo "== fuzzers: two minutes among them from the committed corpora ==" && scripts/fuzz-short.sh 60
