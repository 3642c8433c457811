// play.js - the play page: a live session of the plug-in in the stand-in
// host (the program korva-play, WebAssembly), in real time.
//
// Index
//   The program: one instance per session, compiled once
//   The session: frames, inputs, view, saving
//   Keys and buttons: every input becomes a scenario event
//   Drawing: the map and the head-up display
//   The loop: animation frames drive game time
//
// Drawing happens between the host's frames, never inside one: a step runs
// its frames to the end before anything is read or drawn.
"use strict";

(() => {
const $ = (id) => document.getElementById(id);

//-----------------------------------------------------------------------------
// The program
//-----------------------------------------------------------------------------

const wasmBytes = Uint8Array.from(atob(KORVA_WASM_BASE64), (c) => c.charCodeAt(0));
let compiled = null;

// A fresh instance: the plug-in's load-time state comes with it. The wasm is
// handed over already compiled, so emscripten never tries to fetch it.
async function newInstance() {
  if (!compiled) compiled = await WebAssembly.compile(wasmBytes);
  return KorvaPlay({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance));
      return {};
    },
    print: () => {},
    printErr: (text) => console.warn(text),
  });
}

function withText(mod, text, fn) {
  const bytes = mod.lengthBytesUTF8(text) + 1;
  const at = mod._malloc(bytes);
  mod.stringToUTF8(text, at, bytes);
  try {
    return fn(at);
  } finally {
    mod._free(at);
  }
}

//-----------------------------------------------------------------------------
// The session
//-----------------------------------------------------------------------------

class Session {
  constructor(mod, name) {
    this.mod = mod;
    this.name = name;
    this.blasts = [];
    this.lines = 0;
    this.view = null;
    this.readView();
  }
  static async start(text, fileName) {
    const mod = await newInstance();
    const rc = withText(mod, text, (t) => withText(mod, fileName, (f) => mod._korva_play_start(t, f)));
    if (rc !== 0) return { error: mod.UTF8ToString(mod._korva_play_text()) };
    return { session: new Session(mod, fileName) };
  }
  step(frames) {
    // Switches to the script: returns nothing; the view is read after it.
    this.mod._korva_play_step(frames);
    this.readView();
  }
  readView() {
    const text = this.mod.UTF8ToString(this.mod._korva_play_view(this.blasts.length, this.lines));
    const v = JSON.parse(text);
    for (const b of v.blasts) this.blasts.push(b);
    this.lines = v.lines_total;
    this.view = v;
    return v;
  }
  get nextFrameMs() { return this.view.t_ms + this.view.frame_ms; }
  input(event) {
    const rc = withText(this.mod, JSON.stringify(event), (p) => this.mod._korva_play_input(p));
    return rc === 0 ? "" : this.mod.UTF8ToString(this.mod._korva_play_text());
  }
  scenarioText() { return this.mod.UTF8ToString(this.mod._korva_play_scenario()); }
  traceText() {
    const at = this.mod._korva_play_trace();
    const n = this.mod._korva_play_trace_bytes();
    return new TextDecoder().decode(this.mod.HEAPU8.subarray(at, at + n));
  }
}

let session = null;
let paused = false;
let speed = 1;

function status(text) { $("status").textContent = text; }

async function begin(text, fileName) {
  const r = await Session.start(text, fileName);
  if (r.error) {
    // The session that was playing plays on.
    status(r.error);
    return false;
  }
  releaseEverything(false);
  session = r.session;
  $("timeline").textContent = "";
  status("");
  $("frame").value = String(session.view.frame_ms);
  drawTimeline();
  return true;
}

function newSession() {
  const start = JSON.parse(KORVA_START);
  start.frame_ms = Number($("frame").value);
  return begin(JSON.stringify(start, null, 2), "play.json");
}

function download(name, text, type) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

//-----------------------------------------------------------------------------
// Keys and buttons
//-----------------------------------------------------------------------------

// Sends an input; a refusal (the scenario reader's own reason) is shown
// and changes nothing.
function send(event) {
  if (!session) return false;
  const why = session.input(event);
  if (why) status("refused: " + why);
  return !why;
}

// Held things (keys, aiming): each is down for at least one frame, so a tap
// quicker than a frame still reaches the plug-in.
const held = new Map(); // name -> { at_ms, letGo }
function hold(name, down, up) {
  if (held.has(name) || !session) return;
  if (send(down)) held.set(name, { at_ms: session.nextFrameMs, up, letGo: false });
}
function letGo(name) {
  const h = held.get(name);
  if (!h) return;
  if (session.nextFrameMs <= h.at_ms) {
    h.letGo = true;
    return;
  }
  held.delete(name);
  send(h.up);
}
function releaseLate() {
  for (const [name, h] of held) if (h.letGo) letGo(name);
}
function releaseEverything(sendUps) {
  for (const [name, h] of held) if (sendUps) send(h.up);
  held.clear();
  for (const b of document.querySelectorAll("button.held")) b.classList.remove("held");
  moving.clear();
  walking = null;
}
function holdKey(key) { hold(key, { do: "press", key }, { do: "release", key }); }
function holdAim() { hold("aim", { do: "aim", on: true }, { do: "aim", on: false }); }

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

const actions = {
  aim: null, // held, see below
  jump,
  car: () => send({ do: "enter_car" }),
  taxi: () => send({ do: "enter_car", taxi: true }),
  leave: () => send({ do: "leave_car" }),
  die: () => send({ do: "die" }),
  arrest: () => send({ do: "arrest" }),
  respawn: () => send({ do: "respawn" }),
  control: () => send({ do: "control", on: !session.view.player.control }),
  fade: () => send({ do: "fade", on: !session.view.player.fading }),
  "wanted-up": () => send({ do: "wanted", level: Math.min(6, session.view.wanted + 1) }),
  "wanted-down": () => send({ do: "wanted", level: Math.max(0, session.view.wanted - 1) }),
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

window.addEventListener("keydown", (e) => {
  if (e.target instanceof HTMLInputElement || e.ctrlKey || e.metaKey || e.altKey) return;
  const pad = keypadName(e.code);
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
  const pad = keypadName(e.code);
  if (pad) {
    letGo(pad);
    keypadButton(pad)?.classList.remove("held");
    return;
  }
  if (e.code in moveKeys) {
    moving.delete(moveKeys[e.code]);
    updateWalk();
  } else if (e.key === "Shift") {
    running = false;
    updateWalk();
  } else if (e.code === "KeyE") letGo("aim");
});

// Keys held when the window loses the keyboard would never come up.
window.addEventListener("blur", () => {
  for (const name of [...held.keys()]) letGo(name);
  for (const b of document.querySelectorAll("#keypad button.held")) b.classList.remove("held");
  moving.clear();
  updateWalk();
});

// The on-screen keypad: a button is held for as long as it is pressed, by
// mouse or by touch.
for (const button of document.querySelectorAll("#keypad button")) {
  const name = button.dataset.key;
  button.addEventListener("pointerdown", (e) => {
    e.preventDefault();
    button.setPointerCapture(e.pointerId);
    button.classList.add("held");
    holdKey(name);
  });
  const up = () => {
    button.classList.remove("held");
    letGo(name);
  };
  button.addEventListener("pointerup", up);
  button.addEventListener("pointercancel", up);
  button.addEventListener("lostpointercapture", up);
  button.addEventListener("contextmenu", (e) => e.preventDefault());
}
for (const button of document.querySelectorAll("#actions button")) {
  const act = button.dataset.act;
  if (act === "aim") {
    button.addEventListener("pointerdown", (e) => {
      e.preventDefault();
      button.setPointerCapture(e.pointerId);
      button.classList.add("held");
      holdAim();
    });
    const up = () => {
      button.classList.remove("held");
      letGo("aim");
    };
    button.addEventListener("pointerup", up);
    button.addEventListener("pointercancel", up);
  } else {
    button.addEventListener("click", () => actions[act]());
  }
}
const map = $("map");
map.addEventListener("contextmenu", (e) => e.preventDefault());
map.addEventListener("pointerdown", (e) => {
  if (e.button === 2) holdAim();
});
map.addEventListener("pointerup", (e) => {
  if (e.button === 2) letGo("aim");
});

function togglePause() {
  paused = !paused;
  $("pause").textContent = paused ? "Play" : "Pause";
}
function stepOnce() {
  if (!session) return;
  if (!paused) togglePause();
  session.step(1);
  releaseLate();
  drawTimeline();
}
$("pause").addEventListener("click", togglePause);
$("step").addEventListener("click", stepOnce);
$("speed").addEventListener("change", () => { speed = Number($("speed").value); });
$("new").addEventListener("click", () => newSession());
$("frame").addEventListener("change", () => newSession());
$("open").addEventListener("click", () => $("file").click());
$("file").addEventListener("change", async () => {
  const file = $("file").files[0];
  $("file").value = "";
  if (file) await begin(await file.text(), file.name);
});
$("save-scenario").addEventListener("click", () => {
  if (session) download("korva-session.json", session.scenarioText(), "application/json");
});
$("save-trace").addEventListener("click", () => {
  if (session) download("korva-session.trace.jsonl", session.traceText(), "application/x-ndjson");
});

//-----------------------------------------------------------------------------
// Drawing
//-----------------------------------------------------------------------------

// The report's colours for each ability's blasts.
const abilityColour = {
  "explosion ring": "#e4572e",
  "ground slam": "#7b2cbf",
  "shock trail": "#f3a712",
  "stun-punch blast": "#2e86de",
  "bodyguard squad": "#2a9d8f",
  "hidden rocket shove": "#d62828",
  "wanted-level reduction": "#555555",
};
const kBlastShowMs = 2500; // a blast fades out over this much game time
const kPixelsPerMetre = 9;

function resize() {
  const r = map.getBoundingClientRect();
  const dpr = window.devicePixelRatio || 1;
  const w = Math.max(1, Math.round(r.width * dpr));
  const h = Math.max(1, Math.round(r.height * dpr));
  if (map.width !== w || map.height !== h) {
    map.width = w;
    map.height = h;
  }
}

function drawMap() {
  resize();
  const v = session.view;
  const ctx = map.getContext("2d");
  const dpr = window.devicePixelRatio || 1;
  const W = map.width / dpr;
  const H = map.height / dpr;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  const s = kPixelsPerMetre;
  const px = v.player.x;
  const py = v.player.y;
  const X = (x) => W / 2 + (x - px) * s;
  const Y = (y) => H / 2 - (y - py) * s;

  ctx.fillStyle = "#e9efe0";
  ctx.fillRect(0, 0, W, H);
  // Grid, 5 m.
  ctx.strokeStyle = "#d3dcc6";
  ctx.lineWidth = 1;
  ctx.beginPath();
  const x0 = Math.floor((px - W / 2 / s) / 5) * 5;
  for (let x = x0; X(x) < W; x += 5) {
    ctx.moveTo(X(x), 0);
    ctx.lineTo(X(x), H);
  }
  const y0 = Math.floor((py - H / 2 / s) / 5) * 5;
  for (let y = y0; Y(y) > 0; y += 5) {
    ctx.moveTo(0, Y(y));
    ctx.lineTo(W, Y(y));
  }
  ctx.stroke();
  // Ground and water.
  for (const [ax0, ay0, ax1, ay1, z] of v.ground_areas) {
    ctx.fillStyle = "#cdbb96";
    ctx.fillRect(X(ax0), Y(ay1), (ax1 - ax0) * s, (ay1 - ay0) * s);
    ctx.fillStyle = "#6b5a3a";
    ctx.fillText(`ground ${z} m`, X(ax0) + 4, Y(ay1) + 12);
  }
  for (const [ax0, ay0, ax1, ay1] of v.water_areas) {
    ctx.fillStyle = "#8ec5ea";
    ctx.fillRect(X(ax0), Y(ay1), (ax1 - ax0) * s, (ay1 - ay0) * s);
  }
  // Blasts as they go off, by ability and size, fading.
  const now = v.t_ms;
  let live = 0;
  for (let i = session.blasts.length - 1; i >= 0; --i) {
    const b = session.blasts[i];
    const age = now - b.t_ms;
    if (age > kBlastShowMs) break;
    ++live;
    const r = Math.max(3, Math.min(60, b.radius * s));
    ctx.globalAlpha = Math.max(0, 1 - age / kBlastShowMs) * 0.8;
    ctx.fillStyle = abilityColour[b.by] || "#000";
    ctx.beginPath();
    ctx.arc(X(b.x), Y(b.y), r, 0, 2 * Math.PI);
    ctx.fill();
  }
  ctx.globalAlpha = 1;
  session.liveBlasts = live;
  // The rocket's line.
  for (const shot of v.shots) {
    ctx.strokeStyle = "#d62828";
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.moveTo(X(shot.from[0]), Y(shot.from[1]));
    ctx.lineTo(X(shot.to[0]), Y(shot.to[1]));
    ctx.stroke();
  }
  // The shooter and anyone else the script made.
  for (const c of v.others) {
    ctx.fillStyle = c.shooter ? "#d62828" : "#777";
    ctx.beginPath();
    ctx.moveTo(X(c.x), Y(c.y) - 7);
    ctx.lineTo(X(c.x) - 6, Y(c.y) + 5);
    ctx.lineTo(X(c.x) + 6, Y(c.y) + 5);
    ctx.closePath();
    ctx.fill();
  }
  // The squad, numbered, with their blips.
  ctx.font = "bold 10px sans-serif";
  ctx.textAlign = "center";
  v.squad.forEach((c, i) => {
    const x = X(c.x);
    const y = Y(c.y);
    if (c.blip) {
      ctx.strokeStyle = "#2a9d8f";
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(x, y, 11, 0, 2 * Math.PI);
      ctx.stroke();
    }
    ctx.fillStyle = c.dead ? "#fff" : "#2a9d8f";
    ctx.fillRect(x - 7, y - 7, 14, 14);
    ctx.fillStyle = c.dead ? "#2a9d8f" : "#fff";
    ctx.fillText(String(i + 1), x, y + 4);
  });
  // The player, its heading, fire, car, and the height of a jump.
  const me = v.player;
  const x = W / 2;
  const y = H / 2;
  if (me.in_air) {
    ctx.fillStyle = "rgba(0,0,0,0.2)";
    ctx.beginPath();
    ctx.arc(x, y, 8, 0, 2 * Math.PI);
    ctx.fill();
  }
  const lift = Math.min(40, me.height * 4);
  if (me.in_car) {
    ctx.fillStyle = me.taxi ? "#f5c518" : "#4a6fa5";
    ctx.fillRect(x - 12, y - 18, 24, 36);
  }
  ctx.fillStyle = me.dead ? "#888" : "#1d1d1d";
  ctx.beginPath();
  ctx.arc(x, y - lift, 7, 0, 2 * Math.PI);
  ctx.fill();
  if (me.on_fire) {
    ctx.strokeStyle = "#ff7b00";
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.arc(x, y - lift, 11, 0, 2 * Math.PI);
    ctx.stroke();
  }
  const h = (me.heading * Math.PI) / 180;
  ctx.strokeStyle = "#1d1d1d";
  ctx.lineWidth = 3;
  ctx.beginPath();
  ctx.moveTo(x, y - lift);
  ctx.lineTo(x - Math.sin(h) * 18, y - lift - Math.cos(h) * 18);
  ctx.stroke();
  ctx.fillStyle = "#1d1d1d";
  ctx.textAlign = "left";
  ctx.font = "11px sans-serif";
  if (me.in_air) ctx.fillText(`${me.height.toFixed(1)} m up`, x + 12, y - lift);
  if (me.aiming) ctx.fillText("aiming", x + 12, y + 14);
  if (me.in_water) ctx.fillText("swimming", x + 12, y + 26);
  ctx.fillStyle = "#56614a";
  ctx.fillText(`(${me.x.toFixed(1)}, ${me.y.toFixed(1)}) grid 5 m`, 8, H - 28);
}

function drawHud() {
  const v = session.view;
  const max = Math.max(1, v.max_armour);
  $("korva-fill").style.width = `${Math.min(100, (100 * v.korva) / max)}%`;
  $("korva-text").textContent = `${v.korva} / ${v.max_armour}`;
  const stars = Math.max(0, Math.min(6, v.wanted));
  $("stars").textContent = "★".repeat(stars) + "☆".repeat(6 - stars) + (v.wanted > 6 ? ` (${v.wanted})` : "");
  $("texts").textContent = v.texts.map((t) => t.text).join("\n");
  let holding = "";
  if (v.holding) {
    const key = "NUMPAD" + (v.holding.key - 96);
    const wait = v.holding.key_held && v.holding.wake_ms <= v.t_ms + v.frame_ms
      ? `waits for ${key} to be let go`
      : `waits until ${(v.holding.wake_ms / 1000).toFixed(3)} s`;
    holding = `${v.holding.name} (${key}) holds the script: ${wait}`;
  }
  const p = v.player;
  const state = [p.dead && "dead", p.arrested && "being arrested", !p.control && "no control",
    p.in_car && (p.taxi ? "in a taxi" : "in a car"), p.fading && "screen fading",
    p.invincible && "invincible", v.fault && "FAULT: " + v.fault].filter(Boolean).join(", ");
  $("holding").textContent = [holding, state].filter(Boolean).join("\n");
  $("clock").textContent = `${(v.t_ms / 1000).toFixed(3)} s${paused ? " (paused)" : ""}  ${speed}x`;
}

function drawTimeline() {
  const lines = session.view.lines;
  if (lines.length === 0) return;
  const pre = $("timeline");
  const atEnd = pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 4;
  pre.append(lines.join("\n") + "\n");
  session.view.lines = [];
  if (atEnd) pre.scrollTop = pre.scrollHeight;
}

//-----------------------------------------------------------------------------
// The loop
//-----------------------------------------------------------------------------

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
  if (!session) return;
  const started = performance.now();
  if (!paused && !session.view.fault) {
    owed_ms += dt * speed;
    const fm = session.view.frame_ms;
    let frames = Math.floor(owed_ms / fm);
    owed_ms -= frames * fm;
    frames = Math.min(frames, kMostFramesPerDraw);
    if (frames > 0) {
      session.step(frames);
      releaseLate();
    }
  }
  drawMap();
  drawHud();
  drawTimeline();
  drawTimes.push(performance.now() - started);
  if (drawTimes.length > 600) drawTimes.shift();
}

// For tests and benchmarks: the session's state and its outputs.
window.korva = {
  get view() { return session && session.view; },
  get blasts() { return session ? session.blasts.length : 0; },
  get liveBlasts() { return session ? session.liveBlasts || 0 : 0; },
  get paused() { return paused; },
  drawTimes,
  scenarioText: () => session.scenarioText(),
  traceText: () => session.traceText(),
  step: (frames) => { session.step(frames); releaseLate(); drawMap(); drawHud(); drawTimeline(); },
  pause: () => { if (!paused) togglePause(); },
};

newSession().then(() => {
  document.body.dataset.ready = "1";
  requestAnimationFrame(tick);
});
})();
