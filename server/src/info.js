'use strict';
// The server-info service and the developer admin requests, on the same HTTP server as the socket.
// Everything is GET except the admin requests, which are POST, accepted from loopback only and with
// the admin token; with no token configured they do not exist.

const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

// Admin bodies may be large: a test of the client posts whole hostile payloads (a "playersPos" of
// ten thousand players, an oversized frame) for the server to send.
const MAX_ADMIN_BODY = 4 * 1024 * 1024;

class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

function sendJson(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
  });
  res.end(text);
}

function isLoopback(addr) {
  return addr === '127.0.0.1' || addr === '::1' || addr === '::ffff:127.0.0.1';
}

function peerIp(req) {
  const a = req.socket.remoteAddress || '';
  return a.startsWith('::ffff:') ? a.slice(7) : a;
}

// Path segments after the first, percent-decoded; a bad escape is a 400.
function segments(pathname) {
  return pathname
    .split('/')
    .slice(1)
    .map((s) => {
      try {
        return decodeURIComponent(s);
      } catch {
        throw new HttpError(400, 'bad percent-encoding in path');
      }
    });
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_ADMIN_BODY) {
        reject(new HttpError(413, 'body too large'));
        req.destroy();
      } else chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function loadDocuments(configDir) {
  const docs = {};
  for (const name of ['zarn-config.json', 'zarn-update.json']) {
    const file = path.join(configDir, name);
    docs[name] = JSON.parse(fs.readFileSync(file, 'utf8'));
  }
  return docs;
}

function tokensEqual(a, b) {
  const x = crypto.createHash('sha256').update(a).digest();
  const y = crypto.createHash('sha256').update(b).digest();
  return crypto.timingSafeEqual(x, y);
}

function makeInfoHandler(ctx) {
  const { shared, log, opts, game, io } = ctx;
  const failLog = require('./server-log').throttled(log, 10000);
  const docs = loadDocuments(opts.configDir);

  async function allServers() {
    return shared.servers();
  }

  const routes = {
    async 'zarn-config.json'(args) {
      if (args.length) throw new HttpError(404, 'not found');
      return docs['zarn-config.json'];
    },
    async 'zarn-update.json'(args) {
      if (args.length) throw new HttpError(404, 'not found');
      return docs['zarn-update.json'];
    },
    async servers(args) {
      if (args.length) throw new HttpError(404, 'not found');
      const list = await allServers();
      return { servers: list.map((s) => ({ name: s.name, url: s.url, online: s.online })) };
    },
    async map(args) {
      if (args.length !== 1 || args[0] === '') throw new HttpError(404, 'not found');
      const map = args[0];
      // Servers that still have room for the map, fullest first, so that players meet.
      const list = (await allServers())
        .map((s) => ({ s, user: (s.rooms && s.rooms[map]) || 0 }))
        .filter((e) => e.user < opts.roomLimit)
        .sort((a, b) => b.user - a.user || a.s.online - b.s.online);
      return { mapinfos: list.map((e) => ({ map, ipport: e.s.ipport, server: e.s.name, user: e.user })) };
    },
    async infototal(args) {
      if (args.length) throw new HttpError(404, 'not found');
      const totals = {};
      let totaluser = 0;
      for (const s of await allServers()) {
        totaluser += s.online;
        for (const [map, n] of Object.entries(s.rooms || {})) totals[map] = (totals[map] || 0) + n;
      }
      return {
        roomlimit: opts.roomLimit,
        totaluser,
        mapstotal: Object.entries(totals).map(([map, online]) => ({ map, online })),
        dt: new Date().toISOString(),
      };
    },
    async code(args, req) {
      if (args.length !== 2) throw new HttpError(404, 'not found');
      const [server, room] = args;
      const base = { ip: peerIp(req), res: '', room, server, error: '' };
      if (!server || !room || Buffer.byteLength(room) > 64 || Buffer.byteLength(server) > 64) {
        return { ...base, error: 'bad-server-or-room' };
      }
      const entry = (await allServers()).find((s) => s.name === server);
      if (!entry) return { ...base, error: 'server-not-found' };
      const doc = await shared.codeFor(server, room, (code) => ({
        _id: code,
        ip: entry.host,
        status: 'open',
        room,
        server,
        ipport: entry.ipport,
        dt: new Date().toISOString(),
      }));
      return { ...base, res: 'ok', doc: { _id: doc._id, ip: doc.ip, status: doc.status, room, server, ipport: doc.ipport, dt: doc.dt } };
    },
    async room(args, req) {
      if (args.length !== 1) throw new HttpError(404, 'not found');
      const base = { ip: peerIp(req), error: '', res: '', code: 0 };
      if (!/^\d{1,9}$/.test(args[0])) return { ...base, error: 'room-not-found' };
      const doc = await shared.lookupCode(Number(args[0]));
      if (!doc) return { ...base, error: 'room-not-found' };
      return {
        ...base,
        res: 'ok',
        code: doc._id,
        doc: {
          _id: doc._id,
          ip: doc.ip,
          status: doc.status,
          room: doc.room,
          server: doc.server,
          ipport: doc.ipport,
          chatipport: doc.ipport,
          mapid: '',
          mapver: '',
          mapname: doc.room.replace(/\/\d+$/, ''),
          nick: '',
          featured: 0,
          dt: doc.dt,
        },
      };
    },
  };

  // Admin requests. Each names its targets by "room" (a room name) or "id" (one connection), or
  // reaches every connection when it names neither.
  function target(body) {
    if (typeof body.id === 'string') return io.to(body.id);
    if (typeof body.room === 'string') return io.to(body.room);
    return io;
  }
  const str = (body, key, fallback) => {
    const x = body[key];
    if (x === undefined) return fallback;
    if (typeof x !== 'string' || Buffer.byteLength(x) > 1024) throw new HttpError(400, `"${key}" must be a string`);
    return x;
  };
  const admin = {
    async info(body) {
      const time = body.time === undefined ? 5 : body.time;
      if (typeof time !== 'number' || !Number.isFinite(time)) throw new HttpError(400, '"time" must be a number');
      const hide = body.hide === undefined ? true : body.hide;
      if (typeof hide !== 'boolean') throw new HttpError(400, '"hide" must be a boolean');
      target(body).emit('info', { msg: str(body, 'msg', ''), time, hide });
    },
    async dc(body) {
      target(body).emit('dc');
    },
    async meta(body) {
      const room = str(body, 'room');
      if (!room) throw new HttpError(400, '"room" is required');
      const meta = str(body, 'meta', '');
      await shared.setMeta(room, meta);
      io.to(room).emit('meta', { meta });
    },
    async notification(body) {
      target(body).emit('notification', { noti: str(body, 'noti', '') });
    },
    async chatinfo(body) {
      target(body).emit('chatinfo', { info: str(body, 'info', '') });
    },
    // Any event with any JSON payload (or none), for tests of what the client makes of it.
    async emit(body) {
      const event = str(body, 'event', '');
      if (!event || Buffer.byteLength(event) > 64) throw new HttpError(400, '"event" must be a name of 1 to 64 bytes');
      if (body.payload === undefined) target(body).emit(event);
      else target(body).emit(event, body.payload);
    },
    // Frames written as they are to one connection of this process: "socket" frames go out as
    // Engine.IO messages (the text after the "4"), "engine" frames as whole WebSocket messages.
    async raw(body) {
      const socket = typeof body.id === 'string' ? io.of('/').sockets.get(body.id) : null;
      if (!socket) throw new HttpError(400, '"id" must name a connection of this process');
      const level = body.level === undefined ? 'socket' : body.level;
      if (level !== 'socket' && level !== 'engine') throw new HttpError(400, '"level" must be "socket" or "engine"');
      if (!Array.isArray(body.frames) || !body.frames.every((f) => typeof f === 'string')) {
        throw new HttpError(400, '"frames" must be a list of strings');
      }
      for (const frame of body.frames) {
        if (level === 'socket') socket.conn.write(frame);
        else socket.conn.transport.socket.send(frame);
      }
    },
    async servertime(body) {
      if (typeof body.paused !== 'boolean') throw new HttpError(400, '"paused" must be a boolean');
      game.setServerTimePaused(body.paused);
    },
  };

  async function handleAdmin(req, args) {
    if (!opts.adminToken || args.length !== 1 || !Object.prototype.hasOwnProperty.call(admin, args[0])) {
      throw new HttpError(404, 'not found');
    }
    if (req.method !== 'POST') throw new HttpError(405, 'method not allowed');
    if (!isLoopback(req.socket.remoteAddress)) throw new HttpError(403, 'admin from loopback only');
    const auth = req.headers.authorization || '';
    if (!auth.startsWith('Bearer ')) throw new HttpError(401, 'admin token required');
    if (!tokensEqual(auth.slice(7), opts.adminToken)) throw new HttpError(403, 'wrong admin token');
    const text = await readBody(req);
    let body;
    try {
      body = text.trim() === '' ? {} : JSON.parse(text);
    } catch {
      throw new HttpError(400, 'body is not JSON');
    }
    if (body === null || typeof body !== 'object' || Array.isArray(body)) throw new HttpError(400, 'body is not an object');
    await admin[args[0]](body);
    log(`admin ${args[0]} ${JSON.stringify(body).slice(0, 120)}`);
    return { ok: true };
  }

  return async function onRequest(req, res) {
    try {
      const url = new URL(req.url, 'http://server.invalid');
      const [first, ...args] = segments(url.pathname);
      if (first === 'admin') return sendJson(res, 200, await handleAdmin(req, args));
      const route = Object.prototype.hasOwnProperty.call(routes, first) ? routes[first] : null;
      if (!route) throw new HttpError(404, 'not found');
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        res.setHeader('Allow', 'GET');
        throw new HttpError(405, 'method not allowed');
      }
      sendJson(res, 200, await route(args, req));
    } catch (e) {
      if (e instanceof HttpError) return sendJson(res, e.status, { error: e.message });
      failLog(`http error on ${String(req.url).slice(0, 200)}: ${e && e.message ? e.message : e}`);
      if (!res.headersSent) sendJson(res, 500, { error: 'internal error' });
      else res.destroy();
    }
  };
}

module.exports = { makeInfoHandler, loadDocuments };
