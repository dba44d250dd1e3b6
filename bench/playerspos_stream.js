// Writes the benchmark's "playersPos" stream: a full room of 16 players as the game server relays it
// at 10 Hz, one hour of it (36,000 frames), one Engine.IO frame per line. Deterministic: the same
// file every time.
//   node playerspos_stream.js OUT [FRAMES]
"use strict";
const fs = require("fs");

const out = process.argv[2];
const frames = Number(process.argv[3] || 36000);
if (!out) {
  console.error("usage: node playerspos_stream.js OUT [FRAMES]");
  process.exit(2);
}

// mulberry32: a small seeded generator, so the stream never changes between runs.
let seed = 20261225;
function rand() {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const idChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
function id() {
  let s = "";
  for (let i = 0; i < 20; i++) s += idChars[Math.floor(rand() * idChars.length)];
  return s;
}
const r3 = (v) => Math.round(v * 1000) / 1000;

const players = [];
for (let i = 0; i < 16; i++)
  players.push({ id: id(), x: rand() * 200 - 100, y: rand() * 20, z: rand() * 200 - 100, yaw: rand() * Math.PI * 2 });

const fd = fs.openSync(out, "w");
let chunk = [];
for (let f = 0; f < frames; f++) {
  const res = {};
  for (const p of players) {
    // Weaving forward at bunny-hop speeds, now and then riding a platform.
    p.yaw += (rand() - 0.5) * 0.4;
    const speed = 8 + rand() * 6;
    p.x += Math.sin(p.yaw) * speed * 0.1;
    p.z += Math.cos(p.yaw) * speed * 0.1;
    p.y = Math.max(0, p.y + (rand() - 0.5) * 0.8);
    res[p.id] = {
      id: p.id,
      x: r3(p.x), y: r3(p.y), z: r3(p.z),
      lx: r3((rand() - 0.5) * 0.2), ly: r3(rand() * 0.1), lz: r3((rand() - 0.5) * 0.2),
      ry: r3(Math.sin(p.yaw / 2)), rw: r3(Math.cos(p.yaw / 2)),
      pr: rand() < 0.1 ? "MovingPlatform (" + Math.floor(rand() * 8) + ")" : "-",
    };
  }
  chunk.push("42" + JSON.stringify(["playersPos", { res }]));
  if (chunk.length === 1000) {
    fs.writeSync(fd, chunk.join("\n") + "\n");
    chunk = [];
  }
}
if (chunk.length) fs.writeSync(fd, chunk.join("\n") + "\n");
fs.closeSync(fd);
