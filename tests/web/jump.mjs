// jump.mjs - a measure of watching a recording, not a test: a recording of
// an hour of game time (the page's starting world, a wanted level set every
// game second) opened on the page, then a jump to its last minute, which
// plays it again from its start in a fresh instance. Prints the time the
// jump took and the game time it played.
//
//   node tests/web/jump.mjs [GAME_MINUTES] [FRAME_MS]   (default 60, 33)

import fs from "node:fs";
import path from "node:path";
import { openPage, root } from "./page.mjs";

const minutes = Number(process.argv[2] || 60);
const frameMs = Number(process.argv[3] || 33);
const durationMs = minutes * 60000;
const start = JSON.parse(fs.readFileSync(path.join(root, "web", "start.json"), "utf8"));
const events = [];
for (let at = 15000; at < durationMs; at += 1000) events.push({ at_ms: at, do: "wanted", level: (at / 1000) % 3 });
const recording = { ...start, name: "an hour", frame_ms: frameMs, duration_ms: durationMs, events };

const { page, close } = await openPage();
try {
  await page.setInputFiles("#file", { name: "hour.json", mimeType: "application/json",
                                      buffer: Buffer.from(JSON.stringify(recording)) });
  await page.waitForFunction(() => window.korva.view.name === "an hour", null, { timeout: 30000 });
  await page.evaluate(() => window.korva.pause());
  const to = durationMs - 60000;
  const took = await page.evaluate(async (ms) => {
    const t0 = performance.now();
    await window.korva.jumpTo(ms);
    return { ms: performance.now() - t0, at: window.korva.view.t_ms };
  }, to);
  const frames = Math.round(took.at / frameMs);
  console.log(`jump to ${(took.at / 60000).toFixed(1)} game minutes at ${frameMs} ms frames (${frames} frames, ` +
              `${events.length} events): ${(took.ms / 1000).toFixed(2)} s, ` +
              `${((1000 * took.ms) / frames).toFixed(1)} us a frame`);
} finally {
  await close();
}
