'use strict';
// One game-server process: HTTP info service and Socket.IO on one port, optionally joined to other
// processes through Redis.

const http = require('http');
const path = require('path');
const { Server } = require('socket.io');
const { MemoryShared, RedisShared } = require('./shared');
const { SaveStore } = require('./savestore');
const { attachGame } = require('./game');
const { makeInfoHandler } = require('./info');
const { throttled } = require('./server-log');

const DEFAULTS = {
  host: '127.0.0.1',
  port: 8888,
  dataDir: path.join(__dirname, '..', 'var'),
  configDir: path.join(__dirname, '..', 'config'),
  redis: '',
  name: '',
  publicHost: '',
  pingInterval: 25000,
  pingTimeout: 20000,
  serverTimeInterval: 1000,
  moveInterval: 100,
  registryInterval: 3000,
  roomLimit: 16,
  maxPayload: 64 * 1024,
  adminToken: '',
  log: (line) => console.log(line),
};

function withTimeout(promise, ms) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`no answer within ${ms} ms`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

async function startServer(options = {}) {
  const opts = { ...DEFAULTS, ...options };
  const log = opts.log;
  const store = new SaveStore(opts.dataDir);

  let redisClients = [];
  let shared;
  const httpServer = http.createServer();
  const io = new Server(httpServer, {
    transports: ['websocket'],
    maxHttpBufferSize: opts.maxPayload,
    pingInterval: opts.pingInterval,
    pingTimeout: opts.pingTimeout,
    connectTimeout: 10000,
    serveClient: false,
  });

  if (opts.redis) {
    // Loaded only when asked for, so a single process needs no Redis at all.
    const { createClient } = require('redis');
    const { createAdapter } = require('@socket.io/redis-adapter');
    // While Redis is away, commands fail at once instead of piling up, and reconnects back off up
    // to 2 s; the error is logged once per 10 s, not once per attempt.
    const pub = createClient({
      url: opts.redis,
      disableOfflineQueue: true,
      socket: { connectTimeout: 3000, reconnectStrategy: (retries) => Math.min(50 * 2 ** retries, 2000) },
    });
    const sub = pub.duplicate();
    const redisLog = throttled(log, 10000);
    for (const c of [pub, sub]) {
      c.on('error', (e) => redisLog(`redis: ${e.message}`));
      c.on('ready', () => log('redis: connected'));
    }
    await Promise.all([pub.connect(), sub.connect()]);
    redisClients = [pub, sub];
    io.adapter(createAdapter(pub, sub, { key: 'velonaut-io', requestsTimeout: 3000 }));
    shared = new RedisShared(pub);
  } else {
    shared = new MemoryShared();
  }

  const ctx = { io, shared, store, log, opts };
  ctx.game = attachGame(io, ctx);
  httpServer.on('request', makeInfoHandler(ctx));
  io.engine.on('connection_error', (e) => log(`connection refused: ${e.message}`));

  await new Promise((resolve, reject) => {
    httpServer.once('error', reject);
    httpServer.listen(opts.port, opts.host, () => {
      httpServer.off('error', reject);
      resolve();
    });
  });
  const { port } = httpServer.address();
  const publicHost = opts.publicHost || opts.host;
  const ipport = `${publicHost.includes(':') ? `[${publicHost}]` : publicHost}:${port}`;
  const name = opts.name || `dev-${port}`;

  // This process's entry in the server list; with Redis every process refreshes its own.
  const entry = () => ({
    name,
    url: `ws://${ipport}/socket.io/?EIO=4&transport=websocket`,
    host: publicHost,
    ipport,
    online: ctx.game.localPlayers(),
    rooms: ctx.game.localRoomCounts(),
  });
  const register = () =>
    shared.registerServer(entry()).catch((e) => log(`server list update failed: ${e.message}`));
  await register();
  // After a Redis outage the entry has expired: write it again as soon as Redis is back.
  for (const c of redisClients.slice(0, 1)) c.on('ready', register);
  const registryTimer = setInterval(register, opts.registryInterval);
  // The in-memory list reads the live counts every time.
  if (shared instanceof MemoryShared) shared.servers = async () => [entry()];

  log(`listening on ${opts.host}:${port}`);

  let closed = false;
  async function close() {
    if (closed) return;
    closed = true;
    clearInterval(registryTimer);
    ctx.game.stop();
    try {
      await withTimeout(shared.unregisterServer(), 1000);
    } catch (e) {
      log(`server list removal failed: ${e.message}`);
    }
    await new Promise((resolve) => io.close(() => resolve()));
    for (const c of redisClients) {
      try {
        await c.quit();
      } catch {
        // already gone
      }
    }
  }

  return { port, host: opts.host, name, io, close };
}

module.exports = { startServer, DEFAULTS };
