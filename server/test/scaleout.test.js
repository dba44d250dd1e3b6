'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('child_process');
const { startServer, client, request, freePort, listening, tempDir, Lines, stopChild, children } = require('../testing/helpers');

const hasRedis = spawnSync('redis-server', ['--version']).status === 0;

// A Redis of its own on a free loopback port, without persistence, in a temp folder.
async function startRedis(port) {
  port = port || (await freePort());
  const dir = tempDir('velonaut-redis-');
  const child = spawn('redis-server', ['--port', String(port), '--bind', '127.0.0.1', '--save', '', '--appendonly', 'no', '--dir', dir], {
    cwd: dir,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  children.add(child);
  const out = new Lines(child.stdout);
  try {
    await out.waitFor(/Ready to accept connections/);
  } catch (e) {
    out.cancel(e);
    await stopChild(child);
    throw e;
  }
  return { port, url: `redis://127.0.0.1:${port}`, stop: () => stopChild(child) };
}

test('two processes share rooms through Redis', { skip: !hasRedis && 'redis-server is not installed (scripts/setup installs it)' }, async (t) => {
  const stops = [];
  const clients = [];
  t.after(async () => {
    for (const c of clients) c.close();
    for (const stop of stops.reverse()) await stop();
  });
  const redis = await startRedis();
  stops.push(redis.stop);
  const args = (name) => ['--redis', redis.url, '--name', name, '--registry-interval', '200', '--servertime-interval', '200'];
  const one = await startServer({ args: args('One') });
  stops.push(one.stop);
  const two = await startServer({ args: args('Two'), dataDir: one.dataDir });
  stops.push(two.stop);

  const room = 'Parkour-Highline';
  const a = await client(one.port, room);
  const b = await client(two.port, room);
  clients.push(a, b);

  await t.test('moves, cards, chat, traps and finishes cross processes', async () => {
    a.emit('move', { x: 11, y: 1, z: 2, lx: 11, ly: 1, lz: 2, ry: 0, rw: 1, pr: '-' });
    assert.equal((await b.next('playersPos', (d) => a.id in d.res)).res[a.id].x, 11);
    b.emit('move', { x: 22, y: 1, z: 2, lx: 22, ly: 1, lz: 2, ry: 0, rw: 1, pr: '-' });
    assert.equal((await a.next('playersPos', (d) => b.id in d.res)).res[b.id].x, 22);

    a.emit('playerinfo', { nick: 'Ann', rank_str: 'Rookie', cape_str: 'cape-1', playereffect_str: 'playereffect-0', rank_id: 1, score: 5 });
    assert.equal((await b.next('playersinfo', (d) => a.id in d.res)).res[a.id].nick, 'Ann');
    b.emit('playerinfo', { nick: 'Bob', rank_id: 2, score: 6 });
    // The cards of both processes come together in one answer.
    const both = await a.next('playersinfo', (d) => a.id in d.res && b.id in d.res);
    assert.equal(both.res[b.id].nick, 'Bob');

    a.emit('chatmessage', { msg: 'from one', nick: 'Ann' });
    assert.deepEqual(await b.next('chatmessage'), { msg: 'from one', nick: 'Ann', numb: '1' });
    b.emit('chatmessage', { msg: 'from two', nick: 'Bob' });
    // One running number for the room, whichever process takes the line.
    assert.deepEqual(await a.next('chatmessage', (d) => d.msg === 'from two'), { msg: 'from two', nick: 'Bob', numb: '2' });

    b.emit('trap', { nick: 'Bob', trapIdx: 3 });
    assert.deepEqual(await a.next('trap'), { trapIdx: 3, nick: 'Bob' });

    a.emit('newscore', { nick: 'Ann', str_nick: 'Ann', score: 1, time: 30, flag: '', rank: '' });
    await a.next('ranking');
    b.emit('newscore', { nick: 'Bob', str_nick: 'Bob', score: 1, time: 40, flag: '', rank: '' });
    assert.deepEqual(await b.next('ranking'), { room, besttime: '00:40.000', rank: 2, count: 2 });
    b.emit('chatking', { newking: 'Bob' });
    assert.deepEqual(await a.next('chatking'), { newking: 'Ann' });
  });

  await t.test('each process ticks its own clock once per period, not once per process', async () => {
    // With fan-out through Redis a connection would get two clocks a period; count over a while.
    const first = await a.next('servertime');
    const later = [];
    while (later.length < 3) later.push(await a.next('servertime', () => true, 3000));
    // Three periods of 0.2 s; doubled clocks would come in half of that.
    const span = later[2].time - first.time;
    assert.ok(span >= 0.5, `three clocks ${span.toFixed(2)} s after the first: they came twice a period`);
  });

  await t.test('a leave on one process reaches the other', async () => {
    a.emit('joinroom', { room: 'Showcase' });
    assert.deepEqual(await b.next('leaveroom'), { id: a.id });
    assert.deepEqual((await b.next('playersinfo', (d) => b.id in d.res && !(a.id in d.res))).res, { [b.id]: { nick: 'Bob', rank_str: '', cape_str: 'cape-0', playereffect_str: 'playereffect-0', rank_id: 2, score: 6 } });
  });

  await t.test('the server list names both processes, and room codes work on either', async () => {
    const list = (await request(one.port, '/servers')).json.servers;
    assert.deepEqual(list.map((s) => s.name), ['One', 'Two']);
    assert.equal(list[1].url, `ws://127.0.0.1:${two.port}/socket.io/?EIO=4&transport=websocket`);
    const made = (await request(one.port, `/code/Two/${encodeURIComponent(room)}`)).json;
    const found = (await request(two.port, `/room/${made.doc._id}`)).json;
    assert.equal(found.doc.ipport, `127.0.0.1:${two.port}`);
    assert.equal(found.doc.room, room);
  });

  await t.test('a stopped process leaves the list and stops listening', async () => {
    await two.stop();
    assert.equal(await listening(two.port), false);
    const list = (await request(one.port, '/servers')).json.servers;
    assert.deepEqual(list.map((s) => s.name), ['One']);
  });
  await t.test('a Redis that goes away and comes back leaves the process running', async () => {
    const c = await client(one.port, 'Surf-Outage');
    clients.push(c);
    const connectedBefore = one.out.count(/^redis: connected/);
    await redis.stop();
    await one.out.waitFor(/^redis: Socket closed unexpectedly/);
    c.emit('chatmessage', { msg: 'lost', nick: 'Ann' });
    await c.barrier();
    await one.out.waitFor(new RegExp(`error in "chatmessage" from ${c.id}: Error: `));
    assert.equal(c.pending('chatmessage').length, 0);
    assert.equal((await request(one.port, '/servers')).status, 500);

    const again = await startRedis(redis.port);
    stops.push(again.stop);
    // Both the command and the subscriber connection are back.
    await one.out.waitCount(/^redis: connected/, connectedBefore + 2);
    c.emit('chatmessage', { msg: 'back', nick: 'Ann' });
    assert.deepEqual(await c.next('chatmessage'), { msg: 'back', nick: 'Ann', numb: '1' });
  });

});
