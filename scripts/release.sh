#!/usr/bin/env bash
# Makes the release a player downloads: dist/korva-VERSION.zip (KORVA.EXT and
# the players' readme, docs/player-readme.txt) and its SHA-256 in
# dist/korva-VERSION.zip.sha256. VERSION is the CMake project's.
#
#   scripts/release.sh [--native-build DIR] [--cold]
#
# Runs the Wine stage first (its options pass through): it builds the module
# and the archive and tests both - the file and its version resource, every
# scenario played under Wine, the archive's entries, its KORVA.EXT against
# dist/KORVA.EXT, and the archive packed again - so only a tested archive
# reaches dist/. The same sources give the same archive, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/wine-stage.sh "$@"

build=build/windows
version="$(cat "$build/korva-version.txt")"
archive="korva-$version.zip"
for f in "$archive" "$archive.sha256"; do
    if [ ! -f "$build/release/$f" ]; then
        echo "release: the build made no $build/release/$f" >&2
        exit 1
    fi
done

mkdir -p dist
# Through temporary names, so that an interrupted copy leaves no half archive.
cp "$build/release/$archive" "dist/.$archive.part"
cp "$build/release/$archive.sha256" "dist/.$archive.sha256.part"
mv -f "dist/.$archive.part" "dist/$archive"
mv -f "dist/.$archive.sha256.part" "dist/$archive.sha256"
(cd dist && sha256sum --check --quiet "$archive.sha256")

echo "release: dist/$archive ($(wc -c <"dist/$archive") bytes), sha256 $(cut -d' ' -f1 "dist/$archive.sha256")"
