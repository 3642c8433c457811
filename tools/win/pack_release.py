#!/usr/bin/env python3
"""Packs the release archive a player downloads: korva-VERSION.zip holding
KORVA.EXT and the players' readme, and korva-VERSION.zip.sha256 beside it.

The same inputs give the same archive, byte for byte: the entries go in a
fixed order with a fixed time stamp and fixed attributes, whatever the
inputs' own times, and nothing of the machine or the moment goes in. The
module must carry the version resource of the version it is packed as, so
that a stale KORVA.EXT cannot ship under a newer name.

usage: pack_release.py --module KORVA.EXT --readme docs/player-readme.txt
                       --version X.Y.Z --out DIR

The readme's @VERSION@ becomes the version and its lines end in CR LF, as
Windows' Notepad expects. Exits 1 when an input is not fit to ship, 2 on bad
usage.
"""

import argparse
import hashlib
import os
import re
import sys
import tempfile
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import pe_reader  # noqa: E402

MODULE_ENTRY = "KORVA.EXT"
README_ENTRY = "KORVA-README.txt"
# In this order, and nothing else.
ENTRIES = (MODULE_ENTRY, README_ENTRY)
# The earliest time a zip file can hold; a fixed time rather than the
# build's, so that building again changes nothing.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
# A regular file, rw-r--r--, recorded as made on Unix.
FIXED_CREATE_SYSTEM = 3
FIXED_ATTRIBUTES = 0o100644 << 16
COMPRESS_LEVEL = 9


class PackError(Exception):
    pass


def archive_name(version):
    return f"korva-{version}.zip"


def readme_text(template, version):
    """The readme as shipped: the version filled in, CR LF line ends, ASCII."""
    text = template.replace("@VERSION@", version)
    try:
        text.encode("ascii")
    except UnicodeEncodeError as e:
        raise PackError(f"the readme has a character outside ASCII at offset {e.start}, "
                        "which not every player's editor shows") from e
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("ascii")


def module_version(module_bytes):
    try:
        pe = pe_reader.parse(module_bytes)
    except pe_reader.PEError as e:
        raise PackError(f"{MODULE_ENTRY} is not a readable module: {e}") from e
    if pe.version is None:
        raise PackError(f"{MODULE_ENTRY} has no version resource")
    return pe.version.file_version


def archive_bytes(module_bytes, readme_bytes):
    """The archive itself, in memory."""
    out = tempfile.SpooledTemporaryFile()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in ((MODULE_ENTRY, module_bytes), (README_ENTRY, readme_bytes)):
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.create_system = FIXED_CREATE_SYSTEM
            info.external_attr = FIXED_ATTRIBUTES
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data, compresslevel=COMPRESS_LEVEL)
    out.seek(0)
    return out.read()


def write_whole(path, data):
    """Writes data to path through a temporary file beside it, so that an
    interrupted run leaves the earlier file or none, never half of one."""
    fd, tmp = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.")
    try:
        # A file to hand out: readable by all, as a plain new file would be.
        os.fchmod(fd, 0o644)
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def pack(module, readme, version, out_dir):
    """Writes the archive and its checksum into out_dir; returns the
    archive's path."""
    module_bytes = Path(module).read_bytes()
    numbers = tuple(int(n) for n in version.split(".")) + (0,)
    found = module_version(module_bytes)
    if found != numbers:
        raise PackError(f"{module} carries version {'.'.join(map(str, found))}, "
                        f"not {'.'.join(map(str, numbers))}")
    data = archive_bytes(module_bytes,
                         readme_text(Path(readme).read_text(encoding="utf-8"), version))
    out_dir = Path(out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)
    archive = out_dir / archive_name(version)
    write_whole(archive, data)
    digest = hashlib.sha256(data).hexdigest()
    # The form sha256sum -c reads.
    write_whole(out_dir / (archive.name + ".sha256"), f"{digest}  {archive.name}\n".encode())
    return archive


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--module", required=True)
    ap.add_argument("--readme", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args(argv[1:])
    if not re.fullmatch(r"\d+\.\d+\.\d+", args.version):
        ap.error(f"--version {args.version!r} is not X.Y.Z")
    try:
        archive = pack(args.module, args.readme, args.version, args.out)
    except (OSError, PackError) as e:
        print(f"pack_release: {e}", file=sys.stderr)
        return 1
    print(f"pack_release: {archive}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
