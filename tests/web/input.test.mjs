// input.test.mjs - the page's input machine (web/input.js), without a
// browser: quick presses each reach the plug-in as their own press, held
// for at least a frame, in order; a refused press drops its letting go;
// the next value of a level or a switch comes from what was sent.

import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";

const KorvaInput = createRequire(import.meta.url)("../../web/input.js");

// Plays frames of frameMs from startMs, sending what is due before each;
// refuse(name, pressing) says which the program refuses.
function play(state, frames, { startMs = 400, frameMs = 50, refuse = () => false } = {}) {
  const sent = [];
  for (let f = 0, at = startMs; f < frames; ++f, at += frameMs) {
    for (const d of KorvaInput.due(state, at)) {
      const ok = !refuse(d.name, d.pressing);
      if (ok) sent.push([at, d.name, d.pressing ? "down" : "up"]);
      KorvaInput.sent(state, d.name, d.pressing, ok, at);
    }
  }
  return sent;
}
const tap = (s, name) => {
  KorvaInput.down(s, name, { do: "press", key: name }, { do: "release", key: name });
  KorvaInput.up(s, name);
};

test("four taps within one frame are four presses, a frame each, in order", () => {
  const s = KorvaInput.create();
  for (let i = 0; i < 4; ++i) tap(s, "NUMPAD6");
  const sent = play(s, 10);
  assert.deepEqual(sent.map((e) => e[2]), ["down", "up", "down", "up", "down", "up", "down", "up"]);
  for (let i = 1; i < sent.length; ++i) assert.ok(sent[i][0] > sent[i - 1][0], "one change a frame");
  assert.equal(s.held.size, 0);
});

test("keys queue apart; a key held stays down; a repeat of down is one press", () => {
  const s = KorvaInput.create();
  KorvaInput.down(s, "NUMPAD5", "p5", "r5");
  KorvaInput.down(s, "NUMPAD5", "p5", "r5");
  tap(s, "NUMPAD9");
  const sent = play(s, 4);
  assert.deepEqual(sent, [[400, "NUMPAD5", "down"], [400, "NUMPAD9", "down"], [450, "NUMPAD9", "up"]]);
  assert.equal(KorvaInput.isDown(s, "NUMPAD5"), true);
  KorvaInput.letGoAll(s);
  assert.deepEqual(play(s, 1, { startMs: 600 }), [[600, "NUMPAD5", "up"]]);
});

test("a refused press drops its letting go", () => {
  const s = KorvaInput.create();
  tap(s, "NUMPAD7");
  tap(s, "NUMPAD7");
  let first = true;
  const sent = play(s, 6, { refuse: () => (first ? !(first = false) : false) });
  assert.deepEqual(sent.map((e) => e[2]), ["down", "up"]);
});

test("the next level comes from what was sent until the screen shows it", () => {
  const s = KorvaInput.create();
  let shown = 0;
  const up = (nextFrameMs, shownMs) => {
    const w = KorvaInput.current(s, "wanted", shown, shownMs) + 1;
    KorvaInput.remember(s, "wanted", w, nextFrameMs);
    return w;
  };
  assert.equal(up(433, 400), 1);
  assert.equal(up(433, 400), 2, "= twice in one frame is two stars");
  shown = 2;
  assert.equal(up(466, 433), 3);
  shown = 0; // the plug-in took the level away: the screen says so
  assert.equal(up(500, 466), 1);
});

test("an ability key's press waits for the use before to end; its letting go, for its own use", () => {
  const s = KorvaInput.create();
  tap(s, "NUMPAD6");
  tap(s, "NUMPAD6");
  // The plug-in: the dispatch begins a use at 500 that runs to 600, and one
  // at 700.
  const plugIn = (at) => ({ use_begun_ms: at >= 700 ? 700 : at >= 500 ? 500 : 0, running: at >= 500 && at < 650 });
  const sent = [];
  for (let at = 400; at < 900; at += 50) {
    for (const d of KorvaInput.due(s, at, () => plugIn(at - 50))) {
      sent.push([at, d.pressing ? "down" : "up"]);
      KorvaInput.sent(s, d.name, d.pressing, true, at);
    }
  }
  assert.deepEqual(sent, [[400, "down"], [550, "up"], [700, "down"], [750, "up"]]);
});

test("a press the plug-in never reads is let go after a bound", () => {
  const s = KorvaInput.create();
  tap(s, "NUMPAD6");
  const late = [];
  for (let at = 700; at < 700 + 2 * KorvaInput.kMostWaitForPlugInMs; at += 50) {
    for (const d of KorvaInput.due(s, at, () => ({ use_begun_ms: 0, running: false }))) {
      late.push(at);
      KorvaInput.sent(s, d.name, d.pressing, true, at);
    }
  }
  assert.deepEqual(late, [700, 700 + KorvaInput.kMostWaitForPlugInMs]);
});

test("the second set of keys: defaults, kept bindings checked, a key bound once", () => {
  const keys = ["NUMPAD5", "NUMPAD6"];
  const taken = new Set(["KeyE", "Space"]);
  assert.deepEqual(KorvaInput.defaultBindings(keys), { NUMPAD5: "Digit5", NUMPAD6: "Digit6" });
  for (const [text, want] of [
    [null, { NUMPAD5: "Digit5", NUMPAD6: "Digit6" }],
    ["not json", { NUMPAD5: "Digit5", NUMPAD6: "Digit6" }],
    ['{"NUMPAD5": "KeyQ"}', { NUMPAD5: "KeyQ", NUMPAD6: "Digit6" }],
    ['{"NUMPAD5": "KeyE"}', { NUMPAD5: "Digit5", NUMPAD6: "Digit6" }],
    ['{"NUMPAD5": "KeyQ", "NUMPAD6": "KeyQ"}', { NUMPAD5: "KeyQ", NUMPAD6: "Digit6" }],
  ]) {
    assert.deepEqual(KorvaInput.readBindings(text, keys, taken), want, String(text));
  }
  const b = KorvaInput.defaultBindings(keys);
  assert.match(KorvaInput.bind(b, "NUMPAD5", "Space", taken).why, /another control/);
  assert.match(KorvaInput.bind(b, "NUMPAD5", "Digit6", taken).why, /NUMPAD6's already/);
  const now = KorvaInput.bind(b, "NUMPAD5", "KeyQ", taken).bindings;
  assert.equal(KorvaInput.keypadKeyOf(now, "KeyQ"), "NUMPAD5");
  assert.equal(KorvaInput.keypadKeyOf(now, "Digit5"), null);
});

test("a press whose frame ran without the plug-in reading it is told once, at once", () => {
  const s = KorvaInput.create();
  let begun = -1;
  const plugIn = (name) => (name === "NUMPAD6" ? { use_begun_ms: begun, running: false } : undefined);
  KorvaInput.down(s, "NUMPAD6", { do: "press" }, { do: "release" });
  KorvaInput.down(s, "aim", { do: "aim", on: true }, { do: "aim", on: false });
  for (const d of KorvaInput.due(s, 500, plugIn)) KorvaInput.sent(s, d.name, d.pressing, true, 500);
  assert.deepEqual(KorvaInput.unreadPresses(s, 450, plugIn), [], "its frame has not run yet");
  assert.deepEqual(KorvaInput.unreadPresses(s, 500, plugIn), ["NUMPAD6"], "aiming is no key of the plug-in's");
  assert.deepEqual(KorvaInput.unreadPresses(s, 550, plugIn), [], "told once");
  KorvaInput.up(s, "NUMPAD6");
  for (const d of KorvaInput.due(s, 2000, plugIn)) KorvaInput.sent(s, d.name, d.pressing, true, 2000);
  // Pressed again and read in its frame: nothing to tell.
  KorvaInput.down(s, "NUMPAD6", { do: "press" }, { do: "release" });
  for (const d of KorvaInput.due(s, 2100, plugIn)) KorvaInput.sent(s, d.name, d.pressing, true, 2100);
  begun = 2100;
  assert.deepEqual(KorvaInput.unreadPresses(s, 2100, plugIn), []);
});
