#!/usr/bin/env python3
"""check_rooms.py - the rule of the rooms, at the two levels a build can see.

Index
  The rooms and what each may use
  includes: every include of every file, in every form
  names:    no generic room names the plug-in Korva's abilities or words
  symbols:  every undefined symbol of a room's objects
  imports-stub: the natives alone, for the module's checking link

The stand-in host's rooms, from the bottom up, are engine, world, natives,
session and korva; tools/common sits on top of them. The plug-in (plugin/) may use
itself and its binding (host/); the binding, the platform alone. Include
roots already keep most upward includes from compiling; this script catches
what they cannot: an include in angle brackets, a path that climbs with
"..", a header that only upper rooms ever compile, and a call up the rooms
through a declaration written by hand, which compiles and links.

    check_rooms.py includes SOURCE_DIR STAMP|- ROOM...
    check_rooms.py symbols NM STAMP --room engine OBJ... --room world OBJ...
                   [--module ScriptNatives.h OBJ...]
    check_rooms.py imports-stub HEADER OUT.cpp

The includes check also holds the generic rooms (those below korva) to
knowing nothing of Korva: no string of their code (comments aside) holds
the word "korva" (the tool's own names, korva-sim and the like, are not that
word), an ability's name or a message of the plug-in's, and no code names
an ability. The words are read from the korva room's catalogue and facts,
so a new ability or message is held to the rule as it is written.

Each check prints every fault it finds and exits 1, or touches STAMP.
"""

import os
import re
import subprocess
import sys
from pathlib import Path

# The rooms from the bottom up, as the build lists them (KORVA_ROOMS in
# cmake/Rooms.cmake), given on the command line.
ROOMS = []
TOP_LEVEL = 0  # tools/common, above every room
SOURCE_SUFFIXES = (".h", ".cpp")

# Every form that names a file to include: #include, #include_next and
# #import, with "..." or <...>, and __has_include tests. An include through
# a macro names no file this check could follow, so it is a fault.
_INCLUDE = re.compile(r'^\s*#\s*(?:include|include_next|import)\b\s*(?P<rest>.*)$')
_HAS_INCLUDE = re.compile(r'__has_include(?:_next)?\s*\(\s*(?P<rest>["<][^)]*)\)')
_NAMED = re.compile(r'^(?P<open>["<])(?P<path>[^">]*)[">]')


def _fault(faults, rel, text):
    faults.append(f"{rel}: {text}")


def _owner(rel):
    """(kind, level) of a file: kind is 'room', 'module', 'binding' or None
    for a file the rule does not cover; level orders the host's rooms."""
    parts = rel.split("/")
    if parts[0] == "sim":
        if len(parts) == 2:
            return ("loose", None)
        if parts[1] not in ROOMS:
            return ("no-room", parts[1])
        return ("room", ROOMS.index(parts[1]))
    if parts[:2] == ["tools", "common"]:
        return ("room", TOP_LEVEL)
    if parts[0] == "plugin":
        return ("module", None)
    if parts[0] == "host":
        return ("binding", None)
    return (None, None)


def _includes_of(text):
    for number, line in enumerate(text.splitlines(), 1):
        m = _INCLUDE.match(line)
        if m:
            named = _NAMED.match(m.group("rest").strip())
            yield number, (named.group("open"), named.group("path")) if named else None
        for h in _HAS_INCLUDE.finditer(line):
            named = _NAMED.match(h.group("rest").strip())
            if named:
                yield number, (named.group("open"), named.group("path"))


def _check_room_include(faults, where, level, path, top_folders):
    first = path.split("/", 1)[0]
    if first in ROOMS:
        if ROOMS.index(first) > level:
            _fault(faults, where, f'"{path}" runs up from {ROOMS[level]} to {first}')
    elif first == "host":
        if level < ROOMS.index("natives"):
            _fault(faults, where, f'"{path}": only the natives and the rooms above use the plug-in\'s binding')
    elif first in top_folders:
        _fault(faults, where, f'"{path}" reaches into {first}/, which is no room below')
        return True
    return False


def _check_module_include(faults, where, rel, kind, path, opener, source_dir, top_folders):
    """The plug-in uses itself and host/; host/ uses the platform alone."""
    here = Path(rel).parent
    if ".." in path.split("/") or (opener == '"' and (source_dir / here / path).exists()):
        # A path beside the file (or climbing from it) names a file of the tree.
        target = os.path.normpath(str(here / path)).replace(os.sep, "/")
    elif path.split("/", 1)[0] in top_folders:
        target = path
    else:
        return  # the platform's own headers
    folder = target.split("/", 1)[0]
    allowed = {"module": ("plugin", "host"), "binding": ("host",)}[kind]
    if target.startswith("..") or folder not in allowed:
        what = "the plug-in uses only itself and host/" if kind == "module" else \
            "the binding uses only itself and the platform"
        _fault(faults, where, f'"{path}" reaches {target}: {what}')


def check_includes(source_dir):
    source_dir = Path(source_dir)
    top_folders = {p.name for p in source_dir.iterdir() if p.is_dir() and not p.name.startswith(".")}
    faults = []
    files = []
    for folder in ("sim", "tools/common", "plugin", "host"):
        base = source_dir / folder
        if base.is_dir():
            files += [p for p in sorted(base.rglob("*")) if p.is_file()]
    for file in files:
        rel = file.relative_to(source_dir).as_posix()
        kind, level = _owner(rel)
        if kind == "loose":
            _fault(faults, rel, "a loose file in sim/; every file belongs to a room")
            continue
        if kind == "no-room":
            _fault(faults, rel, f"sim/{level} is not a room (rooms: {' '.join(ROOMS)})")
            continue
        if not rel.endswith(SOURCE_SUFFIXES):
            continue
        text = file.read_text(errors="replace")
        for number, named in _includes_of(text):
            where = f"{rel}:{number}"
            if named is None:
                _fault(faults, where, "an include through a macro names no file the rule can check")
                continue
            opener, path = named
            if kind in ("module", "binding"):
                _check_module_include(faults, where, rel, kind, path, opener, source_dir, top_folders)
                continue
            if ".." in path.split("/"):
                _fault(faults, where, f'"{path}" climbs out of its room with ..')
                continue
            if "/" not in path:
                continue  # beside the including file, or the platform's
            if _check_room_include(faults, where, level, path, top_folders):
                continue
            first = path.split("/", 1)[0]
            if opener == '"' and level < TOP_LEVEL and first not in ROOMS and first != "host":
                _fault(faults, where, f'"{path}" is in no room below {ROOMS[level]}')
    return faults


# A string literal (with its escapes), a comment of either kind, or a
# character literal, in one pass, so that a quote in a comment or a slash in
# a string is read as what it is.
_CODE_PIECES = re.compile(r'"(?:[^"\\\n]|\\.)*"|//[^\n]*|/\*.*?\*/|\'(?:[^\'\\\n]|\\.)+\'', re.S)
_KORVA_WORD = re.compile(r"(?<![\w-])korva(?![\w-])", re.I)
_KNOWER = "korva"  # the one room that knows the plug-in
# The stand-in host's own name in its messages, as korva-sim is the tool's:
# a name of ours, not Korva's word.
_OWN_NAMES = ("korva host",)
_KORVA_WORD_SOURCES = ("sim/korva/AbilityCatalogue.cpp", "sim/korva/AbilityCatalogue.h",
                       "sim/korva/KorvaFacts.h")


def _pieces(text):
    """(strings, code) of a source: its string literals' contents, and the
    text outside comments and literals."""
    strings, code, at = [], [], 0
    for m in _CODE_PIECES.finditer(text):
        code.append(text[at:m.start()])
        piece = m.group(0)
        if piece.startswith('"'):
            strings.append((text.count("\n", 0, m.start()) + 1, piece[1:-1]))
        code.append(" ")
        at = m.end()
    code.append(text[at:])
    return strings, "".join(code)


def _korva_words(source_dir):
    """The abilities' names and enumerators and the plug-in's messages, as
    the korva room writes them."""
    texts, names = set(), set()
    for rel in _KORVA_WORD_SOURCES:
        path = source_dir / rel
        if not path.exists():
            continue
        text = path.read_text(errors="replace")
        strings, code = _pieces(text)
        # Names and messages are words with spaces or hyphens ("ground
        # slam", "stun-punch blast"); keys of animations and colours are not.
        texts |= {s.lower() for _, s in strings if re.search(r"[a-z][ -][a-z]", s, re.I)}
        names |= set(re.findall(r"\bAbility::(\w+)", code))
        enum = re.search(r"enum class Ability\s*\{([^}]*)\}", code)
        if enum:
            names |= set(re.findall(r"\w+", enum.group(1)))
    return texts, names


def check_names(source_dir):
    source_dir = Path(source_dir)
    if _KNOWER not in ROOMS:
        return []
    texts, names = _korva_words(source_dir)
    name_pattern = re.compile(r"\b(?:" + "|".join(sorted(names)) + r")\b") if names else None
    faults = []
    for room in ROOMS[: ROOMS.index(_KNOWER)]:
        base = source_dir / "sim" / room
        for file in sorted(p for p in base.rglob("*") if p.is_file() and p.suffix in SOURCE_SUFFIXES):
            rel = file.relative_to(source_dir).as_posix()
            strings, code = _pieces(file.read_text(errors="replace"))
            for number, literal in strings:
                lower = literal.lower()
                for own in _OWN_NAMES:
                    lower = lower.replace(own, " ")
                if _KORVA_WORD.search(lower):
                    _fault(faults, f"{rel}:{number}", f'"{literal}" says korva, which only the korva room may')
                for t in sorted(texts):
                    if t in lower:
                        _fault(faults, f"{rel}:{number}", f'"{literal}" holds Korva\'s "{t}"')
            if name_pattern:
                for m in name_pattern.finditer(code):
                    line = code.count("\n", 0, m.start()) + 1
                    _fault(faults, f"{rel}:{line}", f"names Korva's ability {m.group(0)}")
    return faults


def _nm_symbols(nm, objects):
    """(defined, undefined) symbol names of the objects, from nm's portable
    format: 'name type [value size]'."""
    defined, undefined = set(), set()
    if not objects:
        return defined, undefined
    out = subprocess.run([nm, "-P", "-A", *objects], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        # -A puts the object's name first, ending in ": "; the name of a
        # symbol has no spaces.
        head, _, tail = line.rpartition(": ")
        fields = (tail if head else line).split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind in ("U", "w", "v"):
            if kind == "U":
                undefined.add(name)
        else:
            defined.add(name)
    return defined, undefined


def _demangle(names):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                             check=True).stdout.splitlines()
        return out if len(out) == len(names) else names
    except (OSError, subprocess.CalledProcessError):
        return names


def _allowed_imports(header):
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tools" / "win"))
    from natives import read_natives  # noqa: E402 (the one reader of the header)

    return set(read_natives(header)) | {"GetKeyState"}


def check_symbols(nm, rooms, module=None, natives_header=None):
    """rooms: [(name, [objects])] from the bottom up. module: the plug-in's
    objects, which may take from the host nothing but the natives."""
    tables = [(name, *_nm_symbols(nm, objects)) for name, objects in rooms]
    faults = []
    if module:
        _, wanted = _nm_symbols(nm, module)
        host = set().union(*(t[1] for t in tables))
        used = sorted((wanted & host) - _allowed_imports(natives_header))
        for plain, shown in zip(used, _demangle(used)):
            faults.append(f"the plug-in uses {shown} of the stand-in host, which is no native")
    for level, (name, defined, undefined) in enumerate(tables):
        below = set().union(*(t[1] for t in tables[: level + 1]))
        for upper_name, upper_defined, _ in tables[level + 1:]:
            used = sorted((undefined - below) & upper_defined)
            for plain, shown in zip(used, _demangle(used)):
                faults.append(f"room {name} uses {shown} of room {upper_name}, which is above it")
    return faults


def write_imports_stub(header, out):
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tools" / "win"))
    from natives import read_natives  # noqa: E402 (the one reader of the header)

    names = sorted(read_natives(header))
    lines = ["// The natives alone, and the platform's keyboard query: what the",
             "// plug-in may import. Generated from host/ScriptNatives.h for the",
             "// module's checking link; never loaded."]
    lines += [f'extern "C" void {n}() {{}}' for n in names + ["GetKeyState"]]
    text = "\n".join(lines) + "\n"
    out = Path(out)
    if not out.exists() or out.read_text() != text:
        tmp = out.with_name(out.name + ".new")
        tmp.write_text(text)
        tmp.replace(out)


def main(argv):
    global ROOMS, TOP_LEVEL
    if len(argv) >= 5 and argv[1] == "includes":
        ROOMS = argv[4:]
        TOP_LEVEL = len(ROOMS)
        faults = check_includes(argv[2]) + check_names(argv[2])
        heading = "the rooms' includes or names break their rule"
        stamp = argv[3] if argv[3] != "-" else None
    elif len(argv) >= 4 and argv[1] == "symbols":
        nm, stamp = argv[2], argv[3]
        rooms, module, header, into = [], [], None, None
        for arg in argv[4:]:
            if arg == "--room":
                rooms.append([None, []])
                into = rooms[-1][1]
            elif arg == "--module":
                header, into = "", module
            elif header == "":
                header = arg  # the binding's header comes first after --module
            elif rooms and rooms[-1][0] is None and into is rooms[-1][1]:
                rooms[-1][0] = arg
            elif into is not None:
                into.append(arg)
        faults = check_symbols(nm, [(n, objs) for n, objs in rooms], module, header)
        heading = "the rooms' symbols break their rule"
    elif len(argv) == 4 and argv[1] == "imports-stub":
        write_imports_stub(argv[2], argv[3])
        return 0
    else:
        print(__doc__, file=sys.stderr)
        return 2
    if faults:
        print(f"{heading}:\n  " + "\n  ".join(faults), file=sys.stderr)
        return 1
    if stamp:
        Path(stamp).parent.mkdir(parents=True, exist_ok=True)
        Path(stamp).touch()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
