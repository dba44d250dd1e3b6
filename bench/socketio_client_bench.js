// The npm socket.io-client on the "playersPos" stream of playerspos_server.js: every event received,
// decoded by the client and handed to a handler that reads every player entry, as the game does.
// Prints one line of JSON: {"events":N,"seconds":S,"eventsPerSecond":R}.
//   node socketio_client_bench.js URL
"use strict";
const { io } = require("socket.io-client");

const url = process.argv[2];
const socket = io(url, { transports: ["websocket"], reconnection: false });
let events = 0;
let start = 0;
let checksum = 0;
socket.on("playersPos", (payload) => {
  if (events === 0) start = process.hrtime.bigint();
  events++;
  const res = payload.res;
  for (const key in res) {
    const p = res[key];
    checksum += p.x + p.y + p.z + p.lx + p.ly + p.lz + p.ry + p.rw + p.pr.length + p.id.length;
  }
});
socket.on("end", () => {
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  process.stdout.write(JSON.stringify({ events, seconds, eventsPerSecond: events / seconds, checksum }) + "\n");
  socket.close();
  process.exit(0);
});
socket.on("connect_error", (e) => {
  console.error("socket.io-client: " + e.message);
  process.exit(1);
});
