#!/usr/bin/env bash
# The WebAssembly build's speed beside the native build's, in one run: both
# korva-sim builds play the default session stretched to an hour of game
# time with no trace (steady on-foot frames after the first minute), and
# the play page's time per drawn frame with a hundred blasts on the map.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core wasm browser >&2
cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
cmake --preset wasm >/dev/null && cmake --build --preset wasm >/dev/null
scripts/play.sh >/dev/null
[ -d node_modules/playwright-core ] || PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >/dev/null

fps() {
    local out frames wall
    out=$("$@" run scenarios/default.json --duration 3600000)
    frames=$(sed -n 's/.* in \([0-9]*\) frames of.*/\1/p' <<<"$out")
    wall=$(sed -n 's/^ *wall time *\([0-9.]*\) s.*/\1/p' <<<"$out")
    awk -v f="$frames" -v w="$wall" 'BEGIN { printf "%d frames in %.2f s: %.0f frames/s\n", f, w, f / w }'
}
for i in 1 2 3; do
    echo "native: $(fps build/release/korva-sim)"
    echo "wasm:   $(fps node build/wasm/korva-sim.js)"
done
node tests/web/bench.mjs
