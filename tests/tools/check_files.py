#!/usr/bin/env python3
"""The output and input files of a player, one case at a time, for the
builds that the native tests cannot reach: korva-sim.js under node and
korva-play.exe under Wine. Each case runs in a fresh folder and checks what
the folder holds afterwards.

usage: check_files.py --kind wasm|wine|native --case NAME [--module PATH]
                      [--own FILE]... [--beside FILE]... -- PROGRAM...

PROGRAM is the command that starts the player (node korva-sim.js, wine
korva-play.exe); "run" is added for korva-sim. --own names the program's
own files, copied into the folder for the case that aims an output at the
program itself, with the --beside files it needs to start (its DLLs).
Exit status 0 when the case holds, 1 with the reason when
not.

Special files are made in the case's folder (mknod, as root) or linked to
the system's: a player that wrongly replaced special files would replace
only the folder's own, never /dev/null or /dev/stdout.
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HEADER = b'{"format":"korva-trace","version":1,'
SCENARIO = os.path.join(os.path.dirname(__file__), "..", "..", "scenarios", "ground-slam.json")
# The plug-in's first frames come at about 10 s: enough calls for a trace
# of some hundreds of KiB, in a short run.
SHORT = ["--duration", "12000"]


class Case:
    def __init__(self, args, folder):
        self.args = args
        self.dir = folder
        self.program = args.program + (["run"] if args.kind != "wine" else [])
        self.module = ["--module", args.module] if args.module else []

    def play(self, *extra, stdin=None, shell_before="", timeout_s=120):
        """Plays s.json with the extra arguments in the folder; (status, out, err)."""
        words = self.program + list(extra) + SHORT + self.module
        command = shell_before + "exec " + " ".join(shlex.quote(w) for w in words)
        p = subprocess.run(["bash", "-c", command], cwd=self.dir, input=stdin,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout_s)
        return p.returncode, p.stdout, p.stderr

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def device(self, name, minor):
        try:
            os.mknod(self.path(name), 0o20666, os.makedev(1, minor))
        except PermissionError:
            os.symlink("/dev/" + name, self.path(name))

    def reference(self):
        """The trace a plain run writes."""
        status, _, err = self.play("s.json", "--trace", "ref.jsonl")
        expect(status == 0, "the plain run failed: " + err.decode(errors="replace"))
        trace = self.read("ref.jsonl")
        os.remove(self.path("ref.jsonl"))
        return trace


class Failed(Exception):
    pass


def expect(ok, why):
    if not ok:
        raise Failed(why)


def names(folder):
    return sorted(os.listdir(folder))


# Links planted at every name the temporary file once had (the output's
# name, ".tmp." and a process id: always 42 under node, 32 under Wine) are
# never followed.
def case_temp_links(c):
    for pid in list(range(1, 100)) + [os.getpid()]:
        os.symlink("s.json", c.path("t.jsonl.tmp.%d" % pid))
    status, _, err = c.play("s.json", "--trace", "t.jsonl", "--report", "r.html")
    expect(status == 0, "exit %d: %s" % (status, err.decode(errors="replace")))
    expect(c.read("s.json") == open(SCENARIO, "rb").read(), "the scenario was changed")
    expect(c.read("t.jsonl").startswith(HEADER), "no trace")
    expect(len(names(c.dir)) == 103, "files left: %s" % names(c.dir))


# "-" is standard output, written to as it stands.
def case_stdout_dash(c):
    trace = c.reference()
    status, out, err = c.play("s.json", "--trace", "-")
    expect(status == 0, "exit %d: %s" % (status, err.decode(errors="replace")))
    expect(out.startswith(trace), "standard output does not start with the whole trace")
    expect(names(c.dir) == ["s.json"], "files left: %s" % names(c.dir))


# /dev/stdout (a link of the folder's own to what it links to) with standard
# output sent to a file: written through standard output, the link kept.
def case_stdout_link(c):
    trace = c.reference()
    os.symlink("/proc/self/fd/1", c.path("stdout"))
    status, _, err = c.play("s.json", "--trace", "stdout", shell_before=">out.txt ")
    expect(status == 0, "exit %d: %s" % (status, err.decode(errors="replace")))
    expect(os.path.islink(c.path("stdout")), "the link was replaced")
    expect(c.read("out.txt").startswith(trace), "the file does not start with the whole trace")


# A pipe is written to as it stands: its reader gets the whole trace.
def case_fifo(c):
    trace = c.reference()
    os.mkfifo(c.path("pipe"))
    with open(c.path("got"), "wb") as got_file:
        reader = subprocess.Popen(["cat", "pipe"], cwd=c.dir, stdout=got_file)
        status, _, err = c.play("s.json", "--trace", "pipe")
        reader.wait(timeout=60)
    got = c.read("got")
    os.remove(c.path("got"))
    expect(status == 0, "exit %d: %s" % (status, err.decode(errors="replace")))
    expect(got == trace, "the reader got %d bytes of %d" % (len(got), len(trace)))
    expect(names(c.dir) == ["pipe", "s.json"], "files left: %s" % names(c.dir))


# The null device is written to, and stays a device.
def case_null_device(c):
    c.device("null", 3)
    status, _, err = c.play("s.json", "--trace", "null")
    expect(status == 0, "exit %d: %s" % (status, err.decode(errors="replace")))
    expect(not os.path.isfile(c.path("null")), "the device was replaced by a file")
    expect(names(c.dir) == ["null", "s.json"], "files left: %s" % names(c.dir))


# A device that refuses every write: the run fails, nothing is left.
def case_full_device(c):
    c.device("full", 7)
    status, _, err = c.play("s.json", "--trace", "full")
    expect(status == 1 and b"could not be written" in err,
           "exit %d: %s" % (status, err.decode(errors="replace")))
    expect(not os.path.isfile(c.path("full")), "the device was replaced by a file")
    expect(names(c.dir) == ["full", "s.json"], "files left: %s" % names(c.dir))


# A write that fails part of the way (a full disk, as the file-size limit
# makes it for the writer) leaves the earlier trace and report whole.
def case_failed_write(c):
    with open(c.path("t.jsonl"), "wb") as f:
        f.write(b"the earlier trace\n")
    with open(c.path("r.html"), "wb") as f:
        f.write(b"the earlier report\n")
    status, _, err = c.play("s.json", "--trace", "t.jsonl", "--report", "r.html",
                            shell_before="trap '' XFSZ; ulimit -f 4; ")
    expect(status == 1 and b"could not be written" in err,
           "exit %d: %s" % (status, err.decode(errors="replace")))
    expect(c.read("t.jsonl") == b"the earlier trace\n", "the earlier trace was replaced")
    expect(c.read("r.html") == b"the earlier report\n", "the earlier report was replaced")
    expect(names(c.dir) == ["r.html", "s.json", "t.jsonl"], "files left: %s" % names(c.dir))


# The program's own files are inputs: no output replaces them.
def case_own_file(c):
    for f in c.args.own + c.args.beside:
        shutil.copy(f, c.dir)
    first = os.path.basename(c.args.own[0])
    copy = [w if os.path.basename(w) != first else "./" + first for w in c.args.program]
    c.program = copy + (["run"] if c.args.kind != "wine" else [])
    before = {n: c.read(n) for n in names(c.dir)}
    for own in [os.path.basename(f) for f in c.args.own]:
        status, out, err = c.play("s.json", "--trace", own)
        expect(status == 2, "%s: exit %d: %s" % (own, status, err.decode(errors="replace")))
        expect(b"is the program's own file" in err, "%s: %s" % (own, err.decode(errors="replace")))
    expect({n: c.read(n) for n in names(c.dir)} == before, "a file was changed")


# The temporary name is never longer than the output's.
def case_long_name(c):
    status, _, err = c.play("s.json", "--trace", "n" * 250)
    expect(status == 0, "exit %d: %s" % (status, err.decode(errors="replace")))
    expect(c.read("n" * 250).startswith(HEADER), "no trace")
    expect(len(names(c.dir)) == 2, "files left: %s" % names(c.dir))


# The scenario from a pipe: as "-", and as /dev/stdin.
def case_stdin(c, name):
    trace = c.reference()
    status, _, err = c.play(name, "--trace", "t.jsonl", stdin=open(SCENARIO, "rb").read())
    expect(status == 0, "exit %d: %s" % (status, err.decode(errors="replace")))
    # The scenario's name is in the file, so the trace is the same.
    expect(c.read("t.jsonl") == trace, "not the trace of the same scenario read from a file")


CASES = {
    "temp_links": (case_temp_links, {"native", "wasm", "wine"}),
    "stdout_dash": (case_stdout_dash, {"native", "wasm", "wine"}),
    "stdout_link": (case_stdout_link, {"native", "wasm"}),
    "fifo": (case_fifo, {"native", "wasm", "wine"}),
    "null_device": (case_null_device, {"native", "wasm", "wine"}),
    "full_device": (case_full_device, {"native", "wasm", "wine"}),
    "failed_write": (case_failed_write, {"native", "wasm"}),
    "own_file": (case_own_file, {"native", "wasm", "wine"}),
    "long_name": (case_long_name, {"native", "wasm", "wine"}),
    "stdin_dash": (lambda c: case_stdin(c, "-"), {"native", "wasm", "wine"}),
    "stdin_device": (lambda c: case_stdin(c, "/dev/stdin"), {"native", "wasm"}),
}


def main(argv):
    if "--" not in argv:
        sys.stderr.write(__doc__)
        return 2
    split = argv.index("--")
    ap = argparse.ArgumentParser()
    ap.add_argument("--kind", required=True, choices=["native", "wasm", "wine"])
    ap.add_argument("--case", required=True, choices=sorted(CASES))
    ap.add_argument("--module", default="")
    ap.add_argument("--own", action="append", default=[])
    ap.add_argument("--beside", action="append", default=[])
    args = ap.parse_args(argv[1:split])
    args.program = argv[split + 1:]
    run, kinds = CASES[args.case]
    if args.kind not in kinds:
        print("%s: not a case for %s" % (args.case, args.kind))
        return 0
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="korva-files-") as folder:
        shutil.copy(SCENARIO, os.path.join(folder, "s.json"))
        try:
            run(Case(args, folder))
        except Failed as e:
            print("%s (%s): %s" % (args.case, args.kind, e))
            return 1
    print("%s (%s): holds, %.1f s" % (args.case, args.kind, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
