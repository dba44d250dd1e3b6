// A second player for the integration tests, on the npm Socket.IO client: joins ROOM on URL, sends
// its card, then walks along x ten times a second. Every event it receives is printed as one JSON
// line {"event", "payload"}. Lines on standard input are events to send: {"event", "payload"}.
// Usage: node peer.js URL ROOM NICK
'use strict';
const path = require('path');
const readline = require('readline');
const { io } = require(path.join(__dirname, '..', '..', 'server', 'node_modules', 'socket.io-client'));

const [url, room, nick] = process.argv.slice(2);
const base = url.replace(/\/socket\.io\/.*$/, '');
const socket = io(base, { transports: ['websocket'], reconnection: false });

process.stdout.on('error', () => process.exit(0));

socket.onAny((event, payload) => {
  process.stdout.write(JSON.stringify({ event, payload: payload === undefined ? null : payload }) + '\n');
});

let x = 0;
socket.on('connect', () => {
  process.stdout.write(JSON.stringify({ event: 'peer-connected', payload: { id: socket.id } }) + '\n');
  socket.emit('joinroom', { room, v: 'peer', c: 0, m: '' });
  socket.emit('playerinfo', {
    nick, rank_str: 'Silver I', cape_str: 'cape-0', playereffect_str: 'playereffect-0', rank_id: 1, score: 0,
  });
  setInterval(() => {
    x += 0.5;
    socket.emit('move', { x, y: 1.0, z: 2.0, lx: x, ly: 1.0, lz: 2.0, ry: 0.0, rw: 1.0, pr: '-' });
  }, 100);
});

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  if (!line.trim()) return;
  const { event, payload } = JSON.parse(line);
  if (payload === undefined || payload === null) socket.emit(event);
  else socket.emit(event, payload);
});
process.stdin.on('end', () => process.exit(0));
