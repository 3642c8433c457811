// bench.mjs - the play page's time per drawn frame (the host's frames and
// the drawing together) in headless Chromium, with a hundred blasts or more
// on the map: keypad 5 held with korva to spare. Prints the median and the
// 95th percentile over about two seconds of drawn frames.
//
//   node tests/web/bench.mjs

import { openPage } from "./page.mjs";

const { page, close } = await openPage();
try {
  await page.waitForFunction(() => window.korva.view.t_ms > 10600, null, { timeout: 30000 });
  await page.fill("#armour", "100000");
  await page.click("button[data-act='armour']");
  await page.keyboard.down("Numpad5");
  await page.waitForFunction(() => window.korva.liveBlasts >= 100, null, { timeout: 30000 });
  await page.evaluate(() => { window.korva.drawTimes.length = 0; });
  await page.waitForTimeout(2000);
  const r = await page.evaluate(() => ({ times: [...window.korva.drawTimes], live: window.korva.liveBlasts }));
  await page.keyboard.up("Numpad5");
  const t = r.times.sort((a, b) => a - b);
  const at = (q) => t[Math.min(t.length - 1, Math.floor(q * t.length))];
  console.log(`play page: ${t.length} drawn frames with ${r.live} blasts on the map: ` +
              `median ${at(0.5).toFixed(2)} ms, 95th percentile ${at(0.95).toFixed(2)} ms, ` +
              `worst ${t[t.length - 1].toFixed(2)} ms (a 60 fps frame is 16.7 ms)`);
} finally {
  await close();
}
