// Replays a recorded "playersPos" stream (one Engine.IO frame per line) to each client that connects,
// as fast as the socket takes it, then sends "end" {n}. A bare Engine.IO/Socket.IO server on the ws
// package, so that both clients measured receive exactly the same frames. Prints "port N".
//   node playerspos_server.js STREAM
"use strict";
const fs = require("fs");
const { WebSocketServer } = require("ws");

const frames = fs.readFileSync(process.argv[2], "utf8").split("\n").filter((l) => l.length > 0).map((l) => Buffer.from(l));
const end = Buffer.from("42" + JSON.stringify(["end", { n: frames.length }]));

const wss = new WebSocketServer({ host: "127.0.0.1", port: 0, path: "/socket.io/", perMessageDeflate: false });
let conn = 0;
wss.on("connection", (ws) => {
  const n = ++conn;
  ws.send("0" + JSON.stringify({ sid: "b" + n, upgrades: [], pingInterval: 25000, pingTimeout: 60000, maxPayload: 1000000 }));
  const ping = setInterval(() => ws.send("2"), 25000);
  ws.on("close", () => clearInterval(ping));
  ws.on("message", (data, isBinary) => {
    if (isBinary || data.toString() !== "40") return;
    ws.send("40" + JSON.stringify({ sid: "bn" + n }));
    let i = 0;
    // Keeps a few megabytes in flight: fast, without queueing the whole hour in memory.
    const pump = () => {
      while (i < frames.length && ws.bufferedAmount < 4 * 1024 * 1024) ws.send(frames[i++], { binary: false });
      if (i < frames.length) setImmediate(pump);
      else ws.send(end, { binary: false });
    };
    pump();
  });
});
wss.on("listening", () => process.stdout.write(`port ${wss.address().port}\n`));
