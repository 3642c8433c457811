#!/usr/bin/env bash
# Runs each fuzzer for a short while (about a minute each, or the seconds
# given) from its committed seed corpus, under ASan and UBSan: a stage of
# the test command. A crash, a sanitizer report, a broken invariant, a leak
# or an input that runs for more than 10 s fails the stage; the input that
# did it is kept as out/fuzz/<fuzzer>-crash-... (replay it with the fuzzer
# binary, or with build/debug/korva_fuzz_<name>_replay under a debugger).
# New inputs found on the way go to a scratch directory, not the corpus.
#
#   scripts/fuzz-short.sh [seconds-per-fuzzer]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
scripts/install-deps.sh core fuzz

cmake --preset fuzz >/dev/null
targets=(korva_fuzz_plugin korva_fuzz_scenario)
cmake --build --preset fuzz --target "${targets[@]}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p out/fuzz

for target in "${targets[@]}"; do
    name="${target#korva_fuzz_}"
    mkdir -p "$scratch/$name"
    dict=()
    [ -f "fuzz/$name.dict" ] && dict=("-dict=fuzz/$name.dict")
    # The scenario reader takes inputs far longer than its nesting limit (64
    # levels), under a memory limit that quadratic memory in the nesting or
    # in a member's name would pass (cmake/Fuzz.cmake's replay holds its
    # corpus to the same 1024 MB).
    limits=(-rss_limit_mb=2048)
    [ "$name" = scenario ] && limits=(-max_len=131072 -rss_limit_mb=1024)
    log="out/fuzz/$name.log"
    echo "== fuzz $name for ${seconds}s (log: $log) =="
    if ! "build/fuzz/$target" -max_total_time="$seconds" -timeout=10 "${limits[@]}" \
        -print_final_stats=1 -artifact_prefix="out/fuzz/$name-" "${dict[@]}" \
        "$scratch/$name" "fuzz/corpus/$name" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz $name: FAILED (input kept under out/fuzz/)" >&2
        exit 1
    fi
    grep -E '^#[0-9]+ +DONE|^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
done
echo "fuzz: every fuzzer ran clean"
