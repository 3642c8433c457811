#!/usr/bin/env python3
"""Writes the module-definition file from which dlltool builds the shipped
module's import library for ALICE.ASI.

Each native is listed as Name@N, N being 4 bytes per parameter, which is the
decoration the compiler gives a __stdcall call; dlltool --kill-at then puts
the plain Name into the import table, as the host exports it.

usage: make_import_def.py HEADER OUT.def
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import natives  # noqa: E402

HOST_MODULE = "ALICE.ASI"


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        table = natives.read_natives(argv[1])
    except (OSError, natives.NativeError) as e:
        sys.stderr.write(f"make_import_def: {e}\n")
        return 1
    lines = [f'LIBRARY "{HOST_MODULE}"', "EXPORTS"]
    lines += [f"{name}@{arg_bytes}" for name, arg_bytes in sorted(table.items())]
    text = "\n".join(lines) + "\n"
    out = Path(argv[2])
    # Rewritten only when it changes, so that an edit of a comment in the
    # header does not relink the module.
    if not out.exists() or out.read_text() != text:
        out.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
