// draw.js - the drawing: the map and the head-up display from the view the
// program gives (PlayView.h), with the catalogue's names and colours. It
// reads the view and writes only to the canvas and the display's elements.
"use strict";

const KorvaDraw = (() => {
const kBlastShowMs = 2500; // a blast fades out over this much game time
const kPixelsPerMetre = 9;
const kTimelineLines = 1000; // the newest lines kept on the page
const kShooterColour = "#d62828";

function resize(canvas) {
  const r = canvas.getBoundingClientRect();
  const dpr = window.devicePixelRatio || 1;
  const w = Math.max(1, Math.round(r.width * dpr));
  const h = Math.max(1, Math.round(r.height * dpr));
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
}

// The map's ground: its colour, the 5 m grid, the raised ground and the
// water, with their labels. It changes only when the player moves or the
// map is resized, and rasterizing the grid's long lines costs a few tenths
// of a millisecond a frame: drawn into a canvas of its own when it changes,
// and copied from there, pixel for pixel, otherwise.
let groundLayer = null;
let groundKey = "";
function drawGround(canvas, ctx, v, at) {
  const key = JSON.stringify([canvas.width, canvas.height, at.dpr, at.s, at.px, at.py, v.ground_areas, v.water_areas]);
  if (!groundLayer) groundLayer = document.createElement("canvas");
  if (key !== groundKey) {
    groundLayer.width = canvas.width;
    groundLayer.height = canvas.height;
    const g = groundLayer.getContext("2d");
    g.setTransform(at.dpr, 0, 0, at.dpr, 0, 0);
    paintGround(g, v, at);
    groundKey = key;
  }
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.drawImage(groundLayer, 0, 0);
  ctx.setTransform(at.dpr, 0, 0, at.dpr, 0, 0);
}
function paintGround(ctx, v, { W, H, s, px, py, X, Y }) {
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
  ctx.font = "11px sans-serif";
  ctx.textAlign = "left";
  for (const [ax0, ay0, ax1, ay1, z] of v.ground_areas) {
    ctx.fillStyle = "#cdbb96";
    ctx.fillRect(X(ax0), Y(ay1), (ax1 - ax0) * s, (ay1 - ay0) * s);
    ctx.fillStyle = "#6b5a3a";
    ctx.fillText(`ground ${z} m`, X(ax0) + 4, Y(ay0) - 4);
  }
  for (const [ax0, ay0, ax1, ay1] of v.water_areas) {
    ctx.fillStyle = "#8ec5ea";
    ctx.fillRect(X(ax0), Y(ay1), (ax1 - ax0) * s, (ay1 - ay0) * s);
    ctx.fillStyle = "#2c6f9e";
    ctx.fillText("water", X(ax0) + 4, Y(ay0) - 4);
  }
}

// Draws the map; returns how many blasts are on it, whether a mark points
// back to the map's middle, and the marks drawn (kind and place in the
// canvas's CSS pixels), which the page's tests read. The map shows the view
// and nothing else: an animation frame that played no game frame (paused,
// or game frames longer than the screen's) would draw the same map, and
// leaves it as it is.
let lastMap = null;
function map(canvas, v, blasts, catalogue) {
  resize(canvas);
  const dpr = window.devicePixelRatio || 1;
  const same = lastMap && lastMap.canvas === canvas && lastMap.v === v && lastMap.dpr === dpr &&
    lastMap.width === canvas.width && lastMap.height === canvas.height;
  if (same) return lastMap.drawn;
  const drawn = drawMap(canvas, v, blasts, catalogue);
  lastMap = { canvas, v, dpr, width: canvas.width, height: canvas.height, drawn };
  return drawn;
}
function drawMap(canvas, v, blasts, catalogue) {
  const ctx = canvas.getContext("2d");
  const dpr = window.devicePixelRatio || 1;
  const W = canvas.width / dpr;
  const H = canvas.height / dpr;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  // The ring's square, 54 m across, fits the map at any size.
  const s = Math.min(kPixelsPerMetre, Math.min(W, H) / 60);
  const px = v.player.x;
  const py = v.player.y;
  const X = (x) => W / 2 + (x - px) * s;
  const Y = (y) => H / 2 - (y - py) * s;

  drawGround(canvas, ctx, v, { W, H, s, px, py, dpr, X, Y });
  // Blasts as they go off, by ability and size, fading.
  const now = v.t_ms;
  const marks = [];
  let live = 0;
  let colour = null; // set only when it changes: a colour set is parsed again
  for (let i = blasts.length - 1; i >= 0; --i) {
    const b = blasts[i];
    const age = now - b.t_ms;
    if (age > kBlastShowMs) break;
    ++live;
    const r = Math.max(3, Math.min(60, b.radius * s));
    ctx.globalAlpha = Math.max(0, 1 - age / kBlastShowMs) * 0.8;
    const c = b.ability >= 0 ? catalogue.abilities[b.ability].colour : "#000";
    if (c !== colour) {
      ctx.fillStyle = c;
      colour = c;
    }
    ctx.beginPath();
    ctx.arc(X(b.x), Y(b.y), r, 0, 2 * Math.PI);
    ctx.fill();
  }
  ctx.globalAlpha = 1;
  for (const shot of v.shots) {
    ctx.strokeStyle = "#d62828";
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.moveTo(X(shot.from[0]), Y(shot.from[1]));
    ctx.lineTo(X(shot.to[0]), Y(shot.to[1]));
    ctx.stroke();
  }
  ctx.font = "bold 10px sans-serif";
  ctx.textAlign = "center";
  const squadColour = catalogue.abilities[catalogue.squad_ability].colour;
  v.squad.forEach((c, i) => {
    const x = X(c.x);
    const y = Y(c.y);
    if (c.blip) {
      ctx.strokeStyle = squadColour;
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(x, y, 11, 0, 2 * Math.PI);
      ctx.stroke();
    }
    ctx.fillStyle = c.dead ? "#fff" : squadColour;
    ctx.fillRect(x - 7, y - 7, 14, 14);
    marks.push({ kind: "squad", x, y });
    ctx.fillStyle = c.dead ? squadColour : "#fff";
    ctx.fillText(String(i + 1), x, y + 4);
  });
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
  if (me.on_fire) ctx.fillText("on fire", x + 12, y + 38);
  marks.push({ kind: "player", x, y: y - lift });
  // The shooter stands half a metre ahead, where the player's marker would
  // hide it: drawn after the player, as an outline around both. Others the
  // script made, such as dismissed bodyguards, are left off the map.
  for (const c of v.others) {
    if (!c.shooter) continue;
    const sx = X(c.x);
    const sy = Y(c.y);
    ctx.strokeStyle = kShooterColour;
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(sx, sy - 14);
    ctx.lineTo(sx - 12, sy + 9);
    ctx.lineTo(sx + 12, sy + 9);
    ctx.closePath();
    ctx.stroke();
    marks.push({ kind: "shooter", x: sx, y: sy });
  }
  // Far from the map's middle, (0, 0): a mark at the edge points back.
  const d = Math.hypot(px, py);
  const back = d * s > Math.min(W, H) / 2 - 20;
  if (back) {
    const a = Math.atan2(-py, -px); // the way from the player to (0, 0)
    const ex = x + Math.cos(a) * (Math.min(W, H) / 2 - 24);
    const ey = y - Math.sin(a) * (Math.min(W, H) / 2 - 24);
    ctx.fillStyle = "#56614a";
    ctx.fillText(`(0, 0) ${d.toFixed(0)} m`, ex - 20, ey - 8);
    ctx.beginPath();
    ctx.arc(ex, ey, 4, 0, 2 * Math.PI);
    ctx.fill();
    marks.push({ kind: "back", x: ex, y: ey });
  }
  ctx.fillStyle = "#56614a";
  ctx.textAlign = "right";
  ctx.fillText(`(${me.x.toFixed(1)}, ${me.y.toFixed(1)}) grid 5 m`, W - 8, 14);
  return { live, back, marks, scale: s };
}

// The legend of the map's colours and marks: the abilities' from the
// catalogue (their keys and prices with them), then the map's own.
function legendRows(catalogue) {
  const squad = catalogue.abilities[catalogue.squad_ability].colour;
  return [
    { text: "korva: the energy the abilities spend; it refills" },
    { colour: "#1d1d1d", text: "you" },
    ...catalogue.abilities.map((a) => ({ colour: a.colour, text: `${a.name} (${a.key.replace("NUMPAD", "")}, ${a.cost} korva)` })),
    { colour: squad, text: "squad", square: true }, { colour: kShooterColour, text: "shooter △" },
    { colour: "#8ec5ea", text: "water", square: true }, { colour: "#cdbb96", text: "raised ground", square: true },
  ];
}
function legend(el, catalogue) {
  el.innerHTML = legendRows(catalogue).map((r) => (r.colour
    ? `<span><i class="${r.square ? "square" : ""}" style="background:${r.colour}"></i>${r.text}</span>`
    : `<span>${r.text}</span>`)).join("");
}

// The list of keys: each ability from the catalogue (its keypad key, name,
// prices, whether it goes on while held), then the page's own keys as the
// page binds them (pageKeys: [keys, what they do]).
function keyRows(catalogue, pageKeys) {
  const abilities = catalogue.abilities.map((a) => {
    const prices = [`${a.cost} korva`];
    if (a.aimed_cost > 0) prices.push(`aimed ${a.aimed_cost}`);
    const how = a.while_held ? "goes on while held" : "once a press";
    return { keys: a.key.replace("NUMPAD", "keypad "), says: `${a.name}: ${prices.join(", ")}; ${how}`, colour: a.colour };
  });
  return abilities.concat(pageKeys.map(([keys, says]) => ({ keys, says })));
}
function keyList(el, rows) {
  el.innerHTML = rows.map((r) => `<tr><td>${r.colour ? `<i style="background:${r.colour}"></i>` : ""}${r.keys}</td>` +
    `<td>${r.says}</td></tr>`).join("");
}

// Writes an element's text or a style only when it changes: each write
// makes the browser lay the page out and paint it again, and most of the
// display stays the same from one frame to the next.
function setText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}
function setStyle(el, name, value) {
  if (el.style[name] !== value) el.style[name] = value;
}

function hud(el, v, catalogue, paused, speed) {
  const max = Math.max(1, v.max_armour);
  setStyle(el.fill, "width", `${Math.min(100, (100 * v.korva) / max)}%`);
  setText(el.korvaText, `${v.korva} / ${v.max_armour}`);
  const stars = Math.max(0, Math.min(6, v.wanted));
  setText(el.stars, "★".repeat(stars) + "☆".repeat(6 - stars) + (v.wanted > 6 ? ` (${v.wanted})` : ""));
  setText(el.texts, v.texts.map((t) => t.text).join("\n"));
  let holding = "";
  if (v.holding) {
    const a = catalogue.abilities[v.holding.ability];
    const wait = v.holding.key_held && v.holding.wake_ms <= v.t_ms + v.frame_ms
      ? (a.while_held ? `goes on while ${a.key} is held` : `waits for ${a.key} to be let go`)
      : `waits until ${(v.holding.wake_ms / 1000).toFixed(3)} s`;
    holding = `${a.name} (${a.key}) holds the script: ${wait}`;
  }
  const p = v.player;
  const state = [p.dead && "dead", p.arrested && "being arrested", !p.control && "no control",
    p.in_car && (p.taxi ? "in a taxi" : "in a car"), p.in_water && "in the water",
    p.on_fire && "on fire", p.fading && "screen fading",
    p.invincible && "invincible"].filter(Boolean).join(", ");
  setText(el.holding, [holding, state].filter(Boolean).join("\n"));
  setText(el.clock, `${(v.t_ms / 1000).toFixed(3)} s${paused ? " (paused)" : ""}  ${speed}x`);
}

// A message of the page (a refusal, a notice) is about the moment it was
// said: it shows for kMessageShowMs of game time played, fading out over
// the last kMessageFadeMs; while paused it stays, to be read. The opacity
// at an age (game time played since it was said); 0: gone.
const kMessageShowMs = 6000;
const kMessageFadeMs = 1500;
function messageOpacity(ageMs) {
  if (ageMs >= kMessageShowMs) return 0;
  const fadeFrom = kMessageShowMs - kMessageFadeMs;
  return ageMs <= fadeFrom ? 1 : (kMessageShowMs - ageMs) / kMessageFadeMs;
}

// Appends the new lines, keeping the newest kTimelineLines.
function timeline(pre, kept, newLines) {
  if (newLines.length === 0) return;
  const atEnd = pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 4;
  for (const l of newLines) kept.push(l);
  newLines.length = 0;
  if (kept.length > kTimelineLines) kept.splice(0, kept.length - kTimelineLines);
  pre.textContent = kept.join("\n") + "\n";
  if (atEnd) pre.scrollTop = pre.scrollHeight;
}

return { map, hud, setText, setStyle, legend, legendRows, keyRows, keyList, timeline, kTimelineLines, messageOpacity, kMessageShowMs };
})();

if (typeof module === "object") module.exports = KorvaDraw;
