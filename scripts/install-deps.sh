#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing Korva.
# Only missing packages are installed; apt-get update runs once, and only
# when something is missing. Safe to run again and again.
#
#   scripts/install-deps.sh [core|wine|wasm|browser|fuzz|perf|bench|all]...
#
# bench is what the benchmarks alone link: Boost.Context, the switch the
# stand-in host's own is measured against.
set -euo pipefail

declare -A GROUPS_PKGS=(
    [core]="cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev libfmt-dev python3"
    [wine]="g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-tools wine wine32:i386"
    # emscripten's compilers and node for its tools; the header-only
    # libraries the WebAssembly build takes from the machine's /usr/include.
    [wasm]="emscripten nodejs nlohmann-json3-dev libcli11-dev libfmt-dev"
    [browser]="chromium"
    [fuzz]="clang libclang-rt-14-dev"
    [perf]="valgrind time"
    [bench]="libboost-context-dev"
)

want=("$@")
[ ${#want[@]} -eq 0 ] && want=(core)
[ "${want[0]}" = all ] && want=(core wine wasm browser fuzz perf bench)

missing=()
need_i386=0
for group in "${want[@]}"; do
    for pkg in ${GROUPS_PKGS[$group]}; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
            case "$pkg" in *:i386) need_i386=1 ;; esac
        fi
    done
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ "$need_i386" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -q i386; then
    # Wine's 32-bit part comes from the i386 architecture.
    $SUDO dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
