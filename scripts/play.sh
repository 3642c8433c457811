#!/usr/bin/env bash
# Builds the play page and says where it is: out/play.html, one file that
# plays Korva in the browser (it fetches nothing, and opens from file://).
# Installs emscripten first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core wasm >&2
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target korva_play_page >/dev/null
mkdir -p out
cp build/wasm/play.html out/play.html
echo "The play page: $(pwd)/out/play.html (open it in a browser; keys and buttons are listed on it)"
