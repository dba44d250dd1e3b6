'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const WebSocket = require('ws');
const { startServer, serverFixture, request, tempDir } = require('../testing/helpers');

const TOKEN = 'test-token-0123456789abcdef';
const post = (port, what, body, token) =>
  request(port, `/admin/${what}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body,
  });

test('admin requests are off without a token', async (t) => {
  const { srv, open } = await serverFixture(t);
  const c = await open('Competitive');
  for (const what of ['info', 'dc', 'meta', 'servertime']) {
    const res = await post(srv.port, what, { msg: 'x' }, TOKEN);
    assert.equal(res.status, 404, what);
  }
  await c.barrier();
  assert.equal(c.pending('info').length + c.pending('dc').length, 0);
});

test('a short token is refused at start', async () => {
  await assert.rejects(startServer({ env: { VELONAUT_ADMIN_TOKEN: 'short' } }), /at least 16 characters/);
});

test('admin requests with the token', async (t) => {
  const dir = tempDir();
  const tokenFile = path.join(dir, 'admin-token');
  fs.writeFileSync(tokenFile, TOKEN + '\n');
  const { srv, open } = await serverFixture(t, { args: ['--admin-token-file', tokenFile, '--servertime-interval', '100'] });

  await t.test('without or with a wrong token nothing is sent', async () => {
    const c = await open('Competitive');
    const cases = [
      [undefined, 401],
      ['wrong-token-0123456789abcdef', 403],
      [TOKEN.slice(0, -1), 403],
    ];
    for (const [token, status] of cases) {
      assert.equal((await post(srv.port, 'info', { msg: 'no' }, token)).status, status, String(token));
    }
    assert.equal((await request(srv.port, '/admin/info', { headers: { Authorization: `Bearer ${TOKEN}` } })).status, 405);
    assert.equal((await post(srv.port, 'nosuch', {}, TOKEN)).status, 404);
    assert.equal((await post(srv.port, 'info', 'not json', TOKEN)).status, 400);
    assert.equal((await post(srv.port, 'info', { msg: 'x', time: 'soon' }, TOKEN)).status, 400);
    await c.barrier();
    assert.equal(c.pending('info').length, 0);
  });

  await t.test('info, notification and chatinfo reach a room or everybody', async () => {
    const a = await open('Competitive');
    const b = await open('Showcase');
    assert.equal((await post(srv.port, 'info', { msg: 'maintenance', time: 4, hide: true, room: 'Competitive' }, TOKEN)).status, 200);
    assert.deepEqual(await a.next('info'), { msg: 'maintenance', time: 4, hide: true });
    await b.barrier();
    assert.equal(b.pending('info').length, 0);
    await post(srv.port, 'info', { msg: 'all', hide: false }, TOKEN);
    assert.deepEqual(await b.next('info'), { msg: 'all', time: 5, hide: false });
    await post(srv.port, 'notification', { noti: 'hello', room: 'Showcase' }, TOKEN);
    assert.deepEqual(await b.next('notification'), { noti: 'hello' });
    await post(srv.port, 'chatinfo', { info: 'tip', id: a.id }, TOKEN);
    assert.deepEqual(await a.next('chatinfo', (d) => d.info === 'tip'), { info: 'tip' });
  });

  await t.test('dc goes to the one connection named', async () => {
    const a = await open('Competitive');
    const b = await open('Competitive');
    await post(srv.port, 'dc', { id: a.id }, TOKEN);
    await a.next('dc');
    await b.barrier();
    assert.equal(b.pending('dc').length, 0);
  });

  await t.test('meta goes to the room and to everyone who joins it later', async () => {
    const a = await open('Parkour-Meta');
    await post(srv.port, 'meta', { room: 'Parkour-Meta', meta: 'event-7' }, TOKEN);
    assert.deepEqual(await a.next('meta'), { meta: 'event-7' });
    const b = await open();
    b.emit('joinroom', { room: 'Parkour-Meta' });
    await b.next('connectToRoom');
    assert.deepEqual(await b.next('meta'), { meta: 'event-7' });
    assert.equal((await post(srv.port, 'meta', { meta: 'x' }, TOKEN)).status, 400);
  });

  await t.test('emit sends any event with any payload, a large one too', async () => {
    const a = await open('Competitive');
    const res = {};
    for (let i = 0; i < 10000; i++) res[`p${i}`] = { id: `p${i}`, x: i, y: 0, z: 0 };
    assert.equal((await post(srv.port, 'emit', { event: 'playersPos', payload: { res }, id: a.id }, TOKEN)).status, 200);
    const got = await a.next('playersPos', (d) => 'p9999' in d.res);
    assert.equal(Object.keys(got.res).length, 10000);
    await post(srv.port, 'emit', { event: 'chatmessage', payload: { msg: '<color=red>x', nick: '<b><size=99>', numb: 'n' }, room: 'Competitive' }, TOKEN);
    assert.deepEqual(await a.next('chatmessage'), { msg: '<color=red>x', nick: '<b><size=99>', numb: 'n' });
    await post(srv.port, 'emit', { event: 'dc', id: a.id }, TOKEN);
    assert.equal(await a.next('dc'), undefined);
    assert.equal((await post(srv.port, 'emit', { payload: {} }, TOKEN)).status, 400);
  });

  await t.test('raw writes frames as they are to one connection', async () => {
    const ws = new WebSocket(`ws://127.0.0.1:${srv.port}/socket.io/?EIO=4&transport=websocket`);
    t.after(() => ws.terminate());
    const frames = [];
    ws.on('message', (data) => frames.push(data.toString()));
    // The first frame received that matches, waiting for it up to a deadline.
    const frame = (pred) =>
      new Promise((resolve, reject) => {
        const check = () => {
          const f = frames.find(pred);
          if (!f) return;
          clearTimeout(timer);
          ws.off('message', check);
          resolve(f);
        };
        const timer = setTimeout(() => {
          ws.off('message', check);
          reject(new Error(`no such frame; got ${frames.map((x) => x.slice(0, 40))}`));
        }, 5000);
        ws.on('message', check);
        check();
      });
    await new Promise((resolve) => ws.once('open', resolve));
    ws.send('40');
    const reg = await frame((f) => f.startsWith('42["register"'));
    const id = JSON.parse(reg.slice(2))[1].id;
    const big = 'y'.repeat(200 * 1024);
    assert.equal((await post(srv.port, 'raw', { id, frames: ['2["chat', '5', big] }, TOKEN)).status, 200);
    assert.equal((await post(srv.port, 'raw', { id, level: 'engine', frames: ['garbage'] }, TOKEN)).status, 200);
    await frame((f) => f === '42["chat');
    await frame((f) => f === '45');
    await frame((f) => f === '4' + big);
    await frame((f) => f === 'garbage');
    assert.equal((await post(srv.port, 'raw', { id: 'nobody', frames: ['x'] }, TOKEN)).status, 400);
    assert.equal((await post(srv.port, 'raw', { id, frames: [1] }, TOKEN)).status, 400);
  });

  await t.test('the server clock can be paused and resumed', async () => {
    const a = await open('Competitive');
    await a.next('servertime');
    assert.equal((await post(srv.port, 'servertime', { paused: true }, TOKEN)).status, 200);
    // Whatever was under way is flushed by the barrier; after it the clock stays silent for five of
    // its periods.
    await a.barrier();
    for (const e of a.events) e.taken = true;
    await assert.rejects(a.next('servertime', () => true, 500), /no "servertime" within 500 ms/);
    await post(srv.port, 'servertime', { paused: false }, TOKEN);
    await a.next('servertime', () => true, 2000);
  });
});
