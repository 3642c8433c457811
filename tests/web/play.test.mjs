// play.test.mjs - the play page in a real browser: Debian's Chromium, from
// file://, driven by playwright-core. The welcome text and the version; keypad 5 held sets
// off blasts on the map while the korva bar falls; keypad 6 tapped brings a
// squad member; walking and jumping; the on-screen keypad; the scenario and
// the trace saved, and korva-sim run of that scenario writing that trace
// byte for byte; a screenshot with the map and the display drawn; a
// malformed scenario opened shows korva-sim's message and the session goes
// on.
//
//   KORVA_NATIVE_SIM   the native korva-sim (default build/debug/korva-sim)
//   KORVA_PLAY_PAGE    the page (default out/play.html)

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { openPage, root } from "./page.mjs";

const nativeSim = process.env.KORVA_NATIVE_SIM || path.join(root, "build", "debug", "korva-sim");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "korva-play-test-"));
let opened;
let page;

const view = () => page.evaluate(() => window.korva.view);
async function until(what, fn, timeout = 30000, arg = null) {
  await page.waitForFunction(fn, arg, { timeout, polling: 50 }).catch((e) => {
    throw new Error(`waited ${timeout} ms for ${what}: ${e.message}`);
  });
}

before(async () => {
  opened = await openPage();
  page = opened.page;
  // Four times real time keeps the test short; the session is the same.
  await page.selectOption("#speed", "4");
});

after(async () => {
  if (opened) await opened.close();
  fs.rmSync(work, { recursive: true, force: true });
});

test("the welcome text shows", async () => {
  await until("the welcome text", () =>
    document.getElementById("texts").textContent.includes("Welcome to KORVAFUL MODE MOD by Dornel."));
});

test("the header names the version korva-sim names", async () => {
  const named = execFileSync(nativeSim, ["--version"]).toString().trim().split(" ").pop();
  assert.equal(await page.textContent("#version"), named);
});

test("keypad 5 held sets off blasts on the map and the korva bar falls", async () => {
  await until("the frame loop", () => window.korva.view.t_ms > 10600);
  const before = await page.evaluate(() => document.getElementById("korva-fill").style.width);
  assert.equal(before, "100%");
  await page.keyboard.down("Numpad5");
  await until("blasts of the ring", () => window.korva.blasts >= 3 && window.korva.view.korva < 95);
  await page.keyboard.up("Numpad5");
  const after = await page.evaluate(() => document.getElementById("korva-fill").style.width);
  assert.ok(parseFloat(after) < 95, `the bar is at ${after}`);
  const v = await view();
  assert.ok(v.blasts_total >= 3);
  await until("the ring to let go", () => window.korva.view.holding === null, 15000);
});

test("keypad 6 tapped brings a squad member", async () => {
  await page.fill("#armour", "100");
  await page.click("button[data-act='armour']");
  await until("korva back at 100", () => window.korva.view.korva >= 100);
  await page.keyboard.press("Numpad6");
  await until("a squad member", () => window.korva.view.squad.length === 1);
  const v = await view();
  assert.equal(v.squad[0].blip, true);
});

test("the arrows walk and space jumps", async () => {
  const start = await view();
  await page.keyboard.down("ArrowRight");
  await until("walking east", () => window.korva.view.player.x > 2, 15000);
  await page.keyboard.press("Space");
  await until("a running jump in the air", () => window.korva.view.player.in_air, 5000);
  await page.keyboard.up("ArrowRight");
  await until("landed and stopped", () =>
    !window.korva.view.player.in_air && !window.korva.view.player.walking, 15000);
  const v = await view();
  assert.ok(v.player.x > start.player.x + 2, `x went from ${start.player.x} to ${v.player.x}`);
  assert.equal(Math.round(v.player.heading), 270); // east
  await page.keyboard.press("Space");
  await until("a standing jump", () => window.korva.view.player.in_air, 5000);
  await until("down again", () => !window.korva.view.player.in_air, 15000);
});

test("the on-screen keypad holds a key while pressed", async () => {
  await page.fill("#armour", "100");
  await page.click("button[data-act='armour']");
  await until("korva back at 100", () => window.korva.view.korva >= 100);
  const blasts = await page.evaluate(() => window.korva.blasts);
  const box = await page.locator("#keypad button[data-key='NUMPAD9']").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  assert.equal(await page.locator("#keypad button[data-key='NUMPAD9'].held").count(), 1);
  await page.waitForTimeout(150);
  await page.mouse.up();
  await until("the slam's blasts", (n) => window.korva.blasts > n, 15000, blasts);
  await until("a ground slam in the timeline", () =>
    document.getElementById("timeline").textContent.includes("ground slam"));
  assert.ok((await page.evaluate(() => window.korva.blasts)) > blasts);
});

test("the saved scenario replays in korva-sim to the saved trace", async () => {
  await page.click("#pause");
  const saved = async (button) => {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(button)]);
    const to = path.join(work, download.suggestedFilename());
    await download.saveAs(to);
    return to;
  };
  const scenario = await saved("#save-scenario");
  const trace = await saved("#save-trace");
  await page.click("#pause");
  const replay = path.join(work, "replay.jsonl");
  execFileSync(nativeSim, ["run", scenario, "--trace", replay], { stdio: "pipe" });
  const a = fs.readFileSync(trace);
  const b = fs.readFileSync(replay);
  assert.ok(a.length > 100000, `the page's trace has ${a.length} bytes`);
  assert.ok(a.equals(b), "korva-sim's trace of the saved scenario differs from the page's");
  const text = fs.readFileSync(scenario, "utf8");
  for (const kind of ["press", "release", "go", "stop", "jump", "armour"]) {
    assert.ok(text.includes(`"do":"${kind}"`), `the scenario records ${kind}`);
  }
});

test("a screenshot shows the map and the display drawn", async () => {
  const shot = path.join(root, "build", "wasm", "play-test.png");
  fs.mkdirSync(path.dirname(shot), { recursive: true });
  await page.screenshot({ path: shot });
  const drawn = await page.evaluate(() => {
    const c = document.getElementById("map");
    const ctx = c.getContext("2d");
    const px = (x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data);
    // The player is drawn at the centre, raised while in the air: the
    // darkest pixel of the column above the centre.
    const column = ctx.getImageData(Math.floor(c.width / 2), Math.floor(c.height / 2) - 60, 1, 64).data;
    let centre = [255, 255, 255];
    for (let i = 0; i < column.length; i += 4) {
      if (column[i] < centre[0]) centre = [column[i], column[i + 1], column[i + 2]];
    }
    const corner = px(c.width - 3, c.height - 3);
    return { centre, corner, fill: document.getElementById("korva-fill").style.width };
  });
  assert.ok(drawn.centre[0] < 150, `the player at the centre: ${drawn.centre}`);
  assert.deepEqual(drawn.corner.slice(0, 3), [233, 239, 224]); // the map's ground
  assert.ok(parseFloat(drawn.fill) > 0, "the korva bar");
  assert.ok(fs.statSync(shot).size > 10000);
});

test("a malformed scenario shows korva-sim's message and the session goes on", async () => {
  const bad = "{\n  \"events\": [\n    { \"at_ms\": 11000, \"do\": \"tap\", \"key\": \"NUMPAD55\" }\n  ]\n}\n";
  fs.writeFileSync(path.join(work, "bad.json"), bad);
  const cli = spawnSync(nativeSim, ["run", "bad.json"], { cwd: work });
  assert.equal(cli.status, 2);
  const message = cli.stderr.toString().trim().replace(/^korva-sim: /, "");
  const before = await view();
  const blasts = await page.evaluate(() => window.korva.blasts);
  await page.setInputFiles("#file", { name: "bad.json", mimeType: "application/json", buffer: Buffer.from(bad) });
  await until("the message", (m) => document.getElementById("status").textContent === m, 10000, message)
    .catch(async (e) => {
      const shown = await page.evaluate(() => document.getElementById("status").textContent);
      throw new Error(`${e.message}; shown: ${shown}; korva-sim: ${message}`);
    });
  await until("the session going on", (t) => window.korva.view.t_ms > t + 1000, 15000, before.t_ms);
  assert.equal(await page.evaluate(() => window.korva.blasts), blasts);
  assert.equal((await view()).squad.length, before.squad.length);
  assert.deepEqual(opened.problems, []);
});
