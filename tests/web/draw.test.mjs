// draw.test.mjs - the pure parts of the drawing (web/draw.js), without a
// browser.

import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";

const KorvaDraw = createRequire(import.meta.url)("../../web/draw.js");

test("a message shows whole, fades over its last stretch of game time, then is gone", () => {
  const show = KorvaDraw.kMessageShowMs;
  for (const [age, want] of [[0, 1], [show / 2, 1], [show - 750, 0.5], [show, 0], [show * 10, 0]]) {
    assert.ok(Math.abs(KorvaDraw.messageOpacity(age) - want) < 1e-9, `at ${age} ms: ${KorvaDraw.messageOpacity(age)}`);
  }
  let before = 1;
  for (let age = 0; age <= show; age += 100) {
    const o = KorvaDraw.messageOpacity(age);
    assert.ok(o <= before, `never brighter as it ages (${age} ms)`);
    before = o;
  }
});

const catalogue = {
  abilities: [
    { name: "explosion ring", key: "NUMPAD5", cost: 2, aimed_cost: 0, while_held: true, colour: "#e63946" },
    { name: "ground slam", key: "NUMPAD9", cost: 25, aimed_cost: 50, while_held: false, colour: "#8d6e63" },
    { name: "bodyguard squad", key: "NUMPAD6", cost: 30, aimed_cost: 0, while_held: false, colour: "#2a9d8f" },
  ],
  squad_ability: 2,
};

test("the list of keys: each ability from the catalogue with its key and prices, then the page's keys", () => {
  const rows = KorvaDraw.keyRows(catalogue, [["C", "get into a car"]]);
  assert.deepEqual(rows, [
    { keys: "keypad 5", says: "explosion ring: 2 korva; goes on while held", colour: "#e63946" },
    { keys: "keypad 9", says: "ground slam: 25 korva, aimed 50; once a press", colour: "#8d6e63" },
    { keys: "keypad 6", says: "bodyguard squad: 30 korva; once a press", colour: "#2a9d8f" },
    { keys: "C", says: "get into a car" },
  ]);
});

test("the legend: the abilities in their catalogue colours, the squad in its ability's", () => {
  const rows = KorvaDraw.legendRows(catalogue);
  const of = (text) => rows.find((r) => r.text.startsWith(text));
  assert.equal(of("ground slam (9, 25 korva)").colour, "#8d6e63");
  assert.equal(of("explosion ring (5, 2 korva)").colour, "#e63946");
  assert.deepEqual(of("squad"), { colour: "#2a9d8f", text: "squad", square: true });
  assert.ok(of("korva:") && !of("korva:").colour);
});
