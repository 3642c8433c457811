#!/usr/bin/env bash
# The soak: ten million frames (about 92 hours of game time at 33 ms) of a
# mixed session and of chaos, in Release, each in a process of its own, with
# peak memory read at one and at ten million frames (HARDENING.md keeps the
# figures). A third run keeps the world's logs and old records as korva-sim
# does for its reports, to show what they cost. Fails on a host fault or
# when the script holds more than it may.
#
#   scripts/soak.sh [frames]
set -euo pipefail
cd "$(dirname "$0")/.."

frames="${1:-10000000}"
scripts/install-deps.sh core
cmake -S . -B build/soak -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/soak --target korva_soak korva >/dev/null

echo "== soak: mixed session, $frames frames =="
build/soak/korva_soak --mode mixed --frames "$frames"
echo "== soak: chaos, $frames frames =="
build/soak/korva_soak --mode chaos --frames "$frames"
echo "== soak: mixed session keeping the logs and records, $frames frames =="
build/soak/korva_soak --mode mixed --frames "$frames" --records keep
