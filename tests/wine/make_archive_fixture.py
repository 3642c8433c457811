#!/usr/bin/env python3
"""Makes a faulty copy of the release archive, for the tests of its check.

usage: make_archive_fixture.py extra IN OUT          (a third entry added)
       make_archive_fixture.py module FILE IN OUT    (KORVA.EXT replaced by FILE)
       make_archive_fixture.py stamped IN OUT        (entries dated as built)
"""

import sys
import zipfile


def main(argv):
    kinds = {"extra": 4, "module": 5, "stamped": 4}
    if len(argv) < 2 or kinds.get(argv[1]) != len(argv):
        sys.stderr.write(__doc__)
        return 2
    source, target = argv[-2], argv[-1]
    with zipfile.ZipFile(source) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
        for info, data in entries:
            if argv[1] == "module" and info.filename == "KORVA.EXT":
                data = open(argv[2], "rb").read()
            if argv[1] == "stamped":
                info.date_time = (2026, 12, 22, 9, 0, 0)
            out.writestr(info, data)
        if argv[1] == "extra":
            out.writestr("desktop.ini", b"[.ShellClassInfo]\r\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
