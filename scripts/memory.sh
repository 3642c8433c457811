#!/usr/bin/env bash
# What a long session and a large input cost: the peak memory (resident, of
# the program and what it starts) and the wall time of
#   - keypad 5 held for 650 s at 1 ms frames (the ring's animation made long
#     enough to last it out), with and without --report, and the report's size;
#   - ten such holds in one session (a 24-hour session allows some 140);
#   - a steady walk of 24 hours (the player's way on the map);
#   - a scenario whose anim_load_delay_by_group names 100,000 and 300,000
#     animation groups, and one of 4 MiB of scripted draws (the most values
#     a scenario the reader accepts may hold);
#   - korva-sim diff of a trace line nested 100,000 deep, and of two copies of
#     a long session's trace.
# Natively from build/release, in the WebAssembly runner when
# build/wasm/korva-sim.js is there (scripts/wasm-stage.sh builds it), and the
# hold under Wine when the Wine stage has built korva-play.exe.
# BENCHMARKS.md keeps the figures. A measure, not a test: it fails only when
# a run does not end as it should.
#
#   scripts/memory.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh core perf
cmake --preset release >/dev/null
cmake --build --preset release --target korva-sim korva >/dev/null
native=(build/release/korva-sim)
wasm=()
if [ -f build/wasm/korva-sim.js ] && command -v node >/dev/null; then
    wasm=(node build/wasm/korva-sim.js)
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
def write(name, scenario):
    with open(f"{work}/{name}", "w") as f:
        json.dump(scenario, f)
long_ring = {"armour": 4000000000, "max_armour": 2147483647,
             "anim_duration_ms": {"PED/HANDSUP": 600000}}
write("hold.json", {"name": "keypad 5 held 650 s", "frame_ms": 1, "duration_ms": 660000,
                    "world": long_ring,
                    "events": [{"at_ms": 10000, "do": "hold", "key": "NUMPAD5",
                                "for_ms": 650000}]})
write("holds.json", {"name": "ten holds", "frame_ms": 1, "duration_ms": 6610000,
                     "world": long_ring,
                     "events": [{"at_ms": 10000 + i * 660000, "do": "hold", "key": "NUMPAD5",
                                 "for_ms": 650000} for i in range(10)]})
write("walk.json", {"name": "a day's walk", "duration_ms": 86400000,
                    "events": [{"at_ms": 1000, "do": "go", "heading": 30, "speed": 3}]})
for n in (100000, 300000):
    write(f"names{n}.json", {"world": {"anim_load_delay_by_group":
                                       {f"G{i}": 1 for i in range(n)}}})
# The largest scenario the reader accepts, near 4 MiB: two million draws.
values = ",".join(["0"] * 10000)
events, size = [], 0
while size < 4 * 1024 * 1024 - 50000:
    e = '{"at_ms":%d,"do":"draws","values":[%s]}' % (len(events), values)
    events.append(e)
    size += len(e) + 1
with open(f"{work}/draws.json", "w") as f:
    f.write('{"duration_ms":1000,"events":[' + ",".join(events) + "]}")
head = '{"format":"korva-trace","version":1,"scenario":"s","seed":1,"frame_ms":33}\n'
with open(f"{work}/deep.jsonl", "w") as f:
    f.write(head + '{"seq":0,"t":0,"fn":"Wait","args":[' + "[" * 100000 + "]" * 100000 + ']}\n')
PY

# Peak resident memory (MB, GNU time's) and wall time (s) of a command; its
# status must be the one given.
measure() {
    local label="$1" want="$2"
    shift 2
    local status=0
    /usr/bin/time -o "$work/time" -f "%M %e" "$@" >/dev/null 2>&1 || status=$?
    # GNU time says first when the command failed; the figures are last.
    read -r peak_kb wall_s < <(tail -n 1 "$work/time")
    printf '  %-44s %8.1f MB %8.2f s   (exit %s)\n' "$label" "$(awk -v kb="$peak_kb" 'BEGIN { print kb / 1024 }')" \
        "$wall_s" "$status"
    [ "$status" = "$want" ]
}

for build in native wasm; do
    if [ "$build" = wasm ]; then
        [ ${#wasm[@]} -gt 0 ] || { echo "== wasm: build/wasm/korva-sim.js not built, skipped =="; continue; }
        sim=("${wasm[@]}")
    else
        sim=("${native[@]}")
    fi
    echo "== $build: peak memory and wall time =="
    measure "keypad 5 held 650 s" 0 "${sim[@]}" run "$work/hold.json"
    measure "keypad 5 held 650 s, --report" 0 "${sim[@]}" run "$work/hold.json" --report "$work/hold.html"
    echo "  report page: $(( $(stat -c %s "$work/hold.html") / 1024 )) KiB"
    measure "ten holds of 650 s" 0 "${sim[@]}" run "$work/holds.json"
    measure "ten holds of 650 s, --report" 0 "${sim[@]}" run "$work/holds.json" --report "$work/holds.html"
    measure "a steady walk of 24 h, --report" 0 "${sim[@]}" run "$work/walk.json" --report "$work/walk.html"
    echo "  report page: $(( $(stat -c %s "$work/walk.html") / 1024 )) KiB"
    for n in 100000 300000; do
        measure "$n animation group names" 0 "${sim[@]}" run "$work/names$n.json" --duration 100
    done
    measure "4 MiB of scripted draws (2 million values)" 0 "${sim[@]}" run "$work/draws.json"
    measure "diff: a line nested 100,000 deep" 2 "${sim[@]}" diff "$work/deep.jsonl" "$work/deep.jsonl"
done

# Under Wine, when the Wine stage has built korva-play.exe and its prefix.
play=build/windows/stage/korva-play.exe
wine_built() {
    [ -f "$play" ] || return 1
    [ -d build/windows/wineprefix ] || return 1
    command -v wine >/dev/null
}
if wine_built; then
    echo "== Wine: korva-play.exe, peak memory and wall time =="
    export WINEPREFIX="$PWD/build/windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all
    module="$(winepath -w "$PWD/build/windows/KORVA.EXT")"
    measure "keypad 5 held 650 s" 0 env -u DISPLAY wine "$play" "$work/hold.json" --module "$module"
    measure "keypad 5 held 650 s, --report" 0 env -u DISPLAY wine "$play" "$work/hold.json" \
        --module "$module" --report "$work/wine.html"
else
    echo "== Wine: build/windows/stage/korva-play.exe not built (scripts/wine-stage.sh), skipped =="
fi

echo "== native: diff of a long session's trace with itself =="
build/release/korva-sim run scenarios/default.json --frame-ms 1 --trace "$work/long.jsonl" >/dev/null
echo "  trace: $(( $(stat -c %s "$work/long.jsonl") / 1048576 )) MiB, $(wc -l <"$work/long.jsonl") lines"
measure "diff of the trace with itself" 0 build/release/korva-sim diff "$work/long.jsonl" "$work/long.jsonl"
