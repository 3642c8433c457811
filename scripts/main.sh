#!/usr/bin/env bash
# The README's main command: builds the plug-in and the stand-in host, then
# plays the default session (or the scenario given), prints what happened
# and leaves a report page at out/report.html.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core >&2
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
mkdir -p out
build/release/korva-sim run --report out/report.html "$@"
echo "Open out/report.html in a browser for the map and the charts."
echo "To play Korva yourself in the browser: scripts/play.sh, then open out/play.html."
