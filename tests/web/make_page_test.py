#!/usr/bin/env python3
"""web/make_page.py puts scripts inline in the page's <script> elements: a
script holding "</script" (in any case) would end its element early and the
rest would be read as the page's own markup, so it is refused, and nothing is
written. A clean script is put in whole.

usage: make_page_test.py   (unittest's own options follow)
"""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
MAKE_PAGE = ROOT / "web" / "make_page.py"

PROGRAM = "var KorvaPlay = function () { return 1; };\n"
SCRIPT = "const greeting = 'hello';\n"


class MakePageTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="korva-make-page-"))
        self.web = self.dir / "web"
        self.web.mkdir()
        # The real page and its parts, the script and the program ours.
        for name in ("play.html", "play.css", "start.json"):
            shutil.copy(ROOT / "web" / name, self.web / name)
        (self.dir / "wasm").write_bytes(b"\0asm\1\0\0\0")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def make(self, script=SCRIPT, program=PROGRAM, part="controls.js"):
        # The script's parts: each clean but one, which holds script.
        for name in ("bridge.js", "input.js", "draw.js", "controls.js"):
            (self.web / name).write_text(script if name == part else f"// {name}\n")
        (self.dir / "program.js").write_text(program)
        return subprocess.run(
            [sys.executable, str(MAKE_PAGE), "--web", str(self.web), "--js",
             str(self.dir / "program.js"), "--wasm", str(self.dir / "wasm"), "--version", "9.9.9",
             "--out", str(self.dir / "play.html")],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)

    def test_a_clean_script_is_put_in_whole(self):
        r = self.make()
        self.assertEqual(r.returncode, 0, r.stderr)
        page = (self.dir / "play.html").read_text()
        self.assertIn(SCRIPT, page)
        self.assertLess(page.index("// bridge.js"), page.index("// draw.js"), "the parts in order")
        self.assertIn(PROGRAM, page)
        self.assertIn("9.9.9", page)

    def test_a_script_that_would_close_its_element_is_refused(self):
        cases = [
            ("controls.js", {"script": "s = '</script>';\n"}),
            ("input.js", {"script": "s = '</SCRIPT >';\n", "part": "input.js"}),
            ("bridge.js", {"script": "// a comment that ends </Script\n", "part": "bridge.js"}),
            ("program.js", {"program": PROGRAM + "x = \"</script><b>\";\n"}),
        ]
        for what, parts in cases:
            with self.subTest(what=what, parts=parts):
                r = self.make(**parts)
                self.assertNotEqual(r.returncode, 0, "refused nothing")
                self.assertIn("</script", r.stderr)
                self.assertIn(what, r.stderr)
                left = sorted(p.name for p in self.dir.iterdir())
                self.assertEqual(left, ["program.js", "wasm", "web"], "wrote something")


if __name__ == "__main__":
    unittest.main()
