'use strict';
// Room state that outlives a single connection: best times, the chat line counter, room meta texts,
// invite codes and the list of running server processes. One process keeps it in memory; processes
// started with --redis keep it in Redis so that every process of a room sees the same scores, numbers
// and codes. Player cards and positions are not kept here: they live on each connection
// (socket.data) and are collected across processes by the adapter's fetchSockets.

const crypto = require('crypto');

const MAX_SCORES_PER_ROOM = 5000;
const MAX_CODES = 10000;
const CODE_TTL_S = 24 * 3600;

function randomCode() {
  return 100000 + crypto.randomInt(900000);
}

function sortScores(list) {
  return list.sort((a, b) => a.time - b.time || a.at - b.at);
}

class MemoryShared {
  constructor() {
    this.scoreRooms = new Map();
    this.chat = new Map();
    this.meta = new Map();
    this.codes = new Map();
    this.roomCodes = new Map();
    this.self = null;
  }

  async submitScore(room, entry) {
    let m = this.scoreRooms.get(room);
    if (!m) this.scoreRooms.set(room, (m = new Map()));
    const cur = m.get(entry.nick);
    if (cur && cur.time <= entry.time) return false;
    if (!cur && m.size >= MAX_SCORES_PER_ROOM) return false;
    m.set(entry.nick, entry);
    return true;
  }

  async scores(room) {
    const m = this.scoreRooms.get(room);
    return sortScores(m ? [...m.values()] : []);
  }

  async nextChatNumber(room) {
    const n = (this.chat.get(room) || 0) + 1;
    this.chat.set(room, n);
    return n;
  }

  async setMeta(room, meta) {
    if (meta === '') this.meta.delete(room);
    else this.meta.set(room, meta);
  }

  async getMeta(room) {
    return this.meta.get(room) || '';
  }

  async codeFor(server, room, makeDoc) {
    const key = server + '\n' + room;
    const known = this.roomCodes.get(key);
    if (known !== undefined && this.codes.has(known)) return this.codes.get(known);
    if (this.codes.size >= MAX_CODES) {
      const [oldest, doc] = this.codes.entries().next().value;
      this.codes.delete(oldest);
      this.roomCodes.delete(doc.server + '\n' + doc.room);
    }
    let code;
    do code = randomCode();
    while (this.codes.has(code));
    const doc = makeDoc(code);
    this.codes.set(code, doc);
    this.roomCodes.set(key, code);
    return doc;
  }

  async lookupCode(code) {
    return this.codes.get(code) || null;
  }

  async registerServer(entry) {
    this.self = entry;
  }

  async unregisterServer() {
    this.self = null;
  }

  async servers() {
    return this.self ? [this.self] : [];
  }
}

// Keeps the best time of a nick only when it beats the stored one, in one step on the Redis side so
// that two processes taking finishes of one room at once cannot undo each other's better time.
const SUBMIT_SCRIPT = `
local cur = redis.call('HGET', KEYS[1], ARGV[1])
if cur then
  if cjson.decode(cur).time <= tonumber(ARGV[2]) then return 0 end
elseif redis.call('HLEN', KEYS[1]) >= tonumber(ARGV[4]) then
  return 0
end
redis.call('HSET', KEYS[1], ARGV[1], ARGV[3])
return 1`;

class RedisShared {
  constructor(client, prefix = 'velonaut:') {
    this.r = client;
    this.p = prefix;
    this.serverTtlS = 10;
    this.instance = crypto.randomBytes(6).toString('hex');
  }

  async submitScore(room, entry) {
    const res = await this.r.eval(SUBMIT_SCRIPT, {
      keys: [this.p + 'scores:' + room],
      arguments: [entry.nick, String(entry.time), JSON.stringify(entry), String(MAX_SCORES_PER_ROOM)],
    });
    return res === 1;
  }

  async scores(room) {
    const all = await this.r.hGetAll(this.p + 'scores:' + room);
    const list = [];
    for (const v of Object.values(all)) {
      try {
        list.push(JSON.parse(v));
      } catch {
        // a foreign value under our key: leave it out of the list
      }
    }
    return sortScores(list);
  }

  async nextChatNumber(room) {
    return this.r.incr(this.p + 'chat:' + room);
  }

  async setMeta(room, meta) {
    if (meta === '') await this.r.del(this.p + 'meta:' + room);
    else await this.r.set(this.p + 'meta:' + room, meta);
  }

  async getMeta(room) {
    return (await this.r.get(this.p + 'meta:' + room)) || '';
  }

  async codeFor(server, room, makeDoc) {
    const roomKey = this.p + 'roomcode:' + server + '\n' + room;
    const known = await this.r.get(roomKey);
    if (known) {
      const doc = await this.lookupCode(Number(known));
      if (doc) return doc;
    }
    for (let i = 0; i < 20; i++) {
      const code = randomCode();
      const doc = makeDoc(code);
      const ok = await this.r.set(this.p + 'code:' + code, JSON.stringify(doc), { NX: true, EX: CODE_TTL_S });
      if (ok) {
        await this.r.set(roomKey, String(code), { EX: CODE_TTL_S });
        return doc;
      }
    }
    throw new Error('no free room code');
  }

  async lookupCode(code) {
    const v = await this.r.get(this.p + 'code:' + code);
    return v ? JSON.parse(v) : null;
  }

  // Each process writes its entry under its own key with a short expiry and refreshes it; a process
  // that dies drops out of the list within serverTtlS seconds.
  async registerServer(entry) {
    await this.r.set(this.p + 'server:' + this.instance, JSON.stringify(entry), { EX: this.serverTtlS });
  }

  async unregisterServer() {
    await this.r.del(this.p + 'server:' + this.instance);
  }

  async servers() {
    const keys = [];
    for await (const key of this.r.scanIterator({ MATCH: this.p + 'server:*', COUNT: 100 })) keys.push(key);
    if (keys.length === 0) return [];
    const values = await this.r.mGet(keys);
    const list = [];
    for (const v of values) {
      if (!v) continue;
      try {
        list.push(JSON.parse(v));
      } catch {
        // skip an unreadable entry
      }
    }
    return list.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  }
}

module.exports = { MemoryShared, RedisShared, sortScores };
