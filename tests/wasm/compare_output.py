#!/usr/bin/env python3
"""Runs one command line with the native korva-sim and with the WebAssembly
build's, and compares what each prints (stdout and stderr) and its exit
status. The wall-time line of the summary is the one line allowed to differ.

usage: compare_output.py --native CMD... --wasm CMD...

Each command gets the same arguments after its program; on a difference the
first differing line of each is printed.
"""

import subprocess
import sys

TIMEOUT_S = 300


def run(command):
    proc = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=TIMEOUT_S)
    def lines(b):
        return [l for l in b.decode(errors="replace").split("\n")
                if not l.lstrip().startswith("wall time")]
    return proc.returncode, lines(proc.stdout), lines(proc.stderr)


def main(argv):
    if "--native" not in argv or "--wasm" not in argv or argv.index("--native") > argv.index("--wasm"):
        sys.stderr.write(__doc__)
        return 2
    at_native, at_wasm = argv.index("--native"), argv.index("--wasm")
    native = run(argv[at_native + 1:at_wasm])
    wasm = run(argv[at_wasm + 1:])
    ok = True
    if native[0] != wasm[0]:
        print(f"exit status: native {native[0]}, wasm {wasm[0]}")
        ok = False
    for name, a, b in (("stdout", native[1], wasm[1]), ("stderr", native[2], wasm[2])):
        if a != b:
            ok = False
            for i, (x, y) in enumerate(zip(a + [""], b + [""])):
                if x != y:
                    print(f"{name} differs, first at line {i + 1}:\n  native: {x}\n  wasm:   {y}")
                    break
    if ok:
        print(f"same output: exit status {native[0]}, {len(native[1])} lines of stdout, "
              f"{len(native[2])} of stderr")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
