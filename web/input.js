// input.js - the player's keys and buttons as scenario events: a pure state
// machine, no page and no program in it (unit-tested under node --test).
//
// Index
//   KorvaInput.create         the state
//   down / up                 a held thing (a keypad key, aiming) pressed, let go
//   due                       what to send now, at the frame about to run
//   toggled / stepped         F, L, = and -: from what was sent, not the screen
//
// Every press the player makes reaches the plug-in as its own press, held
// for at least the frame in which the plug-in reads it, in order: a key's
// changes queue, and each waits until the frame of the one before has run.
// Four taps within one frame are four presses, a frame or more each. The
// value an on/off or a level button sends next comes from what was last
// sent while that has not reached the screen yet, so two presses of = in
// one frame are two stars.
"use strict";

const KorvaInput = (() => {
function create() {
  // held: name -> { down (as sent), at_ms of the last change sent, queue }
  return { held: new Map(), last: new Map() };
}

function slot(state, name, event) {
  let h = state.held.get(name);
  if (!h) {
    h = { down: false, at_ms: -1, queue: [], press: event.down, release: event.up };
    state.held.set(name, h);
  }
  return h;
}

// What is pressed (name) and the events that press and let go of it.
function down(state, name, press, release) {
  const h = slot(state, name, { down: press, up: release });
  const wants = h.queue.length ? h.queue[h.queue.length - 1] : h.down;
  if (!wants) h.queue.push(true);
}
function up(state, name) {
  const h = state.held.get(name);
  if (!h) return;
  const wants = h.queue.length ? h.queue[h.queue.length - 1] : h.down;
  if (wants) h.queue.push(false);
}

// A quick press waits for the plug-in, but no longer than this: in a car,
// say, the plug-in reads no keys at all.
const kMostWaitForPlugInMs = 1000;

// The events to send before the frame at nextFrameMs runs (each taken at
// that frame), one change per key. A key's next change waits until the
// frame of its last one has run; for an ability's key (plugIn(name) gives
// { use_begun_ms, running }; undefined for what the plug-in does not read
// as a key, such as aiming), a press also waits until the use of the press
// before has ended, and its letting go until the plug-in has begun a use
// for it. sent(name, ok) tells back whether the program took it; a refused
// press is dropped with its letting go.
function due(state, nextFrameMs, plugIn = () => undefined) {
  const out = [];
  for (const [name, h] of state.held) {
    if (h.queue.length === 0 || h.at_ms >= nextFrameMs) continue;
    const pressing = h.queue[0];
    const p = plugIn(name);
    const waited = nextFrameMs >= h.at_ms + kMostWaitForPlugInMs;
    if (p && !waited && (pressing ? p.running : p.use_begun_ms < h.at_ms)) continue;
    // A letting go that waited in vain: the plug-in never read the press.
    const unread = !pressing && p !== undefined && p.use_begun_ms < h.at_ms;
    out.push({ name, pressing, event: pressing ? h.press : h.release, unread, told: h.told === true });
  }
  return out;
}
function sent(state, name, pressing, ok, atMs) {
  const h = state.held.get(name);
  if (!h) return;
  h.queue.shift();
  if (ok) {
    h.down = pressing;
    h.at_ms = atMs;
    if (pressing) h.told = false;
  } else if (pressing && h.queue[0] === false) {
    h.queue.shift(); // a press refused: its letting go has nothing to let go
  }
  if (!h.down && h.queue.length === 0) state.held.delete(name);
}

// The ability keys' presses whose frame has run (shownMs: the time of the
// last frame played) without the plug-in beginning a use for them: each
// is told once, at once, so that the page can say why while the player
// still looks (the letting go may yet wait for the plug-in, which reads
// the key later if it is still held).
function unreadPresses(state, shownMs, plugIn) {
  const out = [];
  for (const [name, h] of state.held) {
    const p = plugIn(name);
    if (!p || !h.down || h.told || h.at_ms > shownMs || p.use_begun_ms >= h.at_ms) continue;
    h.told = true;
    out.push(name);
  }
  return out;
}

// Everything held let go now (the window lost the keyboard).
function letGoAll(state) {
  for (const h of state.held.values()) {
    h.queue.length = 0;
    if (h.down) h.queue.push(false);
  }
}
function isDown(state, name) {
  const h = state.held.get(name);
  if (!h) return false;
  return h.queue.length ? h.queue[h.queue.length - 1] : h.down;
}

// The value a button should send: the last one sent while it has not yet
// reached the screen (its frame is after shownMs), else the screen's.
function current(state, what, screenValue, shownMs) {
  const l = state.last.get(what);
  return l && l.at_ms > shownMs ? l.value : screenValue;
}
function remember(state, what, value, atMs) {
  state.last.set(what, { value, at_ms: atMs });
}

// The second set of keys for the abilities, for a keyboard without a
// keypad: by default the top row's digit of each keypad key. bindings maps
// a keypad key's name to a key's code (KeyboardEvent.code); a code taken by
// another control, or by another ability, cannot be bound.
function defaultBindings(abilityKeys) {
  const b = {};
  for (const k of abilityKeys) b[k] = "Digit" + k.replace("NUMPAD", "");
  return b;
}
// The bindings kept in the browser (JSON text, or null), checked: what is
// missing or cannot be bound takes its default.
function readBindings(text, abilityKeys, taken) {
  const b = defaultBindings(abilityKeys);
  let kept = {};
  try {
    kept = JSON.parse(text || "{}") || {};
  } catch {
    kept = {};
  }
  for (const k of abilityKeys) {
    const code = kept[k];
    if (typeof code === "string" && /^[A-Za-z0-9]+$/.test(code) && !taken.has(code)) b[k] = code;
  }
  // Two abilities on one key: the later one goes back to its default.
  const seen = new Map();
  for (const k of abilityKeys) {
    if (seen.has(b[k])) b[k] = defaultBindings([k])[k];
    seen.set(b[k], k);
  }
  return b;
}
// Binds code to keypad key k; the bindings after, or why not.
function bind(bindings, k, code, taken) {
  if (taken.has(code) || /^Numpad/.test(code)) return { why: `${code} is another control's key` };
  const other = Object.keys(bindings).find((o) => o !== k && bindings[o] === code);
  if (other) return { why: `${code} is ${other}'s already` };
  return { bindings: { ...bindings, [k]: code } };
}
function keypadKeyOf(bindings, code) {
  return Object.keys(bindings).find((k) => bindings[k] === code) || null;
}

return { create, down, up, due, sent, unreadPresses, letGoAll, isDown, current, remember, kMostWaitForPlugInMs,
         defaultBindings, readBindings, bind, keypadKeyOf };
})();

if (typeof module === "object") module.exports = KorvaInput;
