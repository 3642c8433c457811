#!/usr/bin/env python3
"""Times korva-sim's default session and prints every figure against its target.

    figures.py FRAME.json HOST.json KORVA_SIM [--runs N] [--trace-dir DIR]

FRAME.json and HOST.json are Google Benchmark's JSON output of
korva_bench_frame and korva_bench_host, run with repetitions; the medians
are used. The session is run N times as a process, as a user runs it, and
the median wall time is set against the game time it simulates.
"""

import argparse
import json
import os
import re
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


def session(korva_sim, runs, trace_dir):
    """Median wall seconds of the default session, and its game seconds."""
    out = subprocess.run([korva_sim, "run"], check=True, capture_output=True, text=True).stdout
    m = re.search(r"time simulated\s+([0-9.]+) s of game time in (\d+) frames", out)
    if not m:
        sys.exit("korva-sim run printed no 'time simulated' line")
    game_s, frames = float(m.group(1)), int(m.group(2))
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


def verdict(ok):
    return "met" if ok else "MISSED"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("frame_json")
    ap.add_argument("host_json")
    ap.add_argument("korva_sim")
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--trace-dir", default=tempfile.gettempdir())
    args = ap.parse_args()

    context, frame = medians(args.frame_json)
    _, host = medians(args.host_json)

    plugin = frame["BM_PluginFrame"]["real_time"]
    baseline = frame["BM_BaselineFrame"]["real_time"]
    ratio = plugin / baseline
    switch = ns_per_item(host["BM_SwitchRoundTrip"])
    wait = ns_per_item(host["BM_WaitRoundTrip"])
    off = host["BM_HostFrame_TraceOff"]
    traced = host["BM_HostFrame_TraceFile"]

    print(f"machine: {os.cpu_count()} cpus, {context.get('mhz_per_cpu', '?')} MHz, "
          f"load average at start {context.get('load_avg', '?')}")
    print()
    print("frame of the plug-in against natives that do nothing (median of the repetitions)")
    print(f"  plug-in frame        {plugin:9.1f} ns")
    print(f"  straight-line frame  {baseline:9.1f} ns")
    print(f"  ratio                {ratio:9.3f}       target <= 1.2   {verdict(ratio <= 1.2)}")
    print()
    print("Wait in the stand-in host")
    print(f"  bare switch, host to script and back   {switch:7.1f} ns")
    print(f"  Wait(0) round trip with the frame step {wait:7.1f} ns   target <= 50   "
          f"{verdict(wait <= 50)}")
    print()
    print("stand-in host, steady on-foot frames of the plug-in")
    print(f"  tracing off     {off['items_per_second']:12,.0f} frames/s "
          f"{off['calls_per_s']:14,.0f} calls/s   target >= 500,000 frames/s   "
          f"{verdict(off['items_per_second'] >= 500000)}")
    print(f"  trace to a file {traced['items_per_second']:12,.0f} frames/s "
          f"{traced['calls_per_s']:14,.0f} calls/s {traced['lines_per_s']:14,.0f} lines/s "
          f"{traced['bytes_per_second'] / 1e6:7.0f} MB/s   target >= 5,000,000 lines/s   "
          f"{verdict(traced['lines_per_s'] >= 5e6)}")
    print(f"  calls per frame {off['calls_per_frame']:.2f}")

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
