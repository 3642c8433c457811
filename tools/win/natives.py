"""The natives of the host, read from host/ScriptNatives.h, and the natives
that the plug-in's sources call.

Both the import library of the shipped module and the check of the built
file are derived from here, so neither can drift from the header.
"""

import re
from pathlib import Path

# Every argument of a native is one 32-bit cell. A type outside this list is
# refused rather than guessed, since a wrong cell count would give the import
# a wrong decoration and the module would unbalance the stack at every call.
CELL_TYPES = {
    "int32_t", "uint32_t", "int", "unsigned", "float", "bool",
    "Player", "Char", "Car", "Blip", "Group",
}
CELL_BYTES = 4

_DECL = re.compile(
    r"KORVA_NATIVE\s+(?P<ret>[\w\s\*]+?)\s+KORVA_CALL\s+(?P<name>\w+)\s*\((?P<params>[^)]*)\)\s*;")


def strip_comments_and_strings(text):
    """Blanks out comments, string and character literals, keeping the rest
    (so a native named in a comment or a message is not taken for a call)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append(c + c)
        else:
            out.append(c)
            i += 1
    return "".join(out)


class NativeError(ValueError):
    pass


def _param_cells(param, name):
    param = " ".join(param.split())
    if "*" in param:
        return 1
    words = [w for w in param.split(" ") if w not in ("const", "volatile")]
    if not words or words[0] not in CELL_TYPES:
        raise NativeError(f"native {name}: parameter '{param}' is not a known 32-bit cell type")
    return 1


def read_natives(header_path):
    """Returns {name: argument bytes} for every native declared in the header."""
    text = strip_comments_and_strings(Path(header_path).read_text())
    # The macro definitions themselves are no declarations.
    text = "\n".join(l for l in text.splitlines() if not l.lstrip().startswith("#"))
    natives = {}
    for m in _DECL.finditer(text):
        name = m.group("name")
        params = m.group("params").strip()
        if params in ("", "void"):
            cells = 0
        else:
            cells = sum(_param_cells(p, name) for p in params.split(","))
        if name in natives:
            raise NativeError(f"native {name} is declared twice")
        natives[name] = cells * CELL_BYTES
    if not natives:
        raise NativeError(f"no natives found in {header_path}")
    # Every KORVA_NATIVE in the text must have been understood.
    declared = len(re.findall(r"\bKORVA_NATIVE\b", text))
    if declared != len(natives):
        raise NativeError(f"{header_path}: {declared} declarations but {len(natives)} understood")
    return natives


def called_names(source_paths, candidates):
    """The names among candidates that the sources call (name followed by an
    opening parenthesis, outside comments and literals)."""
    found = set()
    call = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
    for path in source_paths:
        text = strip_comments_and_strings(Path(path).read_text())
        for m in call.finditer(text):
            if m.group(1) in candidates:
                found.add(m.group(1))
    return found
