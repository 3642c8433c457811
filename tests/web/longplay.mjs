// longplay.mjs - a measure of long play, not a test: plays the page for a
// given length of game time at 4x with a key every game second, then saves
// the pair while running and replays the scenario in korva-sim.
//
//   node tests/web/longplay.mjs [GAME_MINUTES] [FRAME_MS]   (default 10, 16)
//
// Prints, every game minute and at the end: the WebAssembly memory of the
// live session, the renderer's resident memory (every renderer process of
// the browser), the input handler's time (mean of the first and of the
// last two hundred inputs) and the drawn frames' times; at the end whether
// korva-sim's trace of the saved scenario equals the page's saved trace.
//
//   KORVA_NATIVE_SIM   the native korva-sim (default build/debug/korva-sim)

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { openPage, root, savePair } from "./page.mjs";

const minutes = Number(process.argv[2] || 10);
const frameMs = String(process.argv[3] || 16);
const nativeSim = process.env.KORVA_NATIVE_SIM || path.join(root, "build", "debug", "korva-sim");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "korva-longplay-"));

// The renderer processes' resident memory in MB, of this browser (its
// profile) alone: the largest (the page's own) and all of them together.
function rendererMb() {
  let kb = 0;
  let most = 0;
  for (const pid of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (!cmd.includes("--type=renderer") || !cmd.includes(profile)) continue;
      const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
      if (m) {
        kb += Number(m[1]);
        most = Math.max(most, Number(m[1]));
      }
    } catch {
      // gone
    }
  }
  return `${(most / 1024).toFixed(0)} MB (all renderers ${(kb / 1024).toFixed(0)} MB)`;
}
const mean = (a) => a.reduce((x, y) => x + y, 0) / Math.max(1, a.length);
const median = (a) => {
  const t = [...a].sort((x, y) => x - y);
  return t.length ? t[Math.floor(t.length / 2)] : NaN;
};

const { page, close, profile } = await openPage();
try {
  await page.selectOption("#frame", frameMs);
  await page.waitForFunction(() => window.korva.view && window.korva.view.frame_ms > 0);
  await page.selectOption("#speed", "4");
  // A key every game second, from inside the page: keypad keys, walking,
  // jumps and the wanted level in turn, each let go half a game second on.
  await page.evaluate(() => {
    const keys = ["Numpad6", "Numpad5", "ArrowUp", "Space", "Numpad9", "Equal", "ArrowLeft",
                  "Numpad7", "Minus", "Numpad3", "ArrowDown", "Numpad2", "KeyE", "Numpad8"];
    const handler = (window.korvaInputTimes = []);
    let next = 1000;
    let n = 0;
    let up = null;
    const send = (type, code) => {
      const t0 = performance.now();
      window.dispatchEvent(new KeyboardEvent(type, { code, key: code }));
      handler.push(performance.now() - t0);
    };
    setInterval(() => {
      const v = window.korva.view;
      if (!v) return;
      if (up && v.t_ms >= up.at) {
        send("keyup", up.code);
        up = null;
      }
      if (v.t_ms >= next) {
        next += 1000;
        const code = keys[n++ % keys.length];
        send("keydown", code);
        up = { code, at: v.t_ms + 500 };
        // The ring and the armour: top korva up now and then.
        if (n % 30 === 0) document.querySelector("button[data-act='armour']").click();
      }
    }, 10);
  });
  const report = async (label) => {
    const r = await page.evaluate(() => ({
      t: window.korva.view.t_ms,
      wasmMb: window.korva.wasmBytes / 1048576,
      inputs: window.korva.view.inputs,
      first: window.korvaInputTimes.slice(0, 200),
      last: window.korvaInputTimes.slice(-200),
      frames: [...window.korva.drawTimes],
      fault: window.korva.view.fault,
      status: document.getElementById("status-text").textContent,
    }));
    const f = [...r.frames].sort((a, b) => a - b);
    console.log(`${label}: ${(r.t / 60000).toFixed(1)} game min, ${r.inputs} inputs, wasm ${r.wasmMb.toFixed(0)} MB, ` +
                `renderer ${rendererMb()}, input handler mean first ${mean(r.first).toFixed(3)} ms ` +
                `last ${mean(r.last).toFixed(3)} ms (worst ${Math.max(...r.last).toFixed(1)}), drawn frame median ${median(f).toFixed(2)} ms ` +
                `95th ${f[Math.floor(0.95 * f.length)]?.toFixed(2)} ms worst ${f[f.length - 1]?.toFixed(2)} ms` +
                (r.fault ? `; FAULT ${r.fault}` : "") + (r.status ? `; says: ${r.status}` : ""));
    return r;
  };
  for (let m = 1; m <= minutes; ++m) {
    await page.waitForFunction((ms) => window.korva.view.t_ms >= ms || window.korva.view.fault,
                               m * 60000, { timeout: 0, polling: 1000 });
    const r = await report(`minute ${m}`);
    if (r.fault) break;
  }
  // The pair, saved while running.
  const t0 = Date.now();
  const files = await savePair(page, work);
  const saveS = (Date.now() - t0) / 1000;
  const replay = path.join(work, "replay.jsonl");
  execFileSync(nativeSim, ["run", files.scenario, "--trace", replay], { stdio: "pipe" });
  const same = execFileSync("cmp", ["-s", files.trace, replay], { stdio: "pipe" }).length === 0;
  console.log(`saved while running in ${saveS.toFixed(1)} s: scenario ${fs.statSync(files.scenario).size} bytes, ` +
              `trace ${fs.statSync(files.trace).size} bytes; korva-sim replays it byte for byte: ${same ? "yes" : "NO"}`);
  await report("after saving");
} finally {
  await close();
  fs.rmSync(work, { recursive: true, force: true });
}
