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
