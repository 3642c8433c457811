// bench.mjs - a measure, not a test: the play page's time per drawn frame
// (the host's frames, the view, the drawing and the browser's rendering of
// the frame together) in headless Chromium at 1366x768, with 500 blasts or
// more on the map.
//
//   node tests/web/bench.mjs [SECONDS]   (default 3 s of drawn frames)
//
// The page opens a scenario of its own that holds keypad 5 (the explosion
// ring) with korva to spare, hands kept up, and 20 ms frames: the ring, at
// its widest five blasts a frame, then keeps some 600 blasts within the
// map's 2.5 s of fading. Prints the median, the 95th percentile and the
// worst drawn frame once the map holds 500 (a 60 fps frame is 16.7 ms).

import { openPage } from "./page.mjs";

const seconds = Number(process.argv[2] || 3);
const kBlasts = 500;
const kRingFromMs = 11000; // past the script's greeting
const scenario = {
  name: "500 blasts",
  description: "Keypad 5 held with korva to spare: the ring at its widest for as long as the page plays.",
  frame_ms: 20,
  duration_ms: 600000,
  world: { armour: 1000000, max_armour: 1000000, anim_duration_ms: { "PED/HANDSUP": 600000 } },
  events: [{ at_ms: kRingFromMs, do: "press", key: "NUMPAD5" }],
};

const { page, close } = await openPage({ width: 1366, height: 768 });
try {
  await page.setInputFiles("#file", { name: "blasts.json", mimeType: "application/json",
                                      buffer: Buffer.from(JSON.stringify(scenario)) });
  await page.waitForFunction((n) => window.korva.view.name === n, scenario.name, { timeout: 30000 });
  await page.waitForFunction((n) => window.korva.liveBlasts >= n, kBlasts, { timeout: 60000 });
  // A drawn frame: the page's own time for it (its frames, the view, the
  // drawing calls, as window.korva.drawTimes holds it) and the browser's
  // rendering after it in the same frame (style, layout, paint, and the
  // canvas's drawing itself, which Chromium rasterizes when the frame is
  // committed): from an animation-frame callback run after the page's to a
  // message posted from it, which runs once the frame's rendering is done.
  const r = await page.evaluate(async (ms) => {
    const frames = [];
    const page_ms = [];
    let fewest = Infinity;
    let after = 0;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const own = window.korva.drawTimes[window.korva.drawTimes.length - 1];
      page_ms.push(own);
      frames.push(own + performance.now() - after);
      fewest = Math.min(fewest, window.korva.liveBlasts);
    };
    let going = true;
    const onFrame = () => {
      if (!going) return;
      after = performance.now();
      channel.port2.postMessage(0);
      requestAnimationFrame(onFrame);
    };
    requestAnimationFrame(onFrame);
    await new Promise((resolve) => setTimeout(resolve, ms));
    going = false;
    await new Promise((resolve) => setTimeout(resolve, 100));
    return { frames, page_ms, fewest, live: window.korva.liveBlasts };
  }, seconds * 1000);
  if (r.fewest < kBlasts) throw new Error(`the map held only ${r.fewest} blasts`);
  const quantiles = (list) => {
    const t = [...list].sort((a, b) => a - b);
    const at = (q) => t[Math.min(t.length - 1, Math.floor(q * t.length))].toFixed(2);
    return `median ${at(0.5)} ms, 95th percentile ${at(0.95)} ms, worst ${at(1)} ms`;
  };
  console.log(`play page, 1366x768, ${r.frames.length} drawn frames with ${r.fewest} to ${r.live} blasts on the map`);
  console.log(`  drawn frame, the page's part and the browser's rendering: ${quantiles(r.frames)}`);
  console.log(`  the page's part alone (window.korva.drawTimes):          ${quantiles(r.page_ms)}`);
} finally {
  await close();
}
