#!/usr/bin/env python3
"""Checks that compiled plug-in code does its floating-point work in SSE2,
with no x87 instruction at all: x87 keeps intermediates in 80 bits, so the
module would not compute exactly as the native x86-64 build does.

usage: check_sse2.py OBJDUMP OBJECT...
"""

import re
import subprocess
import sys

# An instruction line of objdump -d: "  1f:	movss  %xmm0,(%esp)".
INSTRUCTION = re.compile(r"^\s+[0-9a-f]+:\s+([a-z][a-z0-9.]*)\b")
SYMBOL = re.compile(r"^[0-9a-f]+ <(.+)>:$")


def x87_uses(objdump, path):
    out = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    uses = []
    function = "?"
    for line in out.splitlines():
        m = SYMBOL.match(line)
        if m:
            function = m.group(1)
            continue
        m = INSTRUCTION.match(line)
        # Every x87 mnemonic begins with f (fld, fstp, fadd, fnstcw ...);
        # no SSE or integer one does.
        if m and m.group(1).startswith("f"):
            uses.append((function, m.group(1)))
    return uses


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    objdump, objects = argv[1], argv[2:]
    failed = 0
    for path in objects:
        try:
            uses = x87_uses(objdump, path)
        except (OSError, subprocess.CalledProcessError) as e:
            print(f"check_sse2: {path}: {e}")
            return 2
        if uses:
            failed += 1
            where = sorted({f"{fn} ({op})" for fn, op in uses})
            print(f"FAIL {path}: {len(uses)} x87 instructions, in {', '.join(where[:5])}")
    print(f"{len(objects)} objects, {failed} with x87 code")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
