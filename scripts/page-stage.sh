#!/usr/bin/env bash
# The play page's stage: builds out/play.html and tests it in Debian's
# Chromium (headless, from file://) through playwright-core, comparing the
# trace of what the test played with korva-sim's replay of the saved
# scenario.
#
#   scripts/page-stage.sh [--native-build DIR]
#
# --native-build DIR  the native build whose korva-sim replays the saved
#                     scenario (default build/debug, built when missing)
#
# Installs emscripten, Chromium and the npm packages (playwright-core, no
# browser of its own) first when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

native_dir=build/debug
while [ $# -gt 0 ]; do
    case "$1" in
        --native-build) native_dir="$2"; shift 2 ;;
        *) echo "page-stage: unknown argument $1" >&2; exit 2 ;;
    esac
done

scripts/install-deps.sh core wasm browser </dev/null
if [ ! -f "$native_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$native_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$native_dir" --target korva-sim korva >/dev/null
scripts/play.sh
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
KORVA_NATIVE_SIM="$(cd "$native_dir" && pwd)/korva-sim" node --test tests/web/ </dev/null
