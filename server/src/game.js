'use strict';
// The game-server side of the socket: rooms, positions, player cards, scores, the king, chat, traps,
// save data and the server clock.

const v = require('./validate');
const { Drop } = v;
const { ConnectionLimits } = require('./limits');
const { cleanDocument, Drop: SaveDrop } = require('./savestore');

const MENU = 'menu';
const SCORE_ROWS = 50;

// The run time as the HUD shows it: mm:ss.mmm, and hh:mm:ss.mmm from an hour on.
function formatTime(seconds) {
  const ms = Math.round(seconds * 1000);
  const pad = (n, w = 2) => String(n).padStart(w, '0');
  const h = Math.floor(ms / 3600000) % 24;
  const m = Math.floor(ms / 60000) % 60;
  const s = Math.floor(ms / 1000) % 60;
  const rest = ms % 1000;
  const tail = `${pad(m)}:${pad(s)}.${pad(rest, 3)}`;
  return ms >= 3600000 ? `${pad(h)}:${tail}` : tail;
}

// Position entry of "playersPos" from a "move" payload.
function readMove(p, id) {
  const LIM = { min: -1e6, max: 1e6 };
  const x = v.number(p, 'x', LIM);
  const y = v.number(p, 'y', LIM);
  const z = v.number(p, 'z', LIM);
  return {
    id,
    x,
    y,
    z,
    lx: v.number(p, 'lx', { ...LIM, optional: true, fallback: x }),
    ly: v.number(p, 'ly', { ...LIM, optional: true, fallback: y }),
    lz: v.number(p, 'lz', { ...LIM, optional: true, fallback: z }),
    ry: v.number(p, 'ry', { min: -2, max: 2 }),
    rw: v.number(p, 'rw', { min: -2, max: 2 }),
    pr: v.text(p, 'pr', 64, { optional: true, fallback: '-' }),
  };
}

function samePosition(a, b) {
  if (!a || !b) return false;
  for (const k of ['x', 'y', 'z', 'lx', 'ly', 'lz', 'ry', 'rw', 'pr']) if (a[k] !== b[k]) return false;
  return true;
}

// The card others see: display fields only (install and player ids stay on the server).
function readCard(p) {
  return {
    nick: v.text(p, 'nick', 64),
    rank_str: v.text(p, 'rank_str', 64, { optional: true }),
    cape_str: v.text(p, 'cape_str', 32, { optional: true, fallback: 'cape-0' }),
    playereffect_str: v.text(p, 'playereffect_str', 32, { optional: true, fallback: 'playereffect-0' }),
    rank_id: v.number(p, 'rank_id', { optional: true, integer: true, min: 0, max: 1000 }),
    score: v.number(p, 'score', { optional: true, integer: true, min: -2e9, max: 2e9 }),
  };
}

function attachGame(io, ctx) {
  const { shared, store, log, opts } = ctx;
  const pending = new Map(); // room -> Map(id -> position entry) of this process's players
  let serverTimePaused = false;

  function localPlayers() {
    let n = 0;
    for (const s of io.of('/').sockets.values()) if (s.data.room && s.data.room !== MENU) n++;
    return n;
  }

  function localRoomCounts() {
    const counts = {};
    for (const s of io.of('/').sockets.values()) {
      const room = s.data.room;
      if (!room || room === MENU) continue;
      // A numbered room ("map/2") counts toward its map.
      const map = room.replace(/\/\d+$/, '');
      counts[map] = (counts[map] || 0) + 1;
    }
    return counts;
  }

  async function roomSockets(room) {
    return io.in(room).fetchSockets();
  }

  async function sendCards(room) {
    if (room === MENU) return;
    const res = {};
    for (const s of await roomSockets(room)) if (s.data.card) res[s.id] = s.data.card;
    io.to(room).emit('playersinfo', { res });
  }

  async function leaveRoom(socket, room, { gone = false } = {}) {
    const batch = pending.get(room);
    if (batch) batch.delete(socket.id);
    // A position belongs to the map it was taken in.
    socket.data.pos = undefined;
    if (!gone) socket.leave(room);
    if (room === MENU) return;
    io.to(room).emit('leaveroom', { id: socket.id });
    await sendCards(room);
  }

  async function joinRoom(socket, room) {
    const prev = socket.data.room;
    // The game sends "joinroom" on every "open" of its connection, and one connection opens twice
    // (WebSocket up, then the Engine.IO handshake). A join of the room the connection is already in
    // has nothing new to say: answering it again would show "N online" twice in its chat and send
    // the room its card a second time.
    if (prev === room) {
      log(`${socket.id} is already in "${room}"`);
      return;
    }
    if (prev) await leaveRoom(socket, prev);
    socket.join(room);
    socket.data.room = room;
    socket.emit('connectToRoom', { room });
    log(`${socket.id} joined "${room}"`);
    const meta = await shared.getMeta(room);
    if (meta) socket.emit('meta', { meta });
    if (room === MENU) return;
    // The newcomer sees everybody already there: their cards and last positions, since a player
    // standing still sends no moves.
    const others = (await roomSockets(room)).filter((s) => s.id !== socket.id);
    const cards = {};
    const positions = {};
    for (const s of others) {
      if (s.data.card) cards[s.id] = s.data.card;
      if (s.data.pos) positions[s.id] = s.data.pos;
    }
    socket.emit('playersinfo', { res: cards });
    if (Object.keys(positions).length) socket.emit('playersPos', { res: positions });
    socket.emit('chatinfo', { info: `${others.length + 1} online` });
    // A player who changes rooms keeps its card; the new room learns it at once.
    if (socket.data.card) await sendCards(room);
  }

  function requireRoom(socket) {
    const room = socket.data.room;
    if (!room || room === MENU) throw new Drop('not in a level room');
    return room;
  }

  const handlers = {
    async joinroom(socket, p, note) {
      const room = v.roomName(p, 'room');
      v.text(p, 'v', 64, { optional: true });
      v.number(p, 'c', { optional: true });
      v.text(p, 'm', 256, { optional: true });
      v.text(p, 'guidsub', 64, { optional: true });
      // A bad install id costs the connection its save-data key, not its room.
      if (p.guid !== undefined && p.guid !== null) {
        const key = v.installId(p.guid);
        if (key) socket.data.saveKey = key;
        else note('"guid" is not an install id; joined without one');
      }
      await joinRoom(socket, room);
    },

    async move(socket, p) {
      const room = requireRoom(socket);
      const pos = readMove(p, socket.id);
      if (samePosition(pos, socket.data.pos)) return;
      socket.data.pos = pos;
      let batch = pending.get(room);
      if (!batch) pending.set(room, (batch = new Map()));
      batch.set(socket.id, pos);
    },

    async playerinfo(socket, p) {
      const room = requireRoom(socket);
      socket.data.card = readCard(p);
      await sendCards(room);
    },

    async levelcomplete(socket, p) {
      const room = requireRoom(socket);
      const nick = v.text(p, 'nick', 64);
      const score = v.number(p, 'score', { min: -2e9, max: 2e9 });
      const time = v.number(p, 'time', { min: 0, max: 1e7 });
      io.to(room).emit('levelcomplete', { res: { nick, time, score } });
    },

    async newscore(socket, p) {
      const room = requireRoom(socket);
      const sent = v.text(p, 'nick', 64);
      const whole = v.text(p, 'str_nick', 64, { optional: true });
      const time = v.number(p, 'time', { min: 0, max: 1e7 });
      if (time <= 0) throw new Drop('"time" is not positive');
      const entry = {
        nick: whole || sent,
        time,
        score: v.number(p, 'score', { optional: true, min: -2e9, max: 2e9 }),
        flag: v.text(p, 'flag', 64, { optional: true }),
        rank: v.text(p, 'rank', 64, { optional: true }),
        at: Date.now(),
      };
      await shared.submitScore(room, entry);
      const list = await shared.scores(room);
      const scores = list.slice(0, SCORE_ROWS).map((e, i) => ({
        flag: e.flag,
        nick: e.nick,
        time: formatTime(e.time),
        rank: e.rank,
        listing: String(i + 1),
      }));
      socket.emit('scores', { scores });
      const at = list.findIndex((e) => e.nick === entry.nick);
      socket.emit('ranking', {
        room,
        besttime: at >= 0 ? formatTime(list[at].time) : '-',
        rank: at + 1,
        count: list.length,
      });
    },

    async chatking(socket, p) {
      const room = requireRoom(socket);
      v.text(p, 'newking', 64);
      // The king is the room's best time, whoever claims it.
      const [best] = await shared.scores(room);
      if (!best) throw new Drop('no best time in the room yet');
      io.to(room).emit('chatking', { newking: best.nick });
    },

    async chatmessage(socket, p) {
      const room = requireRoom(socket);
      const msg = v.text(p, 'msg', 256, { min: 1 });
      const nick = v.text(p, 'nick', 64);
      const numb = String(await shared.nextChatNumber(room));
      io.to(room).emit('chatmessage', { msg, nick, numb });
    },

    async trap(socket, p) {
      const room = requireRoom(socket);
      const trapIdx = v.number(p, 'trapIdx', { integer: true, min: 0, max: 100000 });
      const nick = v.text(p, 'nick', 64, { optional: true });
      io.to(room).emit('trap', { trapIdx, nick });
    },

    async savedata(socket, p) {
      const key = p.guid !== undefined ? v.installId(p.guid) : socket.data.saveKey;
      if (!key) throw new Drop(p.guid !== undefined ? '"guid" is not an install id' : 'no install id');
      let doc;
      try {
        doc = cleanDocument(p);
      } catch (e) {
        if (e instanceof SaveDrop) throw new Drop(e.message);
        throw e;
      }
      const held = await store.merge(key, doc);
      // Only the menu restores from the reply; level connections just back up.
      if (socket.data.room === MENU) socket.emit('savedata', { result: held });
    },

    async pingg(socket) {
      socket.emit('pongg');
    },

    async totalplayer(socket) {
      socket.emit('totalplayer', { res: localPlayers() });
    },

    async onlinecheck(socket, p) {
      const nick = v.text(p, 'nick', 64, { optional: true });
      const map = v.text(p, 'map', 64, { optional: true });
      log(`onlinecheck ${socket.id} nick="${nick}" map="${map}"`);
    },

    async updateinfo(socket, p) {
      const ver = v.text(p, 'v', 64, { optional: true });
      const coins = v.number(p, 'c', { optional: true });
      log(`updateinfo ${socket.id} v="${ver}" c=${coins}`);
    },
  };

  // Events that carry no payload; every other one must carry exactly one object.
  const NO_PAYLOAD = new Set(['pingg', 'totalplayer']);

  io.on('connection', (socket) => {
    const limits = new ConnectionLimits(opts.rates);
    const logged = new Set();
    let chain = Promise.resolve();

    const dropOnce = (event, reason) => {
      const key = event + '\n' + reason;
      if (logged.has(key)) return;
      logged.add(key);
      log(`dropped "${event}" from ${socket.id}: ${reason}`);
    };

    // A failure of the server's own (a Redis that went away) is logged once per connection and
    // message, with where it happened the first time.
    const failOnce = (event, e) => {
      const key = 'failed\n' + event + '\n' + (e && e.message);
      if (logged.has(key)) return;
      logged.add(key);
      log(`error in "${event}" from ${socket.id}: ${e && e.stack ? e.stack : e}`);
    };

    socket.emit('register', { id: socket.id });

    socket.onAny((event, ...args) => {
      const handler = Object.prototype.hasOwnProperty.call(handlers, event) ? handlers[event] : null;
      if (!handler) return dropOnce(String(event).slice(0, 64), 'unknown event');
      if (typeof args[args.length - 1] === 'function') return dropOnce(event, 'acknowledgement asked');
      if (!limits.allow(event)) return dropOnce(event, 'rate limit');
      if (args.length > 1) return dropOnce(event, 'more than one argument');
      let payload = args[0];
      if (NO_PAYLOAD.has(event)) payload = {};
      else {
        try {
          v.payloadObject(payload);
        } catch (e) {
          return dropOnce(event, e.message);
        }
      }
      // One event after the other per connection, so that a "chatking" never overtakes the "newscore"
      // before it while that one waits for the store.
      chain = chain.then(async () => {
        if (!socket.connected && event !== 'savedata') return;
        try {
          await handler(socket, payload, (reason) => dropOnce(event, reason));
        } catch (e) {
          if (e instanceof Drop) dropOnce(event, e.message);
          else failOnce(event, e);
        }
      });
    });

    socket.on('disconnect', (reason) => {
      const room = socket.data.room;
      log(`${socket.id} disconnected (${reason})`);
      chain = chain.then(async () => {
        if (!room) return;
        try {
          io.to(room).emit('disconnected', { id: socket.id });
          await leaveRoom(socket, room, { gone: true });
        } catch (e) {
          failOnce('leave', e);
        }
      });
    });
  });

  // Positions go out in one batch per room and tick, only of players that moved since the last tick.
  // Nobody gets their own entry back: a client stops reading a batch at its own id, so an own entry
  // in the middle would hide every player after it.
  const moveTimer = setInterval(() => {
    for (const [room, batch] of pending) {
      pending.delete(room);
      if (!batch.size) continue;
      const movers = [...batch.keys()];
      io.to(room).except(movers).emit('playersPos', { res: Object.fromEntries(batch) });
      if (movers.length < 2) continue;
      for (const id of movers) {
        const others = movers.filter((m) => m !== id).map((m) => [m, batch.get(m)]);
        io.to(id).emit('playersPos', { res: Object.fromEntries(others) });
      }
    }
  }, opts.moveInterval);

  // Each process tells its own connections the time; the adapter must not fan it out again.
  const clockTimer = setInterval(() => {
    if (!serverTimePaused) io.local.emit('servertime', { time: Date.now() / 1000 });
  }, opts.serverTimeInterval);

  return {
    localPlayers,
    localRoomCounts,
    sendCards,
    setServerTimePaused(paused) {
      serverTimePaused = paused;
    },
    stop() {
      clearInterval(moveTimer);
      clearInterval(clockTimer);
    },
  };
}

module.exports = { attachGame, formatTime, MENU };
