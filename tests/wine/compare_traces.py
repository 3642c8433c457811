#!/usr/bin/env python3
"""Plays one scenario with the native build and with another build (the
shipped module under Wine, or the WebAssembly build under node), and compares
the two call traces byte for byte.

usage: compare_traces.py --traces DIR --name NAME --differ KORVA_SIM [--status N]
                         --native CMD... (--wine|--wasm) CMD...

In each command the word {trace} stands for the trace file to write. Each
command must exit with status N (default 0: a run that stops on a fault
exits with 1) within the timeout. On a difference,
`KORVA_SIM diff` tells the first differing call, with the calls before it;
both traces are kept in DIR.
"""

import argparse
import subprocess
import sys
import time
from pathlib import Path

TIMEOUT_S = 300


def run(label, command, trace, status):
    command = [part.replace("{trace}", str(trace)) for part in command]
    if trace.exists():
        trace.unlink()
    start = time.monotonic()
    try:
        proc = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=TIMEOUT_S)
    except subprocess.TimeoutExpired:
        print(f"{label}: still running after {TIMEOUT_S} s: {' '.join(command)}")
        return False
    except OSError as e:
        print(f"{label}: cannot run {command[0]}: {e.strerror} (scripts/wine-stage.sh and "
              f"both runners)")
        return False
    elapsed = time.monotonic() - start
    output = proc.stdout.decode(errors="replace").strip()
    if output:
        print(f"{label} said:\n{output}")
    if proc.returncode != status:
        print(f"{label}: exit status {proc.returncode}, not {status}: {' '.join(command)}")
        return False
    if not trace.exists():
        print(f"{label}: wrote no trace to {trace}")
        return False
    print(f"{label}: {trace.stat().st_size} bytes of trace in {elapsed:.2f} s")
    return True


def tell_difference(differ, native_trace, wine_trace, other):
    """Prints korva-sim diff's account of the first difference; the first
    differing line when it has none to give (it could not run, or the files
    differ only in their bytes, not line by line)."""
    try:
        proc = subprocess.run([differ, "diff", str(native_trace), str(wine_trace)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=TIMEOUT_S)
        told = proc.stdout.decode(errors="replace")
        if proc.returncode in (1, 2):
            print(told.rstrip("\n"))
            return
        print(f"korva-sim diff (status {proc.returncode}) finds no call that differs:")
    except (OSError, subprocess.TimeoutExpired) as e:
        print(f"cannot run {differ} diff: {e}")
    line, x, y = first_difference(native_trace.read_bytes(), wine_trace.read_bytes())
    print(f"traces differ, first at line {line}:")
    print(f"  native: {x.decode(errors='replace')}")
    print(f"  {other + ':':7} {y.decode(errors='replace')}")


def first_difference(a, b):
    lines_a = a.split(b"\n")
    lines_b = b.split(b"\n")
    for i, (x, y) in enumerate(zip(lines_a, lines_b)):
        if x != y:
            return i + 1, x, y
    n = min(len(lines_a), len(lines_b))
    return n + 1, b"".join(lines_a[n:n + 1]), b"".join(lines_b[n:n + 1])


def main(argv):
    # The two commands take options of their own, so they are split off by
    # hand: everything after --native up to the other build's marker, and
    # after that marker.
    other = next((m[2:] for m in ("--wine", "--wasm") if m in argv), None)
    if "--native" not in argv or other is None or argv.index("--native") > argv.index("--" + other):
        sys.stderr.write(__doc__)
        return 2
    at_native, at_wine = argv.index("--native"), argv.index("--" + other)
    native_cmd, wine_cmd = argv[at_native + 1:at_wine], argv[at_wine + 1:]
    ap = argparse.ArgumentParser()
    ap.add_argument("--traces", required=True)
    ap.add_argument("--name", required=True)
    ap.add_argument("--differ", required=True, help="korva-sim, whose diff tells a difference")
    ap.add_argument("--status", type=int, default=0, help="the exit status both commands must give")
    args = ap.parse_args(argv[1:at_native])
    if not native_cmd or not wine_cmd:
        ap.error("both commands are needed")

    out = Path(args.traces)
    out.mkdir(parents=True, exist_ok=True)
    native_trace = out / f"{args.name}.native.jsonl"
    wine_trace = out / f"{args.name}.{other}.jsonl"
    if (not run("native", native_cmd, native_trace, args.status)
            or not run(other, wine_cmd, wine_trace, args.status)):
        return 1

    a = native_trace.read_bytes()
    b = wine_trace.read_bytes()
    calls = a.count(b'"fn":')
    if calls == 0:
        print(f"the native trace {native_trace} records no call: nothing was compared")
        return 1
    if a == b:
        print(f"identical: {calls} calls, {len(a)} bytes")
        return 0
    tell_difference(args.differ, native_trace, wine_trace, other)
    print(f"(A is the native trace, B the {other} one; both kept: {native_trace} {wine_trace})")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
