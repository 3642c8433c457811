#!/usr/bin/env python3
"""Checks the shipped module file against what a player's game expects of it.

  - a 32-bit i386 PE dynamic-link library;
  - its export directory names the module KORVA.EXT and holds exactly one
    export, main, by name, ordinal 1, not forwarded, in code;
  - from ALICE.ASI it imports, by undecorated name, exactly the natives that
    the plug-in's sources call; from USER32.dll only GetKeyState; otherwise
    only the system's kernel32 and msvcrt (no compiler runtime DLL, which a
    player's machine would lack);
  - it carries a version resource, which the file's properties show: a DLL,
    product Korva, original file name KORVA.EXT, a description and a
    copyright line, and the same version in its numbers and its strings -
    the build's version when --version is given.

usage: check_module.py MODULE --header host/ScriptNatives.h --sources SRC... [--version X.Y.Z]
       check_module.py MODULE --root REPO [--version X.Y.Z]
                              (sources found as the build finds them)

Prints one line per check and exits 1 if any check fails, 2 on bad usage or
an unreadable file.
"""

import argparse
import glob
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import natives  # noqa: E402
import pe_reader  # noqa: E402

MODULE_NAME = "KORVA.EXT"
HOST_DLL = "ALICE.ASI"
KEYBOARD_DLL = "USER32.dll"
KEYBOARD_QUERY = "GetKeyState"
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}
RUNTIME_DLL_PREFIXES = ("libgcc", "libstdc++", "libwinpthread")
PRODUCT_NAME = "Korva"
# Strings the file's properties show that must say something.
DESCRIBING_STRINGS = ("FileDescription", "LegalCopyright")


def plugin_sources(root):
    root = Path(root)
    found = sorted(glob.glob(str(root / "plugin" / "*.cpp")))
    found += sorted(glob.glob(str(root / "plugin" / "abilities" / "*.cpp")))
    found.append(str(root / "host" / "ScriptUseful.cpp"))
    return found


def describe(names):
    return ", ".join(sorted(names)) if names else "none"


def check(pe, expected_natives):
    """Yields (ok, text) for each check."""
    yield (pe.machine == pe_reader.MACHINE_I386,
           f"machine {pe.machine_name} (expected i386)")
    yield (bool(pe.characteristics & pe_reader.FILE_DLL),
           "marked as a DLL" if pe.characteristics & pe_reader.FILE_DLL else "not marked as a DLL")

    yield (pe.export_dll_name == MODULE_NAME,
           f"export directory names the module {pe.export_dll_name!r} (expected {MODULE_NAME!r})")
    listed = [f"{e.name or '(no name)'} @{e.ordinal}" for e in pe.exports]
    one_main = (len(pe.exports) == 1 and pe.exports[0].name == "main" and pe.exports[0].ordinal == 1)
    yield (one_main, f"exports: {', '.join(listed) or 'none'} (expected exactly main @1)")
    if one_main:
        entry = pe.exports[0]
        section = pe.section_of(entry.rva)
        in_code = (not entry.forwarded and section is not None
                   and bool(section.flags & pe_reader.SECTION_EXECUTE))
        yield (in_code, "main points into code" if in_code else "main is forwarded or not in code")

    by_lower = {}
    for dll, entries in pe.imports.items():
        by_lower.setdefault(dll.lower(), []).extend(entries)

    host = by_lower.pop(HOST_DLL.lower(), [])
    by_ordinal = [e.ordinal for e in host if not e.name]
    yield (not by_ordinal, f"{HOST_DLL} imports by ordinal: {by_ordinal or 'none'}")
    decorated = {e.name for e in host if "@" in e.name or e.name.startswith("_")}
    yield (not decorated, f"{HOST_DLL} imports with decorated names: {describe(decorated)}")
    names = [e.name for e in host if e.name]
    dup = {n for n in names if names.count(n) > 1}
    yield (not dup, f"{HOST_DLL} imports named twice: {describe(dup)}")
    got = set(names) - decorated
    plain = {n.lstrip("_").split("@")[0] for n in decorated}
    missing = expected_natives - got - plain
    extra = got - expected_natives
    yield (not missing, f"natives the plug-in calls but the module does not import from "
                        f"{HOST_DLL}: {describe(missing)}")
    yield (not extra, f"natives imported from {HOST_DLL} that the plug-in does not call: "
                      f"{describe(extra)}")
    yield (True, f"{len(got)} natives imported from {HOST_DLL}, {len(expected_natives)} called")

    keyboard = by_lower.pop(KEYBOARD_DLL.lower(), [])
    key_names = sorted(e.name or f"#{e.ordinal}" for e in keyboard)
    yield (key_names == [KEYBOARD_QUERY],
           f"{KEYBOARD_DLL} imports: {', '.join(key_names) or 'none'} (expected {KEYBOARD_QUERY})")

    runtime = {d for d in by_lower if d.startswith(RUNTIME_DLL_PREFIXES)}
    yield (not runtime, f"compiler runtime DLLs imported: {describe(runtime)}")
    others = set(by_lower) - SYSTEM_DLLS - runtime
    yield (not others, f"other DLLs imported: {describe(others)} "
                       f"(allowed: {describe(SYSTEM_DLLS)})")


def dotted(numbers):
    return ".".join(str(n) for n in numbers)


def check_version(pe, expected):
    """Yields (ok, text) for each check of the version resource; expected is
    the build's "X.Y.Z", or None to check only that the resource agrees with
    itself."""
    v = pe.version
    yield (v is not None, "version resource present" if v is not None
           else "no version resource (the file's properties would show no version)")
    if v is None:
        return
    numbers = tuple(int(n) for n in expected.split(".")) + (0,) if expected else v.file_version
    yield (v.file_version == numbers and v.product_version == numbers,
           f"version numbers: file {dotted(v.file_version)}, product {dotted(v.product_version)} "
           f"(expected {dotted(numbers)})")
    text = expected or dotted(v.file_version[:3])
    got = {k: v.strings.get(k, "") for k in ("FileVersion", "ProductVersion")}
    yield (all(g == text for g in got.values()),
           f"version strings: FileVersion {got['FileVersion']!r}, "
           f"ProductVersion {got['ProductVersion']!r} (expected {text!r})")
    names = {"ProductName": PRODUCT_NAME, "OriginalFilename": MODULE_NAME}
    named = {k: v.strings.get(k, "") for k in names}
    yield (named == names and v.file_type == pe_reader.VFT_DLL,
           f"version strings: ProductName {named['ProductName']!r}, OriginalFilename "
           f"{named['OriginalFilename']!r}, file type {v.file_type} (expected "
           f"{PRODUCT_NAME!r}, {MODULE_NAME!r}, {pe_reader.VFT_DLL} for a DLL)")
    blank = [k for k in DESCRIBING_STRINGS if not v.strings.get(k, "").strip()]
    yield (not blank, f"version strings without text: {', '.join(blank) or 'none'}")


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("module")
    ap.add_argument("--header", help="host/ScriptNatives.h")
    ap.add_argument("--sources", nargs="+", help="the plug-in's sources")
    ap.add_argument("--root", help="the repository (header and sources found there)")
    ap.add_argument("--version", help="the build's version, X.Y.Z")
    args = ap.parse_args(argv[1:])
    if args.version is not None and not re.fullmatch(r"\d+\.\d+\.\d+", args.version):
        ap.error(f"--version {args.version!r} is not X.Y.Z")
    if args.root:
        header = args.header or str(Path(args.root) / "host" / "ScriptNatives.h")
        sources = args.sources or plugin_sources(args.root)
    elif args.header and args.sources:
        header, sources = args.header, args.sources
    else:
        ap.error("give --root, or --header and --sources")

    try:
        table = natives.read_natives(header)
        expected = natives.called_names(sources, set(table))
        pe = pe_reader.read(args.module)
    except (OSError, natives.NativeError, pe_reader.PEError) as e:
        print(f"check_module: {args.module}: {e}", file=sys.stderr)
        return 2

    failed = 0
    for ok, text in [*check(pe, expected), *check_version(pe, args.version)]:
        print(f"{'ok  ' if ok else 'FAIL'} {text}")
        failed += not ok
    print(f"{args.module}: {'all checks passed' if not failed else f'{failed} check(s) failed'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
