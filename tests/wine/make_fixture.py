#!/usr/bin/env python3
"""Makes a damaged copy of a built module, for the tests of the file check.

usage: make_fixture.py machine HEX IN OUT   (COFF machine field set to HEX)
       make_fixture.py truncate BYTES IN OUT (only the first BYTES kept)
       make_fixture.py version-length BYTES IN OUT
                                      (the version resource claims BYTES)
"""

import struct
import sys


def main(argv):
    if len(argv) != 5 or argv[1] not in ("machine", "truncate", "version-length"):
        sys.stderr.write(__doc__)
        return 2
    data = bytearray(open(argv[3], "rb").read())
    if argv[1] == "machine":
        (lfanew,) = struct.unpack_from("<I", data, 0x3C)
        struct.pack_into("<H", data, lfanew + 4, int(argv[2], 16))
    elif argv[1] == "version-length":
        # The block's length comes six bytes before its key.
        key = data.find("VS_VERSION_INFO".encode("utf-16-le"))
        if key < 6:
            sys.stderr.write(f"make_fixture: {argv[3]} has no version resource\n")
            return 1
        struct.pack_into("<H", data, key - 6, int(argv[2]))
    else:
        data = data[: int(argv[2])]
    open(argv[4], "wb").write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
