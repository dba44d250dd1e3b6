'use strict';
// Test helpers: start a server process on a free loopback port, drive it with socket.io-client, and
// stop everything afterwards (also when a test fails).

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const net = require('net');
const http = require('http');
const { io } = require('socket.io-client');

const MAIN = path.join(__dirname, '..', 'src', 'main.js');
const DEADLINE = 8000;
const children = new Set();

const tempDirs = [];

process.on('exit', () => {
  for (const c of children) {
    try {
      c.kill('SIGKILL');
    } catch {
      // already gone
    }
  }
  for (const d of tempDirs) fs.rmSync(d, { recursive: true, force: true });
});

// A fresh folder under the system's temp folder, removed when the test process ends.
function tempDir(prefix = 'velonaut-server-test-') {
  const d = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  tempDirs.push(d);
  return d;
}

// Output lines of a child process, with a way to wait for a line that matches.
class Lines {
  constructor(stream) {
    this.lines = [];
    this.waiters = [];
    let rest = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      rest += chunk;
      const parts = rest.split('\n');
      rest = parts.pop();
      for (const line of parts) this.push(line);
    });
  }

  push(line) {
    this.lines.push(line);
    this.waiters = this.waiters.filter((w) => {
      if (!w.done(line)) return true;
      clearTimeout(w.timer);
      w.resolve(line);
      return false;
    });
  }

  waitFor(re, ms = DEADLINE) {
    const found = this.lines.find((l) => re.test(l));
    if (found) return Promise.resolve(found);
    return this.wait((line) => re.test(line), `an output line matching ${re}`, ms);
  }

  // Waits until n lines in all match.
  waitCount(re, n, ms = DEADLINE) {
    if (this.count(re) >= n) return Promise.resolve();
    return this.wait(() => this.count(re) >= n, `${n} output lines matching ${re}`, ms);
  }

  wait(done, what, ms) {
    return new Promise((resolve, reject) => {
      const w = { done, resolve, reject };
      w.timer = setTimeout(() => {
        this.waiters = this.waiters.filter((x) => x !== w);
        reject(new Error(`no ${what} within ${ms} ms; got:\n${this.lines.join('\n')}`));
      }, ms);
      this.waiters.push(w);
    });
  }

  // Ends every wait at once (the process is gone).
  cancel(reason) {
    for (const w of this.waiters) {
      clearTimeout(w.timer);
      w.reject(reason);
    }
    this.waiters = [];
  }

  count(re) {
    return this.lines.filter((l) => re.test(l)).length;
  }
}

function stopChild(child) {
  children.delete(child);
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const kill = setTimeout(() => child.kill('SIGKILL'), 3000);
    child.once('exit', () => {
      clearTimeout(kill);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

// Starts `node src/main.js --port 0 ...` and waits for its "listening on" line.
async function startServer({ args = [], env = {}, dataDir } = {}) {
  const data = dataDir || tempDir();
  const child = spawn(process.execPath, [MAIN, '--port', '0', '--data', data, ...args], {
    env: { ...process.env, VELONAUT_ADMIN_TOKEN: '', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  children.add(child);
  const out = new Lines(child.stdout);
  const err = new Lines(child.stderr);
  let line;
  try {
    line = await Promise.race([
      out.waitFor(/^listening on /),
      new Promise((_, reject) => child.once('exit', (code) => reject(new Error(`server exited with ${code}: ${err.lines.join('\n')}`)))),
    ]);
  } catch (e) {
    out.cancel(e);
    await stopChild(child);
    throw e;
  }
  const port = Number(/:(\d+)$/.exec(line)[1]);
  return {
    port,
    dataDir: data,
    out,
    err,
    child,
    stop: () => stopChild(child),
  };
}

// A socket.io-client connection that records every event it receives, in order.
class Client {
  constructor(port) {
    this.events = [];
    this.waiters = [];
    this.socket = io(`http://127.0.0.1:${port}`, {
      transports: ['websocket'],
      reconnection: false,
      forceNew: true,
      timeout: DEADLINE,
    });
    this.socket.onAny((event, data) => {
      const e = { event, data, taken: false };
      this.events.push(e);
      this.waiters = this.waiters.filter((w) => {
        if (e.taken || w.event !== event || !w.pred(data)) return true;
        e.taken = true;
        clearTimeout(w.timer);
        w.resolve(data);
        return false;
      });
    });
    this.closed = new Promise((resolve) => this.socket.on('disconnect', resolve));
  }

  // Waits for the connection and its "register"; resolves to the id the server gave.
  async ready() {
    const reg = await this.next('register');
    this.id = reg.id;
    return this.id;
  }

  // The first event of this name (matching pred) not handed out before; waits for it when needed.
  next(event, pred = () => true, ms = DEADLINE) {
    const e = this.events.find((x) => !x.taken && x.event === event && pred(x.data));
    if (e) {
      e.taken = true;
      return Promise.resolve(e.data);
    }
    return new Promise((resolve, reject) => {
      const w = { event, pred, resolve };
      w.timer = setTimeout(() => {
        this.waiters = this.waiters.filter((x) => x !== w);
        reject(new Error(`no "${event}" within ${ms} ms; got ${JSON.stringify(this.events.map((x) => x.event))}`));
      }, ms);
      this.waiters.push(w);
    });
  }

  // Every event of this name received so far and not handed out.
  pending(event) {
    return this.events.filter((x) => !x.taken && x.event === event).map((x) => x.data);
  }

  emit(event, ...args) {
    this.socket.emit(event, ...args);
  }

  // The server handles one connection's events in order, so once "pongg" is back every event sent
  // before the "pingg" has been handled and whatever it sent to this connection has arrived.
  async barrier() {
    this.emit('pingg');
    await this.next('pongg');
  }

  async join(room, extra = {}) {
    this.emit('joinroom', { room, ...extra });
    await this.next('connectToRoom', (d) => d.room === room);
  }

  close() {
    this.socket.close();
  }
}

async function client(port, room) {
  const c = new Client(port);
  await c.ready();
  if (room) await c.join(room);
  return c;
}

// A server for one test file and the clients it opens; both are stopped when the test ends.
// `restart()` stops the server and starts it again with the same data folder.
async function serverFixture(t, options = {}) {
  const f = { clients: [] };
  f.srv = await startServer(options);
  f.open = async (room) => {
    const c = await client(f.srv.port, room);
    f.clients.push(c);
    return c;
  };
  f.restart = async () => {
    await f.srv.stop();
    f.srv = await startServer({ ...options, dataDir: f.srv.dataDir });
  };
  t.after(async () => {
    for (const c of f.clients) c.close();
    await f.srv.stop();
  });
  return f;
}

function request(port, pathname, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: pathname, method, headers }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (text += c));
      res.on('end', () => {
        let json = null;
        try {
          json = JSON.parse(text);
        } catch {
          // not JSON; the caller looks at the text
        }
        resolve({ status: res.statusCode, headers: res.headers, text, json });
      });
    });
    req.setTimeout(DEADLINE, () => req.destroy(new Error(`no answer to ${pathname} within ${DEADLINE} ms`)));
    req.on('error', reject);
    if (body !== undefined) req.write(typeof body === 'string' ? body : JSON.stringify(body));
    req.end();
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// True when something accepts connections on the port.
function listening(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    s.once('connect', () => {
      s.destroy();
      resolve(true);
    });
    s.once('error', () => resolve(false));
  });
}

// A standard Base64 install id of 16 bytes, as the game makes it.
function installId(seed) {
  const raw = Buffer.alloc(16);
  raw.write(seed.padEnd(16, '.').slice(0, 16), 'latin1');
  return raw.toString('base64');
}

module.exports = { startServer, serverFixture, Client, client, request, freePort, listening, tempDir, installId, stopChild, Lines, children };
