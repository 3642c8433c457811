#!/usr/bin/env python3
"""The rule of the rooms refuses each way it has been broken, and accepts the
clean tree: includes in every form, a generic room naming Korva's words,
calls up the rooms through declarations written by hand, and the plug-in
reaching into the stand-in host.

    room_rule_test.py SOURCE_DIR CXX ROOM_OBJECTS_FILE
"""

import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

source = Path(sys.argv[1])
cxx = sys.argv[2]
objects_file = Path(sys.argv[3])
checker = source / "cmake" / "check_rooms.py"
# The rooms in the build's order, as its own check is given them.
_args = objects_file.read_text().split()
rooms = [_args[i + 1] for i, a in enumerate(_args) if a == "--room"]
planted = Path(__file__).resolve().parent / "planted"
failures = []


def run(*args):
    return subprocess.run([sys.executable, str(checker), *map(str, args)], capture_output=True, text=True)


def expect(name, result, refused, words=""):
    ok = (result.returncode != 0) == refused and words in result.stderr
    print(("ok   " if ok else "FAIL ") + name)
    if not ok:
        failures.append(name)
        print("  status", result.returncode, "\n  " + result.stderr.replace("\n", "\n  "))


# Includes, on a copy of the tree's checked folders.
with tempfile.TemporaryDirectory() as tmp:
    tree = Path(tmp)
    for folder in ("sim", "plugin", "host", "tools/common"):
        shutil.copytree(source / folder, tree / folder)
    expect("the clean tree's includes are accepted", run("includes", tree, "-", *rooms), refused=False)
    cases = [
        ("an upper room's header in angle brackets", "sim/world/Planted.h",
         "#include <session/SessionText.h>\n", "runs up from world to session"),
        ("a climb out of the room with ..", "sim/world/Planted.h",
         '#include "../session/SessionText.h"\n', "climbs out of its room"),
        ("the plug-in including the stand-in host", "plugin/KorvaMeter.cpp",
         '#include "sim/engine/Clock.h"\n', "the plug-in uses only itself and host/"),
        ("the plug-in climbing into the stand-in host", "plugin/abilities/GroundSlam.cpp",
         '#include "../../sim/engine/Clock.h"\n', "the plug-in uses only itself and host/"),
        ("the binding including the plug-in", "host/ScriptUseful.cpp",
         '#include "../plugin/Korva.h"\n', "the binding uses only itself and the platform"),
        ("an include through a macro", "sim/natives/Host.cpp",
         "#include KORVA_SOMEWHERE\n", "names no file"),
        # The generic rooms know nothing of Korva: not its word, not an
        # ability's name or enumerator, not one of its messages.
        ("the session room saying korva", "sim/session/SessionText.cpp",
         'static const char* kPlanted = "Korva session";\n', "says korva"),
        ("the world naming an ability", "sim/world/KeyNames.cpp",
         "static const char* kPlanted = \"ground slam\";\n", 'holds Korva\'s "ground slam"'),
        ("the natives showing a message of the plug-in's", "sim/natives/Host.cpp",
         'static const char* kPlanted = "You cannot create more members!";\n', "holds Korva's"),
        ("the session room naming an ability's enumerator", "sim/session/SessionLog.cpp",
         "static int planted = static_cast<int>(Ability::ShockTrail);\n", "names Korva's ability ShockTrail"),
    ]
    for name, rel, line, words in cases:
        path = tree / rel
        before = path.read_text() if path.exists() else None
        path.write_text(line + (before or ""))
        expect(name + " is refused", run("includes", tree, "-", *rooms), refused=True, words=words)
        if before is None:
            path.unlink()
        else:
            path.write_text(before)

# Symbols, over the build's own objects and a planted one.
rooms_args = objects_file.read_text().split()
module_at = rooms_args.index("--module")
rooms_only, module_args = rooms_args[:module_at], rooms_args[module_at:]
nm = shutil.which("nm")
with tempfile.TemporaryDirectory() as tmp:
    def compile_planted(name):
        obj = Path(tmp) / (name + ".o")
        subprocess.run([cxx, "-std=c++20", "-c", str(planted / (name + ".cpp")), "-o", str(obj)], check=True)
        return obj

    stamp = Path(tmp) / "stamp"
    expect("the clean build's symbols are accepted", run("symbols", nm, stamp, *rooms_args), refused=False)
    up = compile_planted("CallsUpTheRooms")
    world_end = rooms_only.index("--room", rooms_only.index("world"))
    with_up = rooms_only[:world_end] + [str(up)] + rooms_only[world_end:] + module_args
    expect("a call up from world to session, declared by hand, is refused",
           run("symbols", nm, stamp, *with_up), refused=True, words="room world uses sim::FireText")
    call = compile_planted("PluginCallsTheHost")
    expect("the plug-in calling a host function that is no native is refused",
           run("symbols", nm, stamp, *rooms_args, str(call)), refused=True,
           words="the plug-in uses sim::FireText")

sys.exit(1 if failures else 0)
