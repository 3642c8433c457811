// controls.js - the page's controls and its loop: keys and buttons through
// the input machine (input.js) to the session (bridge.js), files opened and
// saved, and the animation frames that drive game time and the drawing
// (draw.js).
//
// Drawing happens between the host's frames, never inside one: a step runs
// its frames to the end before anything is read or drawn.
"use strict";

(() => {
const $ = (id) => document.getElementById(id);
const wasmBytes = Uint8Array.from(atob(KORVA_WASM_BASE64), (c) => c.charCodeAt(0));
const { Session } = KorvaBridge;

let session = null;
let catalogue = null;
let paused = false;
let speed = 1;
let failed = null; // why the page's program stopped, when it did
let busy = false; // a replay (take over, a jump) is under way: the session waits
let saving = false; // a trace is being made: the session plays on meanwhile
const input = KorvaInput.create();
const kept = []; // the timeline's newest lines
let messageAge_ms = null; // game time played since a fading message was said; null: none, or it stays

// What the page says: a refusal or a notice fades as the game plays on
// (KorvaDraw.messageOpacity); a fault, or work under way, stays.
function status(text, { stays = false, takeOver = false } = {}) {
  $("status-text").textContent = text;
  $("take-over").hidden = !takeOver;
  $("status").style.opacity = "";
  messageAge_ms = text && !stays ? 0 : null;
}
function ageMessage(played_ms) {
  if (messageAge_ms === null) return;
  messageAge_ms += played_ms;
  const o = KorvaDraw.messageOpacity(messageAge_ms);
  if (o === 0) status("");
  else $("status").style.opacity = String(o);
}

let sessions = 0; // sessions begun on this page
let warnedFull = false; // the recording nears korva-sim's limit, said
function adopt(s) {
  session = s;
  warnedFull = false;
  ++sessions;
  failed = null;
  input.held.clear();
  input.last.clear();
  for (const b of document.querySelectorAll("button.held")) b.classList.remove("held");
  moving.clear();
  walking = null;
  kept.length = 0;
  $("timeline").textContent = "";
  const fm = String(s.view.frame_ms);
  if (![...$("frame").options].some((o) => o.value === fm)) {
    $("frame").add(new Option(`${fm} ms`, fm));
  }
  $("frame").value = fm;
  $("seed").value = String(s.view.seed);
  draw();
}

async function begin(bytes, fileName) {
  const r = await Session.start(wasmBytes, bytes, fileName);
  if (r.error) {
    // The session that was playing plays on.
    status(r.error);
    return false;
  }
  if (!catalogue) catalogue = r.session.catalogue();
  adopt(r.session);
  status("");
  return true;
}

// Asks before a session with inputs of the player's is thrown away.
function mayDiscard() {
  if (!session || session.inputs.length === 0) return true;
  return window.confirm("Throw away this session (its inputs are not saved)?");
}

function newSession() {
  const start = JSON.parse(KORVA_START);
  start.frame_ms = Number($("frame").value);
  const seed = Number($("seed").value);
  if (Number.isSafeInteger(seed) && seed >= 0) start.seed = seed;
  return begin(KorvaBridge.encoder.encode(JSON.stringify(start, null, 2)), "play.json");
}

function download(name, parts, type) {
  const url = URL.createObjectURL(new Blob(parts, { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// Downloads are named after the session.
function baseName() {
  return (session.view.name || "korva-session").replace(/[^A-Za-z0-9._-]+/g, "-");
}

// One moment: the scenario as it stands at this frame, and the trace that
// korva-sim would write for it (played again in a fresh instance).
async function save({ scenario = true, trace = true } = {}) {
  if (!session || busy || saving) return;
  const text = await recordText();
  if (text === null) return;
  const name = baseName();
  if (scenario) download(`${name}.json`, [text], "application/json");
  if (!trace) return;
  saving = true;
  try {
    status("saving the trace: playing the session again …", { stays: true });
    const r = await KorvaBridge.traceOf(wasmBytes, text, `${name}.json`, (f) =>
      status(`saving the trace: ${Math.round(100 * f)} % played again …`, { stays: true }));
    if (r.error) {
      status("the saved scenario did not play again (a fault of the page): " + r.error, { stays: true });
      return;
    }
    download(`${name}.trace.jsonl`, r.parts, "application/x-ndjson");
    status(failed ? failed : "");
  } finally {
    saving = false;
  }
}

// The scenario so far; after the program failed, built again from the file
// and the inputs in a fresh instance.
async function recordText() {
  if (!failed) return session.scenarioText();
  const r = await KorvaBridge.rebuild(wasmBytes, session, session.view.t_ms);
  if (r.error) {
    status(failed + "; the record could not be built again: " + r.error, { stays: true });
    return null;
  }
  return r.session.scenarioText();
}

function refused(why) {
  if (!why) return;
  if (why.fileInTheWay) {
    status(`refused: ${why.why}. Take over from here to drop the file's events after now.`,
           { takeOver: true });
  } else {
    status("refused: " + why.why);
  }
}

// Sends an input now; a refusal (the scenario reader's own reason) is shown
// and changes nothing.
function send(event) {
  if (!session || failed || busy) return false;
  const why = session.input(event);
  refused(why);
  return !why;
}

// The held things' changes due at the next frame; a press the plug-in did
// not read in its frame is told at once when the view says why.
function sendDue() {
  if (!session || failed || busy) return;
  const at = session.nextFrameMs;
  const keys = session.view.ability_keys;
  const plugIn = (name) => keys[name];
  // Told at once only for what keeps the plug-in from the keys for a while:
  // in the air or behind another ability, a press still held is read soon.
  const v = session.view;
  for (const name of KorvaInput.unreadPresses(input, v.t_ms, plugIn)) {
    const why = v.holding || v.player.in_air ? null : whyUnread(v);
    if (why) status(`${name} is not read: ${why}`);
  }
  for (const d of KorvaInput.due(input, at, plugIn)) {
    const why = session.input(d.event);
    refused(why);
    if (!why && d.unread) {
      status(`${d.name} did nothing: ${whyUnread(session.view) || "the plug-in did not read the key"}`);
    }
    KorvaInput.sent(input, d.name, d.pressing, !why, at);
  }
}

// Why the plug-in's frame loop does not read an ability's key now, from
// the view; null when the view shows no reason. It reads them only on
// foot, on the ground, alive, once its script is past its opening waits
// (the greeting) and the start-up fire, and while no ability holds the
// script.
function whyUnread(v) {
  const p = v.player;
  if (p.dead || p.arrested) return "the player is dead or being arrested";
  if (p.in_car) return "the abilities are not used from inside a car";
  if (p.in_water) return "the abilities are not used in the water";
  if (p.in_air) return "the abilities are not used in the air";
  if (p.on_fire) return "the abilities wait while the player is on fire";
  if (v.holding) return `${catalogue.abilities[v.holding.ability].name} holds the script`;
  if (v.script_wakes_ms > v.t_ms + v.frame_ms) {
    return `the plug-in's script waits until ${(v.script_wakes_ms / 1000).toFixed(3)} s (its greeting) and reads no keys till then`;
  }
  return null;
}

const pressOf = (key) => ({ do: "press", key });
const releaseOf = (key) => ({ do: "release", key });
function holdKey(key) { KorvaInput.down(input, key, pressOf(key), releaseOf(key)); sendDue(); }
function letGoKey(key) { KorvaInput.up(input, key); sendDue(); }
function holdAim() { KorvaInput.down(input, "aim", { do: "aim", on: true }, { do: "aim", on: false }); sendDue(); }
function letGoAim() { KorvaInput.up(input, "aim"); sendDue(); }

// Walking: the arrows or WASD give a heading (north up, anticlockwise, as
// the host's), Shift a faster pace; the walk goes on until the keys change.
const moving = new Set();
let running = false;
let walking = null; // { heading, speed } while walking
function updateWalk() {
  let dx = 0;
  let dy = 0;
  if (moving.has("up")) dy += 1;
  if (moving.has("down")) dy -= 1;
  if (moving.has("left")) dx -= 1;
  if (moving.has("right")) dx += 1;
  if (dx === 0 && dy === 0) {
    if (walking && send({ do: "stop" })) walking = null;
    return;
  }
  let heading = Math.round((Math.atan2(-dx, dy) * 180) / Math.PI);
  if (heading < 0) heading += 360;
  const pace = running ? 7 : 4;
  if (walking && walking.heading === heading && walking.speed === pace) return;
  if (send({ do: "go", heading, speed: pace })) walking = { heading, speed: pace };
}

function jump() {
  if (walking) send({ do: "jump", kind: "running", speed: walking.speed });
  else send({ do: "jump", kind: "standing" });
}

// On/off and level buttons: the next value from what was sent, not from
// the screen, which shows it only after the next frame.
function flip(what, screenValue, make) {
  const v = session.view;
  const next = make(KorvaInput.current(input, what, screenValue, v.t_ms));
  if (send(next.event)) KorvaInput.remember(input, what, next.value, session.nextFrameMs);
}
const actions = {
  jump,
  car: () => send({ do: "enter_car" }),
  taxi: () => send({ do: "enter_car", taxi: true }),
  leave: () => send({ do: "leave_car" }),
  die: () => send({ do: "die" }),
  arrest: () => send({ do: "arrest" }),
  respawn: () => send({ do: "respawn" }),
  control: () => flip("control", session.view.player.control,
                      (on) => ({ value: !on, event: { do: "control", on: !on } })),
  fade: () => flip("fade", session.view.player.fading,
                   (on) => ({ value: !on, event: { do: "fade", on: !on } })),
  "wanted-up": () => flip("wanted", session.view.wanted, (w) => {
    const level = Math.min(6, w + 1);
    return { value: level, event: { do: "wanted", level } };
  }),
  "wanted-down": () => flip("wanted", session.view.wanted, (w) => {
    const level = Math.max(0, w - 1);
    return { value: level, event: { do: "wanted", level } };
  }),
  armour: () => send({ do: "armour", value: Math.max(0, Math.floor(Number($("armour").value) || 0)) }),
};

const moveKeys = {
  ArrowUp: "up", KeyW: "up", ArrowDown: "down", KeyS: "down",
  ArrowLeft: "left", KeyA: "left", ArrowRight: "right", KeyD: "right",
};
const actionKeys = {
  Space: "jump", KeyC: "car", KeyT: "taxi", KeyX: "leave", KeyK: "die", KeyB: "arrest",
  KeyR: "respawn", KeyL: "control", KeyF: "fade", Equal: "wanted-up", Minus: "wanted-down",
  KeyH: "armour",
};

// The keypad by its physical keys: event.code is "Numpad5" with Num Lock on
// or off (only event.key changes, to "Clear", "ArrowUp" ...).
function keypadName(code) {
  const m = /^Numpad([0-9])$/.exec(code);
  return m ? "NUMPAD" + m[1] : null;
}
function keypadButton(name) { return document.querySelector(`#keypad button[data-key="${name}"]`); }

// The armour box takes digits; every other key plays, and Enter sets it.
function typing(e) {
  const t = e.target;
  if (!(t instanceof HTMLInputElement || t instanceof HTMLSelectElement)) return false;
  if (t.id === "armour") {
    if (e.code === "Enter" || e.code === "NumpadEnter") {
      actions.armour();
      t.blur();
      e.preventDefault();
      return true;
    }
    // The keypad plays even here (with Num Lock off its keys are arrows).
    if (e.code.startsWith("Numpad")) return false;
    return /^Digit[0-9]$/.test(e.code) || ["Backspace", "Delete", "ArrowLeft", "ArrowRight", "Tab"].includes(e.key);
  }
  return t.type !== "file";
}

// Each action button says its key, from the table above: the keys are
// declared once.
function keyLabel(code) {
  return { Space: "Space", Equal: "=", Minus: "-", KeyE: "E" }[code] || code.replace(/^Key/, "");
}
for (const [code, act] of [...Object.entries(actionKeys), ["KeyE", "aim"]]) {
  const b = document.querySelector(`#actions button[data-act="${act}"]`);
  if (b) b.textContent += ` (${keyLabel(code)})`;
}
// What the page's own keys do, for the list of keys (by the tables above).
const actionSays = {
  jump: "jump: running while walking, standing when still",
  car: "get into a car", taxi: "take a taxi", leave: "leave the car",
  die: "die", arrest: "be arrested", respawn: "respawn",
  control: "lose control (again: get it back)", fade: "the screen fades (again: it comes back)",
  "wanted-up": "wanted level up", "wanted-down": "wanted level down",
  armour: "set the armour (korva) to the number beside the button (or Enter in the box)",
};
function pageKeys() {
  const letters = Object.keys(moveKeys).filter((c) => c.startsWith("Key")).map((c) => c.slice(3));
  const walkKeys = `Arrows, ${letters.join(" ")}`;
  return [
    ["the abilities", "the keypad (Num Lock on or off), its buttons above, or the second set of keys below; " +
                      "held while pressed; every quick press counts"],
    [walkKeys, "walk (Shift: run); the map is north up"],
    ...Object.entries(actionKeys).map(([code, act]) => [keyLabel(code), actionSays[act]]),
    ["E, or the right mouse button on the map", "aim while held (with the right button held, click a keypad button for an aimed ability)"],
    ["P / N", "pause / one frame (the page pauses when it loses focus)"],
  ];
}

// The page's own keys, which the second set of keys cannot take.
const ownKeys = new Set([...Object.keys(moveKeys), ...Object.keys(actionKeys), "KeyE", "KeyP", "KeyN",
  "ShiftLeft", "ShiftRight", "Enter", "Tab", "Escape"]);
const kBindingsItem = "korva.abilityKeys";
let bindings = {};
let binding = null; // the keypad key waiting for its new key
function loadBindings() {
  const keys = catalogue.abilities.map((a) => a.key);
  let kept = null;
  try {
    kept = window.localStorage.getItem(kBindingsItem);
  } catch {
    kept = null; // storage refused: the defaults, for this visit
  }
  bindings = KorvaInput.readBindings(kept, keys, ownKeys);
  showBindings();
}
function showBindings() {
  const rows = catalogue.abilities.map((a) => {
    const code = bindings[a.key];
    const label = binding === a.key ? "press a key…" : code.replace(/^Digit|^Key/, "");
    return `<tr><td>${a.key.replace("NUMPAD", "keypad ")}</td><td>${a.name}</td>` +
      `<td><button data-bind="${a.key}" title="click, then press the key to use">${label}</button></td></tr>`;
  });
  $("bindings").innerHTML = rows.join("");
  for (const b of $("bindings").querySelectorAll("button")) {
    b.addEventListener("click", () => {
      binding = b.dataset.bind;
      showBindings();
    });
  }
}
function keypadOf(code) { return keypadName(code) || KorvaInput.keypadKeyOf(bindings, code); }

window.addEventListener("keydown", (e) => {
  if (binding && !e.repeat) {
    e.preventDefault();
    const k = binding;
    binding = null;
    if (e.code !== "Escape") {
      const r = KorvaInput.bind(bindings, k, e.code, ownKeys);
      if (r.why) status(`that key cannot be bound: ${r.why}`);
      else {
        bindings = r.bindings;
        try {
          window.localStorage.setItem(kBindingsItem, JSON.stringify(bindings));
        } catch {
          status("the browser keeps no settings for this page: the key is bound for this visit");
        }
      }
    }
    showBindings();
    return;
  }
  if (e.ctrlKey || e.metaKey || e.altKey || typing(e)) return;
  const pad = keypadOf(e.code);
  if (pad) {
    e.preventDefault();
    if (!e.repeat) {
      holdKey(pad);
      keypadButton(pad)?.classList.add("held");
    }
    return;
  }
  if (e.code in moveKeys) {
    e.preventDefault();
    moving.add(moveKeys[e.code]);
    updateWalk();
    return;
  }
  if (e.key === "Shift") {
    running = true;
    updateWalk();
    return;
  }
  if (e.repeat) return;
  if (e.code === "KeyE") holdAim();
  else if (e.code === "KeyP") togglePause();
  else if (e.code === "KeyN") stepOnce();
  else if (e.code in actionKeys) {
    e.preventDefault();
    actions[actionKeys[e.code]]();
  }
});

window.addEventListener("keyup", (e) => {
  const pad = keypadOf(e.code);
  if (pad) {
    letGoKey(pad);
    keypadButton(pad)?.classList.remove("held");
    return;
  }
  if (e.code in moveKeys) {
    moving.delete(moveKeys[e.code]);
    updateWalk();
  } else if (e.key === "Shift") {
    running = false;
    updateWalk();
  } else if (e.code === "KeyE") letGoAim();
});

// Keys held when the window loses the keyboard would never come up; and
// time stops while the player is away.
window.addEventListener("blur", () => {
  KorvaInput.letGoAll(input);
  sendDue();
  for (const b of document.querySelectorAll("#keypad button.held, #actions button.held")) {
    b.classList.remove("held");
  }
  moving.clear();
  updateWalk();
  if (!paused) togglePause();
});

// The on-screen keypad: a button is held for as long as it is pressed, by
// mouse or by touch. The mouse by its own events: a left press while the
// right button aims is a chord, which pointer events tell only as a move.
function holdButton(button, press, letGo) {
  const down = () => {
    if (button.classList.contains("held")) return;
    button.classList.add("held");
    press();
  };
  const up = () => {
    if (!button.classList.contains("held")) return;
    button.classList.remove("held");
    letGo();
  };
  button.addEventListener("mousedown", (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    down();
    const release = (u) => {
      if (u.button !== 0) return;
      window.removeEventListener("mouseup", release, true);
      up();
    };
    window.addEventListener("mouseup", release, true);
  });
  button.addEventListener("pointerdown", (e) => {
    if (e.pointerType === "mouse") return;
    e.preventDefault();
    button.setPointerCapture(e.pointerId);
    down();
  });
  for (const end of ["pointerup", "pointercancel", "lostpointercapture"]) {
    button.addEventListener(end, (e) => { if (e.pointerType !== "mouse") up(); });
  }
  button.addEventListener("contextmenu", (e) => e.preventDefault());
}
for (const button of document.querySelectorAll("#keypad button")) {
  const name = button.dataset.key;
  holdButton(button, () => holdKey(name), () => letGoKey(name));
}
for (const button of document.querySelectorAll("#actions button")) {
  const act = button.dataset.act;
  if (act === "aim") holdButton(button, holdAim, letGoAim);
  else button.addEventListener("click", () => actions[act]());
}
// Aiming with the mouse: the right button held down on the map aims, and
// letting it go anywhere (over the keypad, say) stops.
const map = $("map");
document.addEventListener("contextmenu", (e) => {
  if (e.target === map || e.target.closest("#keypad")) e.preventDefault();
});
let rightAims = false;
map.addEventListener("mousedown", (e) => {
  if (e.button !== 2) return;
  rightAims = true;
  holdAim();
});
window.addEventListener("mouseup", (e) => {
  if (e.button !== 2 || !rightAims) return;
  rightAims = false;
  letGoAim();
}, true);

function togglePause() {
  paused = !paused;
  $("pause").textContent = paused ? "Play" : "Pause";
}
function stepOnce() {
  if (!session || failed || busy) return;
  if (!paused) togglePause();
  step(1);
  draw();
}
$("pause").addEventListener("click", togglePause);
$("step").addEventListener("click", stepOnce);
$("speed").addEventListener("change", () => { speed = Number($("speed").value); });
$("new").addEventListener("click", () => { if (mayDiscard()) newSession(); });
$("frame").addEventListener("change", () => {
  if (mayDiscard()) newSession();
  else $("frame").value = String(session.view.frame_ms);
});
$("open").addEventListener("click", () => $("file").click());
$("file").addEventListener("change", async () => {
  const file = $("file").files[0];
  $("file").value = "";
  if (!file || !mayDiscard()) return;
  // As korva-sim reads a file: its bytes, undecoded; past the limit only
  // enough to know it is too large.
  const most = catalogue.max_scenario_bytes + 1;
  const bytes = new Uint8Array(await file.slice(0, most).arrayBuffer());
  await begin(bytes, file.name);
});
$("save").addEventListener("click", () => save());
$("save-scenario").addEventListener("click", () => save({ trace: false }));
$("save-trace").addEventListener("click", () => save({ scenario: false }));
// Take over: the session so far, without the file's events after now,
// played again to now in a fresh instance, and played on from there.
// Offered after a refusal the file is in the way of, and by the watch
// controls while an event of the file is still to come.
async function takeOver() {
  if (!session || busy) return;
  busy = true;
  try {
    const text = session.scenarioText();
    const r = await KorvaBridge.replayTo(wasmBytes, KorvaBridge.encoder.encode(text),
                                         `${baseName()}.json`, session.view.t_ms);
    if (r.error) {
      status("could not take over (a fault of the page): " + r.error, { stays: true });
      return;
    }
    const was = session.view.t_ms;
    adopt(r.session);
    status(`taken over at ${(was / 1000).toFixed(3)} s: the file's later events are dropped`);
  } finally {
    busy = false;
  }
}
$("take-over").addEventListener("click", takeOver);
$("watch-take-over").addEventListener("click", takeOver);

// Watch a recording: the whole of it (the file's events and the inputs)
// played again from its start in a fresh instance up to the moment chosen,
// and played on from there; a later input may take over.
async function jumpTo(ms) {
  if (!session || busy) return;
  busy = true;
  try {
    const text = session.recordingText();
    const r = await KorvaBridge.replayTo(wasmBytes, KorvaBridge.encoder.encode(text),
                                         `${baseName()}.json`, ms, (f) =>
      status(`to ${(ms / 1000).toFixed(1)} s: ${Math.round(100 * f)} % played again …`, { stays: true }));
    if (r.error) {
      status("could not jump (a fault of the page): " + r.error, { stays: true });
      return;
    }
    adopt(r.session);
    status(`at ${(r.session.view.t_ms / 1000).toFixed(3)} s of the recording`);
  } finally {
    busy = false;
  }
}
$("scrub").addEventListener("change", () => jumpTo(Number($("scrub").value)));

function step(frames) {
  const was_ms = session.view.t_ms;
  try {
    session.step(frames);
  } catch (e) {
    // A trap or an error in the page's program is the page's fault, not
    // the plug-in's: said so, and the record can still be saved.
    // A C++ exception that leaves the program arrives as a bare number.
    const what = typeof e === "number" ? "a C++ exception left the program" : e && e.message ? e.message : String(e);
    failed = `the page's program failed (a fault of the page, not of the plug-in): ${what}`;
    status(failed + ". Save still saves what was played.", { stays: true });
    return;
  }
  ageMessage(session.view.t_ms - was_ms);
  sendDue();
  const v = session.view;
  if (v.fault && !failed) {
    failed = null;
    status(`the host stopped the session: ${v.fault}`, { stays: true });
  }
  if (v.saved_bytes_bound > 0.9 * catalogue.max_scenario_bytes && !v.fault && !warnedFull) {
    warnedFull = true; // once a session: it would cover every other message
    status(`the recording nears ${catalogue.max_scenario_bytes >> 20} MiB, the most korva-sim reads: save soon`);
  }
}

let drawn = { live: 0, back: false, marks: [] };
function draw() {
  if (!session) return;
  const v = session.view;
  drawn = KorvaDraw.map(map, v, session.blasts, catalogue);
  KorvaDraw.hud({
    fill: $("korva-fill"), korvaText: $("korva-text"), stars: $("stars"), texts: $("texts"),
    holding: $("holding"), clock: $("clock"),
  }, v, catalogue, paused, speed);
  KorvaDraw.timeline($("timeline"), kept, session.newLines);
  const end = Math.max(v.duration_ms, v.t_ms);
  const scrub = $("scrub");
  if (document.activeElement !== scrub) {
    if (scrub.max !== String(end)) scrub.max = String(end);
    if (scrub.step !== String(v.frame_ms)) scrub.step = String(v.frame_ms);
    if (scrub.value !== String(v.t_ms)) scrub.value = String(v.t_ms);
  }
  KorvaDraw.setText($("scrub-text"), `${(v.t_ms / 1000).toFixed(1)} / ${(end / 1000).toFixed(1)} s`);
  const takeOver = $("watch-take-over");
  const noTakeOver = !(v.file_last_event_ms > v.t_ms) || busy;
  if (takeOver.disabled !== noTakeOver) takeOver.disabled = noTakeOver;
}

// Game time advances at the frame length, scaled by the speed, from the
// browser's animation frames; a slow spell drops time rather than racing to
// catch up.
const kMostFramesPerDraw = 8;
let owed_ms = 0;
let last = null;
const drawTimes = [];

function tick(t) {
  requestAnimationFrame(tick);
  const dt = last === null ? 0 : Math.min(250, t - last);
  last = t;
  if (!session || busy) return;
  const started = performance.now();
  if (!paused && !session.view.fault && !failed) {
    owed_ms += dt * speed;
    const fm = session.view.frame_ms;
    let frames = Math.floor(owed_ms / fm);
    owed_ms -= frames * fm;
    frames = Math.min(frames, kMostFramesPerDraw);
    if (frames > 0) step(frames);
  }
  draw();
  drawTimes.push(performance.now() - started);
  if (drawTimes.length > 600) drawTimes.shift();
}

// For tests and benchmarks: the session's state and its outputs.
window.korva = {
  get view() { return session && session.view; },
  get blasts() { return session ? session.view.blasts_total : 0; },
  get liveBlasts() { return drawn.live; },
  get pointsBack() { return drawn.back; },
  get marks() { return drawn.marks; },
  get scale() { return drawn.scale; },
  get catalogue() { return catalogue; },
  get paused() { return paused; },
  get busy() { return busy || saving; },
  get sessions() { return sessions; },
  get wasmBytes() { return session ? session.mod.HEAPU8.length : 0; },
  drawTimes,
  scenarioText: () => session.scenarioText(),
  step: (frames) => { step(frames); draw(); },
  // Plays on at once, without drawing, to a time (or a fault).
  playTo: (ms) => {
    const start = session;
    while (session === start && session.view.t_ms < ms && !session.view.fault && !failed) step(8);
    draw();
    return session.view.t_ms;
  },
  jumpTo,
  // A planted fault of the page's program (a trap in the next step), to
  // test that it is told as the page's and that the record is still saved.
  plantTrap: () => {
    session.mod._korva_play_step = () => { throw new WebAssembly.RuntimeError("unreachable"); };
  },
  pause: () => { if (!paused) togglePause(); },
};

newSession().then(() => {
  // The keypad's labels from the program's catalogue.
  for (const a of catalogue.abilities) {
    const small = keypadButton(a.key)?.querySelector("small");
    if (small) small.textContent = a.name;
  }
  KorvaDraw.legend($("legend"), catalogue);
  KorvaDraw.keyList($("keys"), KorvaDraw.keyRows(catalogue, pageKeys()));
  loadBindings();
  // The list of keys stays out of the way of the timeline on a low window.
  if (window.innerHeight < 900) $("controls").open = false;
  document.body.dataset.ready = "1";
  requestAnimationFrame(tick);
});
})();
