// play.test.mjs - the play page in a real browser: Debian's Chromium, from
// file://, driven by playwright-core, by what a person does and sees. Each
// test starts its own session (New session, or a file opened), so that none
// leans on what another played.
//
//   KORVA_NATIVE_SIM   the native korva-sim (default build/debug/korva-sim)
//   KORVA_PLAY_PAGE    the page (default out/play.html)

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { openPage, root, savePair } from "./page.mjs";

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
const statusText = () => page.evaluate(() => document.getElementById("status-text").textContent);

// A session of the test's own: New session at the frame length given, four
// times real time, running; skipTo plays on at once, without drawing, to a
// time (past the greeting, say).
async function fresh({ frame = "33", skipTo = 0, paused = false } = {}) {
  opened.dialogs.accept = true;
  const n = await page.evaluate(() => { window.korva.pause(); return window.korva.sessions; });
  if ((await page.inputValue("#frame")) !== frame) await page.selectOption("#frame", frame);
  else await page.click("#new");
  await until("a new session", (was) => window.korva.sessions > was, 30000, n);
  await page.selectOption("#speed", "4");
  await page.evaluate(({ ms, stay }) => {
    window.korva.playTo(ms);
    if (!stay) document.getElementById("pause").click();
  }, { ms: skipTo, stay: paused });
}
// The frame loop reads the ability keys once the greeting and the start-up
// fire are over.
const kAfterGreeting = 14000;

async function opens(name, buffer) {
  await page.setInputFiles("#file", { name, mimeType: "application/json", buffer });
}
async function saved(button) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click(button)]);
  const to = path.join(work, download.suggestedFilename());
  await download.saveAs(to);
  return to;
}
// Save: the scenario and its trace of one moment, as two downloads.
const savedPair = () => savePair(page, work);
function replaysByteForByte(scenario, trace) {
  const replay = path.join(work, "replay.jsonl");
  execFileSync(nativeSim, ["run", scenario, "--trace", replay], { stdio: "pipe" });
  const a = fs.readFileSync(trace);
  const b = fs.readFileSync(replay);
  assert.ok(a.equals(b), `korva-sim's trace of ${scenario} (${b.length} bytes) differs from the page's (${a.length})`);
  return a;
}
function korvaSimSays(name, bytes) {
  fs.writeFileSync(path.join(work, name), bytes);
  const cli = spawnSync(nativeSim, ["run", name], { cwd: work });
  assert.equal(cli.status, 2, cli.stderr.toString());
  return cli.stderr.toString().trim().replace(/^korva-sim: /, "");
}

before(async () => {
  opened = await openPage();
  page = opened.page;
});

after(async () => {
  if (opened) await opened.close();
  fs.rmSync(work, { recursive: true, force: true });
});

test("the welcome text shows, and the header names the version korva-sim names", async () => {
  await fresh();
  await until("the welcome text", () =>
    document.getElementById("texts").textContent.includes("Welcome to KORVAFUL MODE MOD by Dornel."));
  const named = execFileSync(nativeSim, ["--version"]).toString().trim().split(" ").pop();
  assert.equal(await page.textContent("#version"), named);
});

test("keypad 5 held sets off blasts on the map and the korva bar falls", async () => {
  await fresh({ skipTo: kAfterGreeting });
  assert.equal(await page.evaluate(() => document.getElementById("korva-fill").style.width), "100%");
  await page.keyboard.down("Numpad5");
  await until("blasts of the ring", () => window.korva.blasts >= 3 && window.korva.view.korva < 95);
  await page.keyboard.up("Numpad5");
  const after = await page.evaluate(() => document.getElementById("korva-fill").style.width);
  assert.ok(parseFloat(after) < 95, `the bar is at ${after}`);
  assert.match(await page.textContent("#holding"), /explosion ring \(NUMPAD5\) holds the script/);
  await until("the ring to let go", () => window.korva.view.holding === null, 15000);
});

test("keypad 6 tapped brings a squad member", async () => {
  await fresh({ skipTo: kAfterGreeting });
  await page.keyboard.press("Numpad6");
  await until("a squad member", () => window.korva.view.squad.length === 1);
  assert.equal((await view()).squad[0].blip, true);
});

test("the arrows walk and space jumps", async () => {
  await fresh({ skipTo: kAfterGreeting });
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
  await fresh({ skipTo: kAfterGreeting });
  const box = await page.locator("#keypad button[data-key='NUMPAD9']").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  assert.equal(await page.locator("#keypad button[data-key='NUMPAD9'].held").count(), 1);
  await page.waitForTimeout(150);
  await page.mouse.up();
  await until("the slam's blasts", () => window.korva.blasts > 0, 15000);
  await until("a ground slam in the timeline", () =>
    document.getElementById("timeline").textContent.includes("ground slam"));
  assert.equal(await page.textContent("#keypad button[data-key='NUMPAD9'] small"), "ground slam");
});

test("saved while running, the scenario replays in korva-sim to the saved trace", async () => {
  await fresh({ skipTo: kAfterGreeting });
  await page.keyboard.down("Numpad5");
  await until("blasts of the ring", () => window.korva.blasts >= 2, 15000);
  await page.keyboard.up("Numpad5");
  await page.keyboard.down("ArrowUp");
  await page.waitForTimeout(300);
  await page.keyboard.press("Space");
  await page.keyboard.up("ArrowUp");
  await page.fill("#armour", "80");
  await page.click("button[data-act='armour']");
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.korva.paused), false);
  const files = await savedPair();
  assert.equal(path.basename(files.scenario), "play.json");
  assert.equal(path.basename(files.trace), "play.trace.jsonl");
  const trace = replaysByteForByte(files.scenario, files.trace);
  assert.ok(trace.length > 100000, `the page's trace has ${trace.length} bytes`);
  const text = fs.readFileSync(files.scenario, "utf8");
  for (const kind of ["press", "release", "go", "stop", "jump", "armour"]) {
    assert.ok(text.includes(`"do": "${kind}"`), `the scenario records ${kind}`);
  }
});

test("a session saved at 0 s has the trace korva-sim writes for it", async () => {
  await fresh({ paused: true });
  assert.equal((await view()).t_ms, 0);
  const files = await savedPair();
  const trace = replaysByteForByte(files.scenario, files.trace);
  assert.ok(trace.toString().startsWith('{"format":"korva-trace"'), "the trace's header");
});

test("quick presses each reach the plug-in, in order", async () => {
  await fresh({ skipTo: kAfterGreeting, paused: true });
  // Within one frame: two stars, and four taps of keypad 6.
  await page.keyboard.press("Equal");
  await page.keyboard.press("Equal");
  for (let i = 0; i < 4; ++i) await page.keyboard.press("Numpad6");
  await page.evaluate(() => { for (let i = 0; i < 90; ++i) window.korva.step(1); });
  const v = await view();
  assert.equal(v.wanted, 2);
  const timeline = await page.textContent("#timeline");
  assert.equal(v.squad.length, 3, `three members, then short of korva:\n${timeline}`);
  const text = await page.evaluate(() => window.korva.scenarioText());
  assert.equal(text.split('"do": "press", "key": "NUMPAD6"').length - 1, 4, text);
  assert.equal(text.split('"do": "release", "key": "NUMPAD6"').length - 1, 4, text);
  // F twice in one frame: the screen fades and comes back.
  await page.keyboard.press("KeyF");
  await page.keyboard.press("KeyF");
  await page.evaluate(() => window.korva.step(2));
  assert.equal((await view()).player.fading, false);
});

test("the armour box takes a number and Enter, and leaves the keyboard to the game", async () => {
  await fresh({ skipTo: kAfterGreeting, paused: true });
  await page.click("#armour");
  await page.fill("#armour", "");
  await page.keyboard.type("30");
  await page.keyboard.press("Enter");
  await page.evaluate(() => window.korva.step(2));
  assert.match(await page.evaluate(() => window.korva.scenarioText()), /"do": "armour", "value": 30\b/);
  await page.click("#armour");
  await page.keyboard.down("Numpad6");
  assert.equal(await page.locator("#keypad button[data-key='NUMPAD6'].held").count(), 1);
  await page.keyboard.up("Numpad6");
  await page.keyboard.press("KeyH");
  await page.evaluate(() => window.korva.step(2));
  const text = await page.evaluate(() => window.korva.scenarioText());
  assert.equal(text.split('"do": "armour"').length - 1, 2, text);
});

test("aiming with the mouse: let go over the keypad stops; a left click while aiming aims", async () => {
  await fresh({ skipTo: kAfterGreeting, paused: true });
  const m = await page.locator("#map").boundingBox();
  const k = await page.locator("#keypad button[data-key='NUMPAD9']").boundingBox();
  await page.mouse.move(m.x + 100, m.y + 100);
  await page.mouse.down({ button: "right" });
  await page.evaluate(() => window.korva.step(2));
  assert.equal((await view()).player.aiming, true);
  await page.mouse.move(k.x + k.width / 2, k.y + k.height / 2);
  await page.mouse.down({ button: "left" });
  await page.evaluate(() => window.korva.step(2));
  await page.mouse.up({ button: "left" });
  await page.mouse.up({ button: "right" });
  await page.evaluate(() => window.korva.step(4));
  assert.equal((await view()).player.aiming, false);
  const text = await page.evaluate(() => window.korva.scenarioText());
  const aimOn = text.indexOf('"do": "aim"');
  const press = text.indexOf('"key": "NUMPAD9"');
  assert.ok(aimOn >= 0 && press > aimOn, text);
  assert.ok(text.includes('"do": "aim", "on": false'), text);
});

test("a refusal says in words which event of the file stands in the way, and one may take over", async () => {
  await opens("default.json", fs.readFileSync(path.join(root, "scenarios", "default.json")));
  await until("the file's session", () => window.korva.view.name === "default" && window.korva.view.t_ms < 2000);
  await page.evaluate(() => {
    window.korva.pause();
    window.korva.playTo(50000);
  });
  const before = (await view()).t_ms;
  await page.keyboard.press("KeyK");
  const said = await statusText();
  assert.match(said, /the file's die at 60\.000 s would then be wrong/);
  assert.doesNotMatch(said, /line \d+/);
  assert.equal(await page.locator("#take-over").isVisible(), true);
  await page.click("#take-over");
  await until("taken over", () => !window.korva.busy && document.getElementById("status-text").textContent.includes("taken over"));
  assert.equal((await view()).t_ms, before);
  await page.keyboard.press("KeyK");
  await page.evaluate(() => window.korva.step(2));
  assert.equal((await view()).player.dead, true);
  assert.equal(await page.locator("#take-over").isVisible(), false);
});

test("a refusal fades as the game plays on, and stays while paused", async () => {
  await opens("default.json", fs.readFileSync(path.join(root, "scenarios", "default.json")));
  await until("the file's session", () => window.korva.view.name === "default" && window.korva.view.t_ms < 2000);
  await page.evaluate(() => { window.korva.pause(); window.korva.playTo(50000); });
  await page.keyboard.press("KeyK");
  const shown = () => page.evaluate(() => {
    const s = document.getElementById("status");
    return { text: document.getElementById("status-text").textContent, visible: s.checkVisibility(),
             opacity: Number(getComputedStyle(s).opacity) };
  });
  const playFor = (ms) => page.evaluate((n) => window.korva.step(n), Math.ceil(ms / 33));
  assert.match((await shown()).text, /refused: /);
  await page.waitForTimeout(100); // paused: no game time, the message stays
  assert.equal((await shown()).opacity, 1);
  await playFor(4000);
  const s = await shown();
  assert.ok(s.visible && s.opacity === 1, `still read after 4 s: ${JSON.stringify(s)}`);
  await playFor(1500);
  const fading = await shown();
  assert.ok(fading.visible && fading.opacity > 0 && fading.opacity < 1, `fading: ${JSON.stringify(fading)}`);
  await playFor(1000);
  const gone = await shown();
  assert.equal(gone.visible, false, `gone after 6.5 s: ${JSON.stringify(gone)}`);
  assert.equal(gone.text, "");
});

test("the watch controls take over: the file's events after now are dropped", async () => {
  await opens("default.json", fs.readFileSync(path.join(root, "scenarios", "default.json")));
  await until("the file's session", () => window.korva.view.name === "default" && window.korva.view.t_ms < 2000);
  await page.evaluate(() => { window.korva.pause(); window.korva.playTo(45000); });
  const at = (await view()).t_ms;
  assert.equal(await page.isEnabled("#watch-take-over"), true);
  await page.click("#watch-take-over");
  await until("taken over", () => !window.korva.busy && document.getElementById("status-text").textContent.includes("taken over"));
  const v = await view();
  assert.equal(v.t_ms, at);
  assert.equal(await page.isEnabled("#watch-take-over"), false, "nothing of the file is left to come");
  // The file's death at 60 s no longer comes.
  await page.evaluate(() => window.korva.playTo(61000));
  assert.equal((await view()).player.dead, false);
  assert.doesNotMatch(await page.evaluate(() => window.korva.scenarioText()), /"do": "die"/);
});

test("files are refused as korva-sim refuses them, in its words", async () => {
  await fresh({ paused: true });
  const big = Buffer.alloc(5 * 1024 * 1024, 0x9c); // binary, past the limit
  const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('{"name":"x"}', "utf16le")]);
  const bad = Buffer.from("{\n  \"events\": [\n    { \"at_ms\": 11000, \"do\": \"tap\", \"key\": \"NUMPAD55\" }\n  ]\n}\n");
  for (const [name, bytes] of [["big.json", big], ["utf16.json", utf16], ["bad.json", bad]]) {
    const words = korvaSimSays(name, bytes);
    await opens(name, bytes);
    await until(`the words for ${name}`, (w) => document.getElementById("status-text").textContent === w,
                10000, words).catch(async (e) => {
      throw new Error(`${e.message}; shown: ${await statusText()}; korva-sim: ${words}`);
    });
  }
  // The session that was playing is still there.
  assert.equal((await view()).name, "play");
  assert.deepEqual(opened.problems, []);
});

test("every frame length a scenario may have plays; the download is named after the session; the seed is set", async () => {
  await opens("slow.json", Buffer.from('{ "name": "slow one", "frame_ms": 1000, "seed": 7 }'));
  await until("the slow session", () => window.korva.view.frame_ms === 1000);
  assert.equal(await page.inputValue("#frame"), "1000");
  assert.equal(await page.inputValue("#seed"), "7");
  await page.evaluate(() => { window.korva.pause(); window.korva.step(3); });
  const scenario = await saved("#save-scenario");
  assert.equal(path.basename(scenario), "slow-one.json");
  await page.fill("#seed", "42");
  await page.click("#new");
  await until("a new session at 1000 ms", () => window.korva.view.name === "play");
  const v = await view();
  assert.equal(v.frame_ms, 1000);
  assert.equal(v.seed, 42);
});

test("the page asks before a session is thrown away, and pauses when it loses focus", async () => {
  await fresh({ skipTo: kAfterGreeting });
  await page.keyboard.press("Equal");
  await until("the input taken", () => window.korva.view.inputs === 1);
  opened.dialogs.accept = false;
  const asked = opened.dialogs.asked.length;
  await page.click("#new");
  assert.equal(opened.dialogs.asked.length, asked + 1);
  assert.equal((await view()).inputs, 1, "the session is kept");
  opened.dialogs.accept = true;
  await page.evaluate(() => window.dispatchEvent(new Event("blur")));
  assert.equal(await page.evaluate(() => window.korva.paused), true);
  await page.click("#pause");
});

test("a screenshot shows the map and the display drawn", async () => {
  await fresh({ skipTo: kAfterGreeting });
  await page.waitForTimeout(200);
  const shot = path.join(root, "build", "wasm", "play-test.png");
  fs.mkdirSync(path.dirname(shot), { recursive: true });
  await page.screenshot({ path: shot });
  const drawn = await page.evaluate(() => {
    const c = document.getElementById("map");
    const ctx = c.getContext("2d");
    const px = (x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data);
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
  assert.deepEqual(opened.problems, []);
});

// The layouts people have: at each size the header is one row, the korva
// figures stay on one line, the display leaves most of the map free, the
// ring's square fits the map, and the timeline shows lines whole. The
// screenshots are kept in build/wasm/ to be looked at.
test("the page is laid out at 800x600, 1366x768 and 1920x1080", async () => {
  for (const [width, height] of [[800, 600], [1366, 768], [1920, 1080]]) {
    const o = await openPage({ width, height });
    try {
      const p = o.page;
      await p.evaluate(() => { window.korva.pause(); window.korva.playTo(14000); });
      const m = await p.evaluate(() => {
        const r = (id) => document.getElementById(id).getBoundingClientRect();
        const tl = document.getElementById("timeline");
        return {
          header: r("pause").height * 2 > document.querySelector("header").getBoundingClientRect().height,
          korvaLine: r("korva-text").height < 24,
          hud: (r("hud").width * r("hud").height) / (r("map").width * r("map").height),
          ring: Math.min(r("map").width, r("map").height) / Math.min(9, Math.min(r("map").width, r("map").height) / 60),
          timelineShown: Math.min(r("timeline").bottom, window.innerHeight) - r("timeline").top,
          timelineWhole: tl.scrollWidth <= tl.clientWidth + 1,
        };
      });
      const at = `${width}x${height}`;
      assert.ok(m.header, `${at}: the header is one row`);
      assert.ok(m.korvaLine, `${at}: "100 / 100" on one line`);
      assert.ok(m.hud < 0.25, `${at}: the display covers ${(100 * m.hud).toFixed(0)} % of the map`);
      assert.ok(m.ring >= 54, `${at}: the map shows ${m.ring.toFixed(0)} m across`);
      assert.ok(m.timelineShown >= 100, `${at}: ${m.timelineShown} px of the timeline show`);
      assert.ok(m.timelineWhole, `${at}: the timeline's lines are whole`);
      fs.mkdirSync(path.join(root, "build", "wasm"), { recursive: true });
      await p.screenshot({ path: path.join(root, "build", "wasm", `play-${at}.png`) });
      assert.deepEqual(o.problems, []);
    } finally {
      await o.close();
    }
  }
});

test("a second set of keys plays the abilities, rebound in the page and kept in the browser", async () => {
  await fresh({ skipTo: kAfterGreeting, paused: true });
  const presses = async () => (await page.evaluate(() => window.korva.scenarioText()))
    .split('"do": "press", "key": "NUMPAD6"').length - 1;
  await page.keyboard.press("Digit6");
  await page.evaluate(() => window.korva.step(40));
  assert.equal(await presses(), 1);
  await page.evaluate(() => { document.getElementById("controls").open = true; });
  await page.click("#bindings button[data-bind='NUMPAD6']");
  assert.equal(await page.textContent("#bindings button[data-bind='NUMPAD6']"), "press a key…");
  await page.keyboard.press("KeyQ");
  assert.equal(await page.textContent("#bindings button[data-bind='NUMPAD6']"), "Q");
  await page.keyboard.press("Digit6"); // no longer bound
  await page.keyboard.press("KeyQ");
  await page.evaluate(() => window.korva.step(40));
  assert.equal(await presses(), 2);
  // A key another control has is refused.
  await page.click("#bindings button[data-bind='NUMPAD5']");
  await page.keyboard.press("Space");
  assert.match(await statusText(), /cannot be bound: Space is another control's key/);
  await page.reload();
  await page.waitForSelector("body[data-ready='1']");
  await page.evaluate(() => { document.getElementById("controls").open = true; });
  assert.equal(await page.textContent("#bindings button[data-bind='NUMPAD6']"), "Q");
  assert.equal(await page.textContent("#bindings button[data-bind='NUMPAD5']"), "5");
});

test("a recording can be watched from any moment: the time slider replays it there and it plays on", async () => {
  await opens("default.json", fs.readFileSync(path.join(root, "scenarios", "default.json")));
  await until("the file's session", () => window.korva.view.name === "default" && window.korva.view.t_ms < 2000);
  await page.evaluate(() => window.korva.pause());
  await page.evaluate(() => {
    const s = document.getElementById("scrub");
    s.value = "58000";
    s.dispatchEvent(new Event("change"));
  });
  await until("the jump", () => !window.korva.busy && window.korva.view.t_ms >= 57900, 30000);
  const t = (await view()).t_ms;
  assert.ok(Math.abs(t - 58000) <= 33, `at ${t}`);
  assert.equal((await view()).player.dead, false);
  // The file's own death at 60 s comes as it plays on.
  await page.evaluate(() => window.korva.playTo(61000));
  assert.equal((await view()).player.dead, true);
});

// A press that does nothing is told why in the frame after it, not only
// once its letting go has waited for the plug-in.
test("a press the plug-in does not read says why at once: the greeting, a car, the water, fire", async () => {
  const stepUntil = (what) => page.evaluate((w) => {
    for (let i = 0; i < 900 && !window.korva.view.player[w]; ++i) window.korva.step(1);
    return window.korva.view.player[w];
  }, what);
  const cases = [
    ["the greeting", /NUMPAD6 is not read: the plug-in's script waits until 5\.000 s \(its greeting\)/, async () => {
      await fresh({ skipTo: 2000, paused: true });
    }],
    ["a car", /NUMPAD6 is not read: the abilities are not used from inside a car/, async () => {
      await fresh({ skipTo: kAfterGreeting, paused: true });
      await page.keyboard.press("KeyC");
      assert.equal(await stepUntil("in_car"), true);
    }],
    ["the water", /NUMPAD6 is not read: the abilities are not used in the water/, async () => {
      await opens("wet.json", Buffer.from(JSON.stringify({
        name: "wet", world: { water_areas: [{ x0: 20, y0: -10, x1: 40, y1: 10, z: -1 }] },
        events: [{ at_ms: 1000, do: "walk", x: 30, y: 0, for_ms: 8000 }] })));
      await until("the wet session", () => window.korva.view.name === "wet");
      await page.evaluate((ms) => { window.korva.pause(); window.korva.playTo(ms); }, kAfterGreeting);
      assert.equal(await stepUntil("in_water"), true);
    }],
    ["fire", /NUMPAD6 is not read: the abilities wait while the player is on fire/, async () => {
      await fresh({ paused: true });
      assert.equal(await stepUntil("on_fire"), true);
    }],
  ];
  for (const [where, why, setUp] of cases) {
    await setUp();
    await page.keyboard.press("Numpad6");
    await page.evaluate(() => window.korva.step(2));
    const said = await statusText();
    assert.match(said, why, `in ${where}`);
  }
});

test("a fault of the page's program is told as the page's, and the session's record is still saved", async () => {
  await fresh({ skipTo: kAfterGreeting, paused: true });
  await page.keyboard.press("Numpad6");
  await page.keyboard.press("Equal");
  await page.evaluate(() => window.korva.step(40));
  const at = (await view()).t_ms;
  await page.evaluate(() => { window.korva.plantTrap(); window.korva.step(1); });
  const said = await statusText();
  assert.match(said, /the page's program failed \(a fault of the page, not of the plug-in\): unreachable/);
  assert.doesNotMatch(said, /FAULT|the script/);
  const files = await savedPair();
  const text = fs.readFileSync(files.scenario, "utf8");
  assert.match(text, /"duration_ms": (\d+)/);
  assert.equal(Number(/"duration_ms": (\d+)/.exec(text)[1]), at);
  assert.ok(text.includes('"key": "NUMPAD6"') && text.includes('"do": "wanted"'), text);
  replaysByteForByte(files.scenario, files.trace);
});

// The canvas's colour at a place in CSS pixels (as the marks give them).
const pixelAt = (x, y) => page.evaluate(([px, py]) => {
  const c = document.getElementById("map");
  const dpr = window.devicePixelRatio || 1;
  return Array.from(c.getContext("2d").getImageData(Math.round(px * dpr), Math.round(py * dpr), 1, 1).data).slice(0, 3);
}, [x, y]);
const marksOf = async (kind) => (await page.evaluate(() => window.korva.marks)).filter((m) => m.kind === kind);

test("the map has a legend in the program's colours, and far away a mark points back", async () => {
  await fresh({ paused: true });
  const legend = await page.textContent("#legend");
  for (const name of ["explosion ring", "ground slam", "bodyguard squad", "hidden rocket shove", "korva:", "water"]) {
    assert.ok(legend.includes(name), `the legend names ${name}: ${legend}`);
  }
  assert.match(legend, /bodyguard squad \(6, 30 korva\)/);
  const swatches = await page.evaluate(() => {
    const css = (colour) => {
      const e = document.createElement("i");
      e.style.background = colour;
      document.body.appendChild(e);
      const c = getComputedStyle(e).backgroundColor;
      e.remove();
      return c;
    };
    const shown = new Map([...document.querySelectorAll("#legend span")].map((s) =>
      [s.textContent, s.querySelector("i") && getComputedStyle(s.querySelector("i")).backgroundColor]));
    return window.korva.catalogue.abilities.map((a) => {
      const entry = [...shown].find(([text]) => text.startsWith(a.name + " ("));
      return { name: a.name, want: css(a.colour), shown: entry && entry[1] };
    });
  });
  assert.equal(swatches.length, 7);
  for (const w of swatches) assert.equal(w.shown, w.want, `${w.name}'s colour in the legend`);
  assert.equal(await page.evaluate(() => window.korva.pointsBack), false);
  assert.deepEqual(await marksOf("back"), []);
  await opens("far.json", Buffer.from('{ "name": "far", "world": { "position": [300, 0, 0] } }'));
  await until("the far session", () => window.korva.view.name === "far");
  await page.evaluate(() => { window.korva.pause(); window.korva.step(1); });
  assert.equal(await page.evaluate(() => window.korva.pointsBack), true);
  // (0, 0) is west of the player: the mark is on the left, level with the player.
  const [me] = await marksOf("player");
  const [back] = await marksOf("back");
  assert.ok(back.x < me.x - 100 && Math.abs(back.y - me.y) < 2, `the mark at ${JSON.stringify(back)}, the player at ${JSON.stringify(me)}`);
  assert.deepEqual(await pixelAt(back.x, back.y), [0x56, 0x61, 0x4a]);
});

test("the list of keys comes from the program's catalogue and the page's own key table", async () => {
  await fresh({ paused: true });
  const list = await page.evaluate(() => {
    document.getElementById("controls").open = true;
    return [...document.querySelectorAll("#keys tr")].map((r) => [...r.cells].map((c) => c.textContent));
  });
  const catalogue = await page.evaluate(() => window.korva.catalogue);
  for (const a of catalogue.abilities) {
    const row = list.find(([keys]) => keys === a.key.replace("NUMPAD", "keypad "));
    assert.ok(row, `a row for ${a.key}: ${JSON.stringify(list)}`);
    assert.ok(row[1].startsWith(`${a.name}: ${a.cost} korva`), row[1]);
    if (a.aimed_cost > 0) assert.ok(row[1].includes(`aimed ${a.aimed_cost}`), row[1]);
  }
  // Every action button's key is in the list, with what it does.
  const buttons = await page.evaluate(() => [...document.querySelectorAll("#actions button[data-act]")]
    .map((b) => /\(([^)]+)\)$/.exec(b.textContent)?.[1]).filter(Boolean));
  assert.ok(buttons.length >= 12, JSON.stringify(buttons));
  for (const key of buttons) {
    assert.ok(list.some(([keys]) => keys === key || keys.startsWith(key + ",")), `${key} in the list of keys`);
  }
});

test("the map draws the shooter around the player's marker, and no dismissed bodyguard", async () => {
  await fresh({ skipTo: kAfterGreeting, paused: true });
  await page.keyboard.press("Numpad3");
  const shooterThere = await page.evaluate(() => {
    for (let i = 0; i < 60 && !window.korva.view.others.some((c) => c.shooter); ++i) window.korva.step(1);
    return window.korva.view.others.some((c) => c.shooter);
  });
  assert.equal(shooterThere, true, "the shove's shooter");
  const [me] = await marksOf("player");
  const [shooter] = await marksOf("shooter");
  assert.ok(Math.hypot(shooter.x - me.x, shooter.y - me.y) < 7, "the shooter within the player's marker");
  // The outline's lower edge crosses the player's marker: drawn on top of
  // it, in the shooter's red; the marker's middle is not covered.
  const edge = await pixelAt(shooter.x, shooter.y + 9);
  assert.ok(edge[0] > 150 && edge[1] < 90, `the outline over the marker: ${edge}`);
  const middle = await pixelAt(me.x, me.y);
  assert.ok(middle[0] < 80, `the player's marker: ${middle}`);

  // Frames one at a time, as the page plays them, the held keys' changes
  // sent between them.
  const frames = (n) => page.evaluate((k) => { for (let i = 0; i < k; ++i) window.korva.step(1); }, n);
  await fresh({ skipTo: kAfterGreeting, paused: true });
  await page.keyboard.press("Numpad6");
  await frames(90);
  assert.equal((await view()).squad.length, 1, await page.textContent("#timeline"));
  assert.equal((await marksOf("squad")).length, 1);
  // Held past a second: the squad is dismissed.
  await page.keyboard.down("Numpad6");
  await frames(45);
  await page.keyboard.up("Numpad6");
  await frames(10);
  const v = await view();
  assert.equal(v.squad.length, 0, await page.textContent("#timeline"));
  assert.match(await page.textContent("#timeline"), /dismiss/);
  const gone = v.others.filter((c) => !c.shooter);
  assert.ok(gone.length >= 1, "the dismissed bodyguard is still in the world");
  assert.deepEqual((await page.evaluate(() => window.korva.marks)).map((m) => m.kind), ["player"]);
  const scale = await page.evaluate(() => window.korva.scale);
  for (const c of gone) {
    const at = await pixelAt(me.x + (c.x - v.player.x) * scale, me.y - (c.y - v.player.y) * scale);
    assert.ok(at[0] > 180 && at[1] > 180, `nothing drawn where the dismissed bodyguard stands: ${at}`);
  }
});

test("a recording near korva-sim's limit says so, and cannot grow past it", async () => {
  // A file a little under 4 MiB: it opens, the page warns, and an input
  // that would take the saved file past the limit is refused.
  const head = '{ "name": "big", "description": "';
  const tail = '" }';
  const fill = 4 * 1024 * 1024 - 120 - head.length - tail.length;
  await opens("big.json", Buffer.from(head + "x".repeat(fill) + tail));
  await until("the big session", () => window.korva.view.name === "big");
  await page.evaluate(() => { window.korva.pause(); window.korva.step(1); });
  assert.match(await statusText(), /nears 4 MiB, the most korva-sim reads: save soon/);
  await page.keyboard.press("Equal");
  await page.keyboard.press("Equal");
  await page.keyboard.press("Equal");
  assert.match(await statusText(), /the recording is full/);
  const scenario = await saved("#save-scenario");
  assert.ok(fs.statSync(scenario).size <= 4 * 1024 * 1024);
  assert.equal(spawnSync(nativeSim, ["run", scenario], { stdio: "ignore" }).status, 0, "korva-sim reads it");
});
