#!/usr/bin/env python3
"""Runs one command line with the native korva-sim and with the WebAssembly
build's, and compares what each prints (stdout and stderr) and its exit
status. The wall-time line of the summary is the one line allowed to differ.

usage: compare_output.py --native CMD... --wasm CMD...

Each command gets the same arguments after its program; on a difference the
first differing line of each is printed. An argument {file} names a file the
command writes (the summary for programs, say): each command runs in a
folder of its own, where {file} is out.txt, and the two files are compared
line by line too, their wall time's line ("wall_time_s") left out.
"""

import subprocess
import sys
import tempfile
from pathlib import Path

TIMEOUT_S = 300
FILE = "out.txt"


def run(command, cwd):
    command = [FILE if part == "{file}" else part for part in command]
    proc = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=TIMEOUT_S, cwd=cwd)
    def lines(b):
        return [l for l in b.decode(errors="replace").split("\n")
                if not l.lstrip().startswith("wall time")]
    written = None
    if (Path(cwd) / FILE).exists():
        written = [l for l in (Path(cwd) / FILE).read_bytes().decode(errors="replace").split("\n")
                   if not l.lstrip().startswith('"wall_time_s":')]
    return proc.returncode, lines(proc.stdout), lines(proc.stderr), written


def main(argv):
    if "--native" not in argv or "--wasm" not in argv or argv.index("--native") > argv.index("--wasm"):
        sys.stderr.write(__doc__)
        return 2
    at_native, at_wasm = argv.index("--native"), argv.index("--wasm")
    with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
        native = run(argv[at_native + 1:at_wasm], a)
        wasm = run(argv[at_wasm + 1:], b)
    ok = True
    if native[0] != wasm[0]:
        print(f"exit status: native {native[0]}, wasm {wasm[0]}")
        ok = False
    if "{file}" in argv and (native[3] is None or wasm[3] is None):
        print(f"{FILE} not written: native {native[3] is not None}, wasm {wasm[3] is not None}")
        ok = False
    for name, x, y in (("stdout", native[1], wasm[1]), ("stderr", native[2], wasm[2]),
                       (FILE, native[3] or [], wasm[3] or [])):
        if x != y:
            ok = False
            for i, (p, q) in enumerate(zip(x + [""], y + [""])):
                if p != q:
                    print(f"{name} differs, first at line {i + 1}:\n  native: {p}\n  wasm:   {q}")
                    break
    if ok:
        print(f"same output: exit status {native[0]}, {len(native[1])} lines of stdout, "
              f"{len(native[2])} of stderr" +
              (f", {len(native[3])} of {FILE}" if native[3] is not None else ""))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
