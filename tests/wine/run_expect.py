#!/usr/bin/env python3
"""Runs a command and checks its exit status and its output (stdout and
stderr together) against what a test expects.

usage: run_expect.py [--exit N | --exit nonzero] [--expect REGEX]...
                     [--reject REGEX]... [--timeout-s S] -- COMMAND...

A command still running after the timeout counts as hung: it is killed and
the test fails saying so.
"""

import argparse
import os
import re
import signal
import subprocess
import sys


def main(argv):
    if "--" not in argv:
        sys.stderr.write(__doc__)
        return 2
    split = argv.index("--")
    ap = argparse.ArgumentParser()
    ap.add_argument("--exit", default="0")
    ap.add_argument("--expect", action="append", default=[])
    ap.add_argument("--reject", action="append", default=[])
    ap.add_argument("--timeout-s", type=float, default=60.0)
    args = ap.parse_args(argv[1:split])
    command = argv[split + 1:]
    if not command:
        ap.error("no command")

    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=args.timeout_s)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        sys.stdout.write(out.decode(errors="replace"))
        print(f"run_expect: FAIL: still running after {args.timeout_s:g} s (hung)")
        return 1
    text = out.decode(errors="replace")
    sys.stdout.write(text)

    failures = []
    code = proc.returncode
    if args.exit == "nonzero":
        if code == 0:
            failures.append("exit status 0, expected non-zero")
    elif code != int(args.exit):
        failures.append(f"exit status {code}, expected {args.exit}")
    for pattern in args.expect:
        if not re.search(pattern, text, re.MULTILINE):
            failures.append(f"output lacks /{pattern}/")
    for pattern in args.reject:
        if re.search(pattern, text, re.MULTILINE):
            failures.append(f"output has /{pattern}/")
    for f in failures:
        print(f"run_expect: FAIL: {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
