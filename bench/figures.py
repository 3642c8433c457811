#!/usr/bin/env python3
"""Prints every figure beside its anchor, the ratio, and the target it meets or misses.

An anchor is the best existing code for the same job, timed in the same
binary and the same run: Boost.Context's jump_fcontext round trip for the
switch and Wait, the straight-line frame for the plug-in's frame, plain
fwrite of the same bytes for the trace writer, and for the wasm build's
frames (with --wasm-sim) the native korva-sim on the same session. The
default session of korva-sim is timed as well, as a process. What a
korva-sim run did is read from its summary for programs (--summary-json),
never from the text it prints for people.

    figures.py FRAME.json HOST.json KORVA_SIM [--runs N] [--trace-dir DIR] [--wasm-sim JS]
               [--wait-runs WAIT.json ...]
    figures.py --wait-only WAIT.json ...

WAIT.json are runs of the Wait(0) round trip and its anchor alone, one
process each (scripts/bench.sh makes five): each run's ratio is printed, and
the target holds only if it holds in every run.

FRAME.json and HOST.json are Google Benchmark's JSON output of
korva_bench_frame and korva_bench_host, run with repetitions; the medians
are used. The session is run N times as a process, as a user runs it, and
the median wall time is set against the game time it simulates.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


def medians(path):
    """name -> the median aggregate's row (or the only row) of each benchmark."""
    with open(path) as f:
        data = json.load(f)
    rows = {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        kind = b.get("aggregate_name")
        if kind == "median" or (kind is None and name not in rows):
            rows[name] = b
    return data.get("context", {}), rows


def ns_per_item(row):
    return 1e9 / row["items_per_second"]


def summary(command, args):
    """The summary for programs of `command run ARGS...`, as a dict."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "summary.json")
        subprocess.run([*command, "run", *args, "--summary-json", path], check=True,
                       stdout=subprocess.DEVNULL)
        with open(path) as f:
            return json.load(f)


def session(korva_sim, runs, trace_dir):
    """Median wall seconds of the default session, and its game seconds."""
    s = summary([korva_sim], [])
    game_s, frames = s["end_ms"] / 1000, s["frames"]
    results = {}
    trace = os.path.join(trace_dir, "korva-bench-session.jsonl")
    for label, extra in (("no trace", []), ("trace to a file", ["--trace", trace])):
        walls = []
        for _ in range(runs):
            t0 = time.perf_counter()
            subprocess.run([korva_sim, "run", *extra], check=True, stdout=subprocess.DEVNULL)
            walls.append(time.perf_counter() - t0)
        results[label] = statistics.median(walls)
    if os.path.exists(trace):
        os.remove(trace)
    return game_s, frames, results


def hour_fps(commands, runs):
    """`korva-sim run` of the default session stretched to an hour of game time,
    no trace, by each command, the runs of the commands in turns. For each
    command the median frames/s of the session's own run (the summary's
    wall_time_s) and of the whole process (start, module load, and for the
    wasm build node's start and the module's compile, included); and the
    frame count."""
    own = [[] for _ in commands]
    whole = [[] for _ in commands]
    frames = 0
    for _ in range(runs):
        for i, command in enumerate(commands):
            t0 = time.perf_counter()
            s = summary(command, ["scenarios/default.json", "--duration", "3600000"])
            wall = time.perf_counter() - t0
            frames = s["frames"]
            own[i].append(frames / s["wall_time_s"])
            whole[i].append(frames / wall)
    return [(statistics.median(o), statistics.median(w)) for o, w in zip(own, whole)], frames


def verdict(ok):
    return "met" if ok else "MISSED"


def print_wait_runs(paths):
    """Each run's Wait(0) round trip beside its anchor, and whether every ratio meets 1.2."""
    ratios = []
    print(f"Wait(0) round trip beside jump_fcontext, {len(paths)} runs of their own "
          f"(medians of each run's repetitions)")
    for i, path in enumerate(paths, 1):
        context, rows = medians(path)
        fcontext = ns_per_item(rows["BM_FcontextRoundTrip"])
        wait = ns_per_item(rows["BM_WaitRoundTrip"])
        ratios.append(wait / fcontext)
        load = context.get("load_avg", ["?"])
        load = f"{load[0]:.1f}" if load and load[0] != "?" else "?"
        print(f"  run {i}: Wait(0) {wait:5.1f} ns   jump_fcontext {fcontext:5.1f} ns   "
              f"{wait / fcontext:5.2f} x   load average at start {load}")
    print(f"  ratios {min(ratios):.2f} to {max(ratios):.2f}   target <= 1.2 x in every run   "
          f"{verdict(max(ratios) <= 1.2)}")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--wait-only":
        print_wait_runs(sys.argv[2:])
        return
    ap = argparse.ArgumentParser()
    ap.add_argument("frame_json")
    ap.add_argument("host_json")
    ap.add_argument("korva_sim")
    ap.add_argument("--wait-runs", nargs="*", default=[],
                    help="runs of the Wait(0) pair alone, each ratio printed")
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--trace-dir", default=tempfile.gettempdir())
    ap.add_argument("--wasm-sim", default="",
                    help="the wasm build's korva-sim.js, timed under node beside the native korva-sim")
    args = ap.parse_args()

    context, frame = medians(args.frame_json)
    _, host = medians(args.host_json)

    plugin = frame["BM_PluginFrame"]["real_time"]
    baseline = frame["BM_BaselineFrame"]["real_time"]
    frame_ratio = plugin / baseline
    fcontext = ns_per_item(host["BM_FcontextRoundTrip"])
    switch = ns_per_item(host["BM_SwitchRoundTrip"])
    wait = ns_per_item(host["BM_WaitRoundTrip"])
    wait_ratio = wait / fcontext
    off = host["BM_HostFrame_TraceOff"]
    traced = host["BM_HostFrame_TraceFile"]
    fwrite = host["BM_TraceBytes_Fwrite"]
    write_ratio = traced["bytes_per_second"] / fwrite["bytes_per_second"]

    print(f"machine: {os.cpu_count()} cpus, {context.get('mhz_per_cpu', '?')} MHz, "
          f"load average at start {context.get('load_avg', '?')}")
    print("each figure beside its anchor (the best existing code for the same job, timed in")
    print("the same run; medians of the repetitions)")
    print()
    print("the switch and Wait; anchor: Boost.Context jump_fcontext, there and back")
    print(f"  anchor: jump_fcontext round trip       {fcontext:7.1f} ns")
    print(f"  bare switch, host to script and back   {switch:7.1f} ns   {switch / fcontext:5.2f} x anchor")
    print(f"  Wait(0) round trip with the frame step {wait:7.1f} ns   {wait_ratio:5.2f} x anchor"
          f"   target <= 1.2 x   {verdict(wait_ratio <= 1.2)}")
    if args.wait_runs:
        print()
        print_wait_runs(args.wait_runs)
    print()
    print("a frame of the plug-in against natives that do nothing; anchor: the same calls in a")
    print("straight line")
    print(f"  anchor: straight-line frame {baseline:9.1f} ns")
    print(f"  plug-in frame               {plugin:9.1f} ns   {frame_ratio:5.3f} x anchor"
          f"   target <= 1.05 x   {verdict(frame_ratio <= 1.05)}")
    print()
    print("stand-in host, steady on-foot frames of the plug-in, tracing off")
    print(f"  native build    {off['items_per_second']:12,.0f} frames/s "
          f"{off['calls_per_s']:14,.0f} calls/s ({1e9 / off['calls_per_s']:.2f} ns a call)"
          f"   target >= 1,000,000 frames/s   {verdict(off['items_per_second'] >= 1e6)}")
    print(f"  calls per frame {off['calls_per_frame']:.2f}")
    with_wasm = bool(args.wasm_sim) and os.path.exists(args.wasm_sim)
    if os.path.exists(args.korva_sim):
        # What people run: korva-sim run, whose session log reads the calls
        # that tell who holds the script; the rest take the plain path. The
        # wasm build runs the same program on the same session, in turns.
        commands = [[args.korva_sim]] + ([["node", args.wasm_sim]] if with_wasm else [])
        figures, frames = hour_fps(commands, 5)
        (native_own, native_whole) = figures[0]
        print(f"  korva-sim run, the default session stretched to an hour ({frames:,} frames, no "
              f"trace; median of 5, the builds in turns): the session's own run, and the whole "
              f"process")
        for label, fps in (("session's run", native_own), ("whole process", native_whole)):
            ratio = fps / off["items_per_second"]
            print(f"    native build, {label} {fps:10,.0f} frames/s   {ratio:5.2f} x the steady "
                  f"frames above   target >= 0.5 x   {verdict(ratio >= 0.5)}")
        if with_wasm:
            (wasm_own, wasm_whole) = figures[1]
            for label, fps, native in (("session's run", wasm_own, native_own),
                                       ("whole process", wasm_whole, native_whole)):
                print(f"    wasm build, {label}   {fps:10,.0f} frames/s   {fps / native:5.2f} x the "
                      f"native build   target >= 0.8 x   {verdict(fps / native >= 0.8)}")
    if not with_wasm:
        print("  wasm build      no figure: no build/wasm/korva-sim.js (cmake --preset wasm && "
              "cmake --build --preset wasm)")
    print()
    print("the trace written to a file; anchor: plain fwrite of the same bytes, in the writer's")
    print("flush size")
    print(f"  anchor: fwrite  {fwrite['bytes_per_second'] / 1e6:8.0f} MB/s "
          f"{fwrite['lines_per_s']:14,.0f} lines/s")
    print(f"  trace writer    {traced['bytes_per_second'] / 1e6:8.0f} MB/s "
          f"{traced['lines_per_s']:14,.0f} lines/s   {write_ratio:5.2f} x anchor"
          f"   target >= 0.5 x   {verdict(write_ratio >= 0.5)}")
    print(f"                  {traced['items_per_second']:8,.0f} frames/s, the host's whole frame "
          f"with its trace   target >= 10,000,000 lines/s   "
          f"{verdict(traced['lines_per_s'] >= 1e7)}")

    if os.path.exists(args.korva_sim):
        game_s, frames, walls = session(args.korva_sim, args.runs, args.trace_dir)
        print()
        print(f"korva-sim run, the default session: {game_s:.1f} s of game time in {frames} "
              f"frames (median of {args.runs} runs, whole process)")
        for label, wall in walls.items():
            print(f"  {label:16} {wall * 1e3:8.1f} ms wall   {game_s / wall:10,.0f} x real time")
    else:
        print()
        print(f"korva-sim not found at {args.korva_sim}: no session figure")


if __name__ == "__main__":
    main()
