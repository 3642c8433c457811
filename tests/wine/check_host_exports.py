#!/usr/bin/env python3
"""Checks that the stand-in host exports every native of the header by its
plain name, as KORVA.EXT imports it, and none in the compiler's decorated
form Name@N, which no module built for the real host would find.

usage: check_host_exports.py ALICE.ASI host/ScriptNatives.h
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "win"))
import natives  # noqa: E402
import pe_reader  # noqa: E402


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        table = natives.read_natives(argv[2])
        pe = pe_reader.read(argv[1])
    except (OSError, natives.NativeError, pe_reader.PEError) as e:
        print(f"check_host_exports: {e}")
        return 2
    exported = {e.name for e in pe.exports if e.name}
    missing = sorted(set(table) - exported)
    decorated = sorted(n for n in exported if n.split("@")[0].lstrip("_") in table and n not in table)
    ok = pe.export_dll_name == "ALICE.ASI" and not missing and not decorated
    print(f"export directory names the module {pe.export_dll_name!r}")
    print(f"natives not exported by plain name: {', '.join(missing) or 'none'}")
    print(f"natives exported decorated: {', '.join(decorated) or 'none'}")
    print(f"{len(table) - len(missing)} of {len(table)} natives exported: {'ok' if ok else 'FAIL'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
