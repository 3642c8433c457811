#!/usr/bin/env python3
"""Puts the play page together: web/play.html with its style, its script's
parts (SCRIPT_PARTS, in that order), the starting world and the page's
program (emscripten's JavaScript and its wasm, inline as base64) in one file
that fetches nothing.

usage: make_page.py --web DIR --js korva-play.js --wasm korva-play.wasm --version X.Y.Z --out play.html
"""

import argparse
import base64
import json
from pathlib import Path


# The page's script, one job a part: the bridge to the program, the input as
# a pure state machine, the drawing, and the controls with the loop, which
# uses the other three.
SCRIPT_PARTS = ["bridge.js", "input.js", "draw.js", "controls.js"]


def inline_script(text, what):
    # Inside <script>, only "</script" would end the element early.
    if "</script" in text.lower():
        raise SystemExit(f"make_page: {what} holds '</script', which cannot be inlined")
    return text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", required=True)
    ap.add_argument("--js", required=True)
    ap.add_argument("--wasm", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    web = Path(args.web)
    page = (web / "play.html").read_text()
    start = json.dumps((web / "start.json").read_text()).replace("</", "<\\/")
    parts = {
        "{{VERSION}}": args.version,
        "{{STYLE}}": (web / "play.css").read_text(),
        "{{PROGRAM}}": inline_script(Path(args.js).read_text(), args.js),
        "{{WASM}}": base64.b64encode(Path(args.wasm).read_bytes()).decode("ascii"),
        "{{START}}": start,
        "{{SCRIPT}}": "\n".join(inline_script((web / p).read_text(), p) for p in SCRIPT_PARTS),
    }
    for key, value in parts.items():
        if page.count(key) != 1:
            raise SystemExit(f"make_page: play.html must hold {key} once")
        page = page.replace(key, value)
    out = Path(args.out)
    tmp = out.with_suffix(".tmp")
    tmp.write_text(page)
    tmp.replace(out)


if __name__ == "__main__":
    main()
