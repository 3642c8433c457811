#!/usr/bin/env python3
"""Checks the release archive against what a player gets from it:

  - it lists exactly KORVA.EXT and KORVA-README.txt, in that order, each
    with the fixed time stamp;
  - its KORVA.EXT is the tested module, byte for byte, and its version
    resource reads back as the build's version;
  - the readme names the version;
  - the checksum file beside it is the archive's SHA-256;
  - packed again, from copies of the inputs with other file times, it is
    the same archive, byte for byte.

usage: check_release.py ARCHIVE --module dist/KORVA.EXT --readme TEMPLATE --version X.Y.Z

Prints one line per check and exits 1 if any check fails, 2 when the
archive cannot be read at all.
"""

import argparse
import hashlib
import os
import shutil
import sys
import tempfile
import zipfile
from pathlib import Path

TOOLS = Path(__file__).resolve().parents[2] / "tools" / "win"
sys.path.insert(0, str(TOOLS))
import pack_release  # noqa: E402
import pe_reader  # noqa: E402


def check(archive, module, readme, version):
    """Yields (ok, text) for each check."""
    data = archive.read_bytes()
    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        yield (tuple(names) == pack_release.ENTRIES,
               f"entries: {', '.join(names) or 'none'} "
               f"(expected {', '.join(pack_release.ENTRIES)})")
        times = {i.date_time for i in infos}
        yield (times <= {pack_release.FIXED_TIME},
               f"entry times: {', '.join(sorted(map(str, times)))} "
               f"(expected {pack_release.FIXED_TIME})")
        inside = {n: z.read(n) for n in names}

    shipped = inside.get(pack_release.MODULE_ENTRY, b"")
    tested = module.read_bytes()
    yield (shipped == tested,
           f"{pack_release.MODULE_ENTRY} inside is {module}, byte for byte"
           if shipped == tested else
           f"{pack_release.MODULE_ENTRY} inside ({len(shipped)} bytes) is not {module} "
           f"({len(tested)} bytes)")
    try:
        info = pe_reader.parse(shipped).version
        found = ".".join(map(str, info.file_version)) if info else "none"
        product = info.strings.get("ProductVersion", "") if info else ""
    except pe_reader.PEError as e:
        found, product = f"unreadable ({e})", ""
    yield (found == f"{version}.0" and product == version,
           f"version resource inside: {found}, product version {product!r} "
           f"(expected {version}.0, {version!r})")

    text = inside.get(pack_release.README_ENTRY, b"").decode("ascii", errors="replace")
    yield (f"Korva {version}\r\n" in text, f"{pack_release.README_ENTRY} names Korva {version}")

    sums = archive.with_name(archive.name + ".sha256")
    want = f"{hashlib.sha256(data).hexdigest()}  {archive.name}\n"
    got = sums.read_text() if sums.exists() else "(missing)"
    yield (got == want, f"{sums.name}: {got.strip()}")

    # Copies with other times: the archive must not depend on them.
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        module_copy = tmp / "KORVA.EXT"
        readme_copy = tmp / "readme.txt"
        shutil.copyfile(module, module_copy)
        shutil.copyfile(readme, readme_copy)
        for copy in (module_copy, readme_copy):
            os.utime(copy, (1_000_000_000, 1_000_000_000))
        again = pack_release.pack(module_copy, readme_copy, version, tmp / "again").read_bytes()
    yield (again == data, "packed again: the same archive, byte for byte" if again == data else
           f"packed again: a different archive ({len(again)} bytes, was {len(data)})")


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("archive")
    ap.add_argument("--module", required=True)
    ap.add_argument("--readme", required=True)
    ap.add_argument("--version", required=True)
    args = ap.parse_args(argv[1:])
    try:
        results = list(check(Path(args.archive), Path(args.module), Path(args.readme),
                             args.version))
    except (OSError, zipfile.BadZipFile, pack_release.PackError) as e:
        print(f"check_release: {args.archive}: {e}", file=sys.stderr)
        return 2
    failed = 0
    for ok, text in results:
        print(f"{'ok  ' if ok else 'FAIL'} {text}")
        failed += not ok
    print(f"{args.archive}: {'all checks passed' if not failed else f'{failed} check(s) failed'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
