#!/usr/bin/env bash
# The README's main command: builds the plug-in and the stand-in host, then
# plays the default session and prints what happened.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core >&2
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
mkdir -p out
exec build/release/korva-sim run "$@"
