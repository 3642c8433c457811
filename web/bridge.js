// bridge.js - the bridge to the page's program (korva-play, WebAssembly):
// one instance per session, compiled once; a session's frames, inputs and
// view; saving.
//
// Index
//   newInstance        a fresh instance: the plug-in's load-time state with it
//   Session            start, step, input, view, scenario text
//   traceOf            a saved scenario's trace, played again, in pieces
//   replayTo           a scenario played again up to a time (take over, jump)
//
// Why the page keeps no trace: the trace follows from the scenario, byte for
// byte (korva-sim writes it from the saved file), and it grows by some 30 MB
// a game minute. The live session keeps what it needs to save (the
// scenario as plain data, a few hundred bytes an input); saving the trace
// plays the saved scenario again in a fresh instance that keeps its trace
// and hands it over a few thousand frames at a time, each piece copied into
// the download's Blob and dropped from the instance. The instance is thrown
// away once the trace is saved, so memory stays flat however long one plays.
"use strict";

const KorvaBridge = (() => {
let compiled = null;

async function newInstance(wasmBytes) {
  if (!compiled) compiled = await WebAssembly.compile(wasmBytes);
  // The wasm is handed over already compiled, so emscripten never tries to
  // fetch it.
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

function withBytes(mod, bytes, fn) {
  const at = mod._malloc(Math.max(1, bytes.length));
  mod.HEAPU8.set(bytes, at);
  try {
    return fn(at);
  } finally {
    mod._free(at);
  }
}

// The view keeps this much of the session's past for drawing: blasts of the
// last few seconds, the newest lines of the timeline.
const kBlastKeepMs = 3000;

class Session {
  constructor(mod, fileName, bytes) {
    this.mod = mod;
    this.fileName = fileName;
    this.bytes = bytes; // the opened file, to build the record again after a fault
    this.inputs = []; // every input taken, with its time: the same
    this.blasts = [];
    this.blastsSeen = 0;
    this.lines = 0;
    this.newLines = [];
    this.view = null;
    this.readView();
  }
  // bytes: the file as korva-sim would read it (a Uint8Array).
  static async start(wasmBytes, bytes, fileName, keepTrace = false) {
    const mod = await newInstance(wasmBytes);
    const rc = withBytes(mod, bytes, (b) =>
      withText(mod, fileName, (f) => mod._korva_play_start(b, bytes.length, f, keepTrace ? 1 : 0)));
    if (rc !== 0) return { error: mod.UTF8ToString(mod._korva_play_text()) };
    return { session: new Session(mod, fileName, bytes) };
  }
  catalogue() { return JSON.parse(this.mod.UTF8ToString(this.mod._korva_play_catalogue())); }
  step(frames) {
    // Switches to the script: returns nothing; the view is read after it.
    this.mod._korva_play_step(frames);
    this.readView();
  }
  // Frames up to until_ms, at most `most` of them: "more", "done", "fault".
  stepUntil(untilMs, most) {
    return ["more", "done", "fault"][this.mod._korva_play_step_until(untilMs, most)];
  }
  readView() {
    const text = this.mod.UTF8ToString(this.mod._korva_play_view(this.blastsSeen, this.lines));
    const v = JSON.parse(text);
    for (const b of v.blasts) this.blasts.push(b);
    this.blastsSeen = v.blasts_total;
    const old = v.t_ms - kBlastKeepMs;
    let drop = 0;
    while (drop < this.blasts.length && this.blasts[drop].t_ms < old) ++drop;
    if (drop > 0) this.blasts.splice(0, drop);
    this.lines = v.lines_total;
    for (const l of v.lines) this.newLines.push(l);
    this.view = v;
    return v;
  }
  get nextFrameMs() { return this.view.t_ms + this.view.frame_ms; }
  // "" when taken; otherwise { why, fileInTheWay }.
  input(event) {
    const rc = withText(this.mod, JSON.stringify(event), (p) => this.mod._korva_play_input(p));
    if (rc === 0) {
      this.inputs.push({ at_ms: this.nextFrameMs, event });
      return "";
    }
    return { why: this.mod.UTF8ToString(this.mod._korva_play_text()), fileInTheWay: rc === 2 };
  }
  scenarioText() { return this.mod.UTF8ToString(this.mod._korva_play_scenario()); }
  recordingText() { return this.mod.UTF8ToString(this.mod._korva_play_recording()); }
  takeTrace() {
    const at = this.mod._korva_play_trace_take();
    const n = this.mod._korva_play_text_bytes();
    return this.mod.HEAPU8.slice(at, at + n);
  }
}

const encoder = new TextEncoder();
const kFramesPerPiece = 2000;
const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

// The trace of a saved scenario: played again in a fresh instance, to the
// scenario's end, in pieces (progress(fraction) between them). Resolves to
// { parts } (Uint8Arrays for a Blob) or { error }.
async function traceOf(wasmBytes, scenarioText, fileName, progress = () => {}) {
  const r = await Session.start(wasmBytes, encoder.encode(scenarioText), fileName, true);
  if (r.error) return { error: r.error };
  const s = r.session;
  const end = s.view.duration_ms;
  const parts = [];
  // Reading the view would gather the replay's history; the time played is
  // known from the frames.
  for (let played = 0; ; played += kFramesPerPiece) {
    const state = s.stepUntil(end, kFramesPerPiece);
    parts.push(s.takeTrace());
    if (state !== "more") break;
    progress(Math.min(1, (played * s.view.frame_ms) / end));
    await pause();
  }
  return { parts };
}

// A session from a scenario played again, without drawing, up to untilMs
// (never past what the scenario holds). Resolves to { session } or { error }.
async function replayTo(wasmBytes, bytes, fileName, untilMs, progress = () => {}) {
  const r = await Session.start(wasmBytes, bytes, fileName, false);
  if (r.error) return r;
  const s = r.session;
  for (let played = 0; s.stepUntil(untilMs, kFramesPerPiece) === "more"; played += kFramesPerPiece) {
    progress(Math.min(1, (played * s.view.frame_ms) / Math.max(1, untilMs)));
    await pause();
  }
  // The timeline and blasts so far are left out: the view starts from here.
  s.blastsSeen = 0x7fffffff;
  s.lines = 0x7fffffff;
  s.readView();
  s.blastsSeen = s.view.blasts_total;
  s.lines = s.view.lines_total;
  return { session: s };
}

// The record of a session whose instance failed: its file and its inputs
// given again, at their times, in a fresh instance, up to untilMs.
async function rebuild(wasmBytes, failed, untilMs) {
  const r = await Session.start(wasmBytes, failed.bytes, failed.fileName, false);
  if (r.error) return r;
  const s = r.session;
  for (const { at_ms, event } of failed.inputs) {
    while (s.stepUntil(at_ms - s.view.frame_ms, kFramesPerPiece) === "more") await pause();
    s.view.t_ms = at_ms - s.view.frame_ms; // where the input is given: its at_ms less a frame
    s.input(event);
  }
  while (s.stepUntil(untilMs, kFramesPerPiece) === "more") await pause();
  return { session: s };
}

return { Session, traceOf, replayTo, rebuild, encoder };
})();
