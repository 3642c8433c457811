"""A small reader of 32-bit PE files: the headers, the export directory, the
import table and the version resource, which is all the check of the
shipped module needs.

Every offset read from the file is bounds-checked; a truncated or malformed
file raises PEError with the reason instead of a traceback from deep inside.
"""

import struct
from dataclasses import dataclass, field

MACHINE_I386 = 0x014C
MACHINE_NAMES = {0x014C: "i386", 0x8664: "x86-64", 0x01C4: "ARMv7", 0xAA64: "ARM64"}
PE32_MAGIC = 0x010B
FILE_DLL = 0x2000
SECTION_EXECUTE = 0x20000000
DIR_EXPORT = 0
DIR_IMPORT = 1
DIR_RESOURCE = 2
RT_VERSION = 16
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD
VFT_DLL = 2

# No sane module has more; a larger count means a corrupt table.
MAX_SECTIONS = 96
MAX_IMPORT_DLLS = 256
MAX_IMPORTS_PER_DLL = 4096
MAX_EXPORTS = 65536
# The stand-in host exports every symbol, its C++ templates among them, whose
# mangled names run to some 600 bytes (a std::variant's of two dozen types).
MAX_NAME_BYTES = 4096
MAX_RESOURCE_ENTRIES = 4096
# VS_VERSIONINFO nests four deep (info, StringFileInfo, table, string).
MAX_VERSION_DEPTH = 8


class PEError(ValueError):
    pass


@dataclass
class Section:
    name: str
    rva: int
    virtual_size: int
    raw_offset: int
    raw_size: int
    flags: int


@dataclass
class Export:
    ordinal: int
    name: str  # "" when exported by ordinal only
    rva: int
    forwarded: bool


@dataclass
class Import:
    name: str  # "" when imported by ordinal
    ordinal: int  # only when imported by ordinal, else None
    hint: int


@dataclass
class VersionInfo:
    """The first version resource: VS_FIXEDFILEINFO's numbers and the
    strings of its string tables (the first table's value wins)."""
    file_version: tuple  # (major, minor, patch, build)
    product_version: tuple
    file_os: int
    file_type: int
    strings: dict = field(default_factory=dict)


@dataclass
class PEFile:
    machine: int
    characteristics: int
    magic: int
    entry_rva: int
    sections: list = field(default_factory=list)
    export_dll_name: str = None  # None: no export directory
    export_base: int = 0
    exports: list = field(default_factory=list)
    imports: dict = field(default_factory=dict)  # DLL name as written -> [Import]
    version: VersionInfo = None  # None: no version resource

    @property
    def machine_name(self):
        return MACHINE_NAMES.get(self.machine, f"0x{self.machine:04x}")

    def section_of(self, rva):
        for s in self.sections:
            if s.rva <= rva < s.rva + max(s.virtual_size, s.raw_size):
                return s
        return None


class _Reader:
    def __init__(self, data):
        self.data = data

    def unpack(self, fmt, offset, what):
        size = struct.calcsize(fmt)
        if offset < 0 or offset + size > len(self.data):
            raise PEError(f"file too short for {what} at offset {offset}")
        return struct.unpack_from(fmt, self.data, offset)

    def cstring(self, offset, what):
        if offset < 0 or offset >= len(self.data):
            raise PEError(f"{what} lies outside the file")
        end = self.data.find(b"\0", offset, offset + MAX_NAME_BYTES)
        if end < 0:
            raise PEError(f"{what} is not terminated")
        return self.data[offset:end].decode("ascii", errors="replace")


def parse(data):
    r = _Reader(data)
    (mz,) = r.unpack("<H", 0, "the DOS header")
    if mz != 0x5A4D:
        raise PEError("not an MZ executable")
    (lfanew,) = r.unpack("<I", 0x3C, "the DOS header")
    (sig,) = r.unpack("<I", lfanew, "the PE signature")
    if sig != 0x00004550:
        raise PEError("no PE signature")
    machine, nsections, _, _, _, opt_size, chars = r.unpack("<HHIIIHH", lfanew + 4, "the COFF header")
    if nsections > MAX_SECTIONS:
        raise PEError(f"{nsections} sections")
    opt = lfanew + 24
    (magic,) = r.unpack("<H", opt, "the optional header")
    if magic != PE32_MAGIC:
        raise PEError(f"optional header magic 0x{magic:04x}, not PE32 (0x{PE32_MAGIC:04x})")
    (entry_rva,) = r.unpack("<I", opt + 16, "the optional header")
    (ndirs,) = r.unpack("<I", opt + 92, "the optional header")
    dirs = []
    for i in range(min(ndirs, 16)):
        if 96 + 8 * i + 8 > opt_size:
            break
        dirs.append(r.unpack("<II", opt + 96 + 8 * i, "the data directories"))

    pe = PEFile(machine=machine, characteristics=chars, magic=magic, entry_rva=entry_rva)
    sec = opt + opt_size
    for i in range(nsections):
        raw = r.unpack("<8sIIII12xI", sec + 40 * i, "the section table")
        name = raw[0].rstrip(b"\0").decode("ascii", errors="replace")
        pe.sections.append(Section(name, raw[2], raw[1], raw[4], raw[3], raw[5]))

    def offset_of(rva, what):
        s = pe.section_of(rva)
        if s is None or rva - s.rva >= s.raw_size:
            raise PEError(f"{what} (RVA 0x{rva:x}) is in no section's file data")
        return s.raw_offset + (rva - s.rva)

    if len(dirs) > DIR_EXPORT and dirs[DIR_EXPORT][0]:
        _read_exports(r, pe, dirs[DIR_EXPORT], offset_of)
    if len(dirs) > DIR_IMPORT and dirs[DIR_IMPORT][0]:
        _read_imports(r, pe, dirs[DIR_IMPORT][0], offset_of)
    if len(dirs) > DIR_RESOURCE and dirs[DIR_RESOURCE][0]:
        pe.version = _read_version(r, dirs[DIR_RESOURCE], offset_of)
    return pe


def _read_exports(r, pe, directory, offset_of):
    dir_rva, dir_size = directory
    off = offset_of(dir_rva, "the export directory")
    (_, _, _, _, name_rva, base, nfuncs, nnames, funcs_rva, names_rva,
     ords_rva) = r.unpack("<IIHHIIIIIII", off, "the export directory")
    if nfuncs > MAX_EXPORTS or nnames > nfuncs:
        raise PEError(f"export directory lists {nfuncs} functions and {nnames} names")
    pe.export_dll_name = r.cstring(offset_of(name_rva, "the export name"), "the export name")
    pe.export_base = base
    names = {}
    for i in range(nnames):
        (name_rva_i,) = r.unpack("<I", offset_of(names_rva, "the export names") + 4 * i, "the export names")
        (index,) = r.unpack("<H", offset_of(ords_rva, "the export ordinals") + 2 * i, "the export ordinals")
        if index >= nfuncs:
            raise PEError(f"export name {i} points past the function table")
        names[index] = r.cstring(offset_of(name_rva_i, "an export name"), "an export name")
    for i in range(nfuncs):
        (rva,) = r.unpack("<I", offset_of(funcs_rva, "the export functions") + 4 * i, "the export functions")
        if rva == 0:
            continue  # a gap in the ordinals
        forwarded = dir_rva <= rva < dir_rva + dir_size
        pe.exports.append(Export(base + i, names.get(i, ""), rva, forwarded))


def _read_imports(r, pe, dir_rva, offset_of):
    off = offset_of(dir_rva, "the import directory")
    for n in range(MAX_IMPORT_DLLS + 1):
        lookup_rva, _, _, name_rva, thunk_rva = r.unpack("<IIIII", off + 20 * n, "the import directory")
        if lookup_rva == 0 and name_rva == 0 and thunk_rva == 0:
            return
        if n == MAX_IMPORT_DLLS:
            break
        dll = r.cstring(offset_of(name_rva, "an import DLL name"), "an import DLL name")
        table = offset_of(lookup_rva or thunk_rva, f"the import lookup table of {dll}")
        entries = []
        for i in range(MAX_IMPORTS_PER_DLL + 1):
            (thunk,) = r.unpack("<I", table + 4 * i, f"the import lookup table of {dll}")
            if thunk == 0:
                break
            if i == MAX_IMPORTS_PER_DLL:
                raise PEError(f"import lookup table of {dll} has no end")
            if thunk & 0x80000000:
                entries.append(Import("", thunk & 0xFFFF, 0))
            else:
                hint_off = offset_of(thunk, f"an import name of {dll}")
                (hint,) = r.unpack("<H", hint_off, f"an import name of {dll}")
                entries.append(Import(r.cstring(hint_off + 2, f"an import name of {dll}"), None, hint))
        pe.imports.setdefault(dll, []).extend(entries)
    raise PEError("import directory has no end")


def _resource_entries(r, base, dir_size, offset, what):
    """The (id or None for a named entry, offset, is_directory) entries of
    the resource directory at offset (relative to the resource section)."""
    if offset + 16 > dir_size:
        raise PEError(f"{what} lies outside the resource directory")
    _, _, _, _, named, by_id = r.unpack("<IIHHHH", base + offset, what)
    if named + by_id > MAX_RESOURCE_ENTRIES:
        raise PEError(f"{what} lists {named + by_id} entries")
    entries = []
    for i in range(named + by_id):
        name, target = r.unpack("<II", base + offset + 16 + 8 * i, what)
        entry_id = None if name & 0x80000000 else name
        entries.append((entry_id, target & 0x7FFFFFFF, bool(target & 0x80000000)))
    return entries


def _read_version(r, directory, offset_of):
    """The first RT_VERSION resource (type, then name, then language), or
    None when the file has none."""
    dir_rva, dir_size = directory
    base = offset_of(dir_rva, "the resource directory")
    types = _resource_entries(r, base, dir_size, 0, "the resource directory")
    found = [e for e in types if e[0] == RT_VERSION]
    if not found:
        return None
    offset, is_dir = found[0][1], found[0][2]
    for level in ("the version resource's names", "the version resource's languages"):
        if not is_dir:
            raise PEError(f"{level} are not a directory")
        entries = _resource_entries(r, base, dir_size, offset, level)
        if not entries:
            raise PEError(f"{level} are empty")
        offset, is_dir = entries[0][1], entries[0][2]
    if is_dir or offset + 16 > dir_size:
        raise PEError("the version resource's data entry is not one")
    data_rva, size, _, _ = r.unpack("<IIII", base + offset, "the version resource's data entry")
    start = offset_of(data_rva, "the version resource")
    if start + size > len(r.data):
        raise PEError("the version resource runs past the end of the file")
    return _parse_version_info(r.data[start:start + size])


def _version_block(data, offset, end, depth):
    """One block of VS_VERSIONINFO: (key, value bytes, is_text, children, length)."""
    if depth > MAX_VERSION_DEPTH:
        raise PEError("the version resource nests too deep")
    if offset + 6 > end:
        raise PEError("a version resource block runs past its parent")
    length, value_len, value_type = struct.unpack_from("<HHH", data, offset)
    if length < 6 or offset + length > end:
        raise PEError(f"a version resource block claims {length} bytes")
    block_end = offset + length
    key_end = offset + 6
    while True:
        if key_end + 2 > block_end:
            raise PEError("a version resource key is not terminated")
        if data[key_end:key_end + 2] == b"\0\0":
            break
        key_end += 2
    key = data[offset + 6:key_end].decode("utf-16-le", errors="replace")
    pos = _align4(key_end + 2)
    value_bytes = value_len * 2 if value_type == 1 else value_len
    value = data[pos:min(pos + value_bytes, block_end)]
    pos = _align4(pos + value_bytes)
    children = []
    while pos < block_end:
        child = _version_block(data, pos, block_end, depth + 1)
        children.append(child)
        pos = _align4(pos + child[4])
    return key, value, value_type == 1, children, length


def _align4(n):
    return (n + 3) & ~3


def _parse_version_info(data):
    key, value, _, children, _ = _version_block(data, 0, len(data), 0)
    if key != "VS_VERSION_INFO":
        raise PEError(f"the version resource's key is {key!r}, not 'VS_VERSION_INFO'")
    if len(value) < 52:
        raise PEError("the version resource has no fixed file information")
    fixed = struct.unpack_from("<13I", value, 0)
    if fixed[0] != FIXED_FILE_INFO_SIGNATURE:
        raise PEError(f"the fixed file information's signature is 0x{fixed[0]:08x}")

    def numbers(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    info = VersionInfo(file_version=numbers(fixed[2], fixed[3]),
                       product_version=numbers(fixed[4], fixed[5]),
                       file_os=fixed[8], file_type=fixed[9])
    for child_key, _, _, tables, _ in children:
        if child_key != "StringFileInfo":
            continue
        for _, _, _, strings, _ in tables:
            for name, text, is_text, _, _ in strings:
                if is_text:
                    info.strings.setdefault(
                        name, text.decode("utf-16-le", errors="replace").rstrip("\0"))
    return info


def read(path):
    with open(path, "rb") as f:
        return parse(f.read())
