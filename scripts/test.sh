#!/usr/bin/env bash
# Builds everything and runs every test: the README's test command.
# Each stage is declared with scripts/stage.sh: it prints its name, and the
# first command of it that fails stops the whole run, naming the stage.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh

native_debug() {
    cmake --preset debug >/dev/null
    cmake --build --preset debug
    ctest --preset debug -j "$(nproc)"
}

sanitizers() {
    cmake --preset asan >/dev/null
    cmake --build --preset asan
    ctest --preset asan -j "$(nproc)"
}

chaos_release() {
    cmake --preset release >/dev/null
    cmake --build --preset release >/dev/null
    for seed in 1 2 3 4 5; do
        build/release/korva-sim chaos --seed "$seed" --frames 50000
    done
}

stage "dependencies: what this machine lacks, installed" scripts/install-deps.sh all
stage "native build and tests (debug)" native_debug
stage "sanitizers: every native test under ASan and UBSan" sanitizers
stage "WebAssembly stage: korva-sim.js under node against the native build, every scenario and four chaos seeds" \
    scripts/wasm-stage.sh --native-build build/debug
stage "play page: out/play.html in headless Chromium, played, saved and replayed by korva-sim" \
    scripts/page-stage.sh --native-build build/debug
stage "Wine stage: the shipped KORVA.EXT checked and played under Wine" \
    scripts/wine-stage.sh --native-build build/debug
stage "benchmarks: built in release, the frame benchmark checked, every benchmark run once briefly" \
    scripts/bench.sh --check
stage "chaos: the release build against a host answering at random, five seeds" chaos_release
stage "fuzzers: about a minute each from the committed corpora" scripts/fuzz-short.sh 60
