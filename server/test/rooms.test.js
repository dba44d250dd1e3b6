'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { serverFixture } = require('../testing/helpers');

const MAP = 'Parkour-Highline';
const GUID = 'AAAAAAAAAAAAAAAAAAAAAA==';
const move = (x, extra = {}) => ({ x, y: 2, z: 3, lx: x, ly: 2, lz: 3, ry: 0.5, rw: 0.8, pr: '-', ...extra });

test('rooms, positions and player cards', async (t) => {
  const { srv, open, clients } = await serverFixture(t, { args: ['--servertime-interval', '200'] });

  await t.test('every connection is registered with its id and gets the server clock', async () => {
    const a = await open();
    assert.equal(typeof a.id, 'string');
    assert.ok(a.id.length > 0);
    const { time } = await a.next('servertime');
    assert.equal(typeof time, 'number');
    assert.ok(Math.abs(time - Date.now() / 1000) < 60, `server time ${time} is far from now`);
  });

  await t.test('the three join shapes answer connectToRoom with the room', async () => {
    const cases = [
      { room: MAP, v: '0.1.0', c: 10, m: '', guid: GUID, guidsub: GUID.slice(0, 12) },
      { room: 'menu', v: '0.1.0', c: 3 },
      { room: `${MAP}/1` },
    ];
    for (const payload of cases) {
      const c = await open();
      c.emit('joinroom', payload);
      assert.deepEqual(await c.next('connectToRoom'), { room: payload.room });
    }
  });

  await t.test('moves reach the room as batched playersPos, unchanged ones are not repeated', async () => {
    const room = 'Casual-Moves-Easy';
    const a = await open(room);
    const b = await open(room);
    // Ten moves sent at once come out in fewer batches than moves, each with the latest position.
    for (let x = 1; x <= 10; x++) a.emit('move', move(x));
    const seen = [];
    await b.next('playersPos', (d) => {
      if (!(a.id in d.res)) return false;
      seen.push(d.res[a.id].x);
      return d.res[a.id].x === 10;
    });
    assert.ok(seen.length < 10, `positions came one by one: ${seen}`);
    a.emit('move', move(2));
    const first = await b.next('playersPos', (d) => a.id in d.res && d.res[a.id].x === 2);
    assert.deepEqual(first.res[a.id], { id: a.id, ...move(2) });
    // The same position again is no change; a new one is.
    a.emit('move', move(2));
    await a.barrier();
    a.emit('move', move(3, { pr: 'platform-1' }));
    const second = await b.next('playersPos', (d) => a.id in d.res);
    assert.equal(second.res[a.id].x, 3);
    assert.equal(second.res[a.id].pr, 'platform-1');
    // Players of another room hear nothing of it.
    const other = await open('Casual-Other-Easy');
    a.emit('move', move(4));
    await b.next('playersPos', (d) => a.id in d.res && d.res[a.id].x === 4);
    await other.barrier();
    assert.equal(other.pending('playersPos').length, 0);
  });

  await t.test('nobody gets their own position back, so a client never stops reading at its own id', async () => {
    const room = 'Casual-Own-Easy';
    const a = await open(room);
    const b = await open(room);
    const c = await open(room);
    for (let x = 1; x <= 5; x++) {
      a.emit('move', move(x));
      b.emit('move', move(10 + x));
    }
    const toA = await a.next('playersPos', (d) => b.id in d.res && d.res[b.id].x === 15);
    const toB = await b.next('playersPos', (d) => a.id in d.res && d.res[a.id].x === 5);
    await c.next('playersPos', (d) => a.id in d.res && b.id in d.res && d.res[a.id].x === 5 && d.res[b.id].x === 15);
    await a.barrier();
    await b.barrier();
    for (const d of [toA, ...a.pending('playersPos')]) assert.ok(!(a.id in d.res), 'a got its own entry');
    for (const d of [toB, ...b.pending('playersPos')]) assert.ok(!(b.id in d.res), 'b got its own entry');
  });

  await t.test('a missing local position falls back to the world one and "pr" to "-"', async () => {
    const room = 'Casual-Fallback-Easy';
    const a = await open(room);
    const b = await open(room);
    a.emit('move', { x: 5, y: 6, z: 7, ry: 0, rw: 1 });
    const got = await b.next('playersPos', (d) => a.id in d.res);
    assert.deepEqual(got.res[a.id], { id: a.id, x: 5, y: 6, z: 7, lx: 5, ly: 6, lz: 7, ry: 0, rw: 1, pr: '-' });
  });

  await t.test('cards go to the room after each playerinfo and each leave; a newcomer gets cards and positions', async () => {
    const room = 'Competitive';
    const a = await open(room);
    const b = await open(room);
    const card = {
      nick: 'Ann',
      rank_str: 'Rookie',
      cape_str: 'cape-2',
      playereffect_str: 'playereffect-1',
      rank_id: 3,
      score: 120,
      userid: 'u1',
      guid: GUID,
      guidsub: GUID.slice(0, 12),
    };
    a.emit('playerinfo', card);
    const info = await b.next('playersinfo', (d) => a.id in d.res);
    // Others see the display fields, not the install or player ids.
    const { userid: _u, guid: _g, guidsub: _s, ...shown } = card;
    assert.deepEqual(info.res[a.id], shown);
    a.emit('move', move(9));
    await b.next('playersPos', (d) => a.id in d.res);

    const c = await open();
    c.emit('joinroom', { room });
    await c.next('connectToRoom');
    const snapshot = await c.next('playersinfo');
    assert.deepEqual(Object.keys(snapshot.res), [a.id]);
    const pos = await c.next('playersPos');
    assert.equal(pos.res[a.id].x, 9);
    const online = await c.next('chatinfo');
    assert.equal(online.info, '3 online');

    // a moves to another level room: the old room hears leaveroom and new cards without a; the new
    // room gets a's card at once, but no position from the old map.
    const watcher = await open('Showcase');
    a.emit('joinroom', { room: 'Showcase' });
    await a.next('connectToRoom', (d) => d.room === 'Showcase');
    assert.equal((await watcher.next('playersinfo', (d) => a.id in d.res)).res[a.id].nick, 'Ann');
    const late = await open('Showcase');
    await late.barrier();
    assert.equal(late.pending('playersPos').length, 0, 'a position from the old map came along');
    assert.deepEqual(await b.next('leaveroom'), { id: a.id });
    const after = await b.next('playersinfo', (d) => !(a.id in d.res));
    assert.deepEqual(after.res, {});
    // Its moves now go to the new room only.
    a.emit('move', move(10));
    await watcher.next('playersPos', (d) => a.id in d.res && d.res[a.id].x === 10);
    await b.barrier();
    assert.equal(b.pending('playersPos').filter((d) => a.id in d.res).length, 0);

    // A connection that goes away is a leave too.
    c.close();
    assert.deepEqual(await b.next('leaveroom'), { id: c.id });
    assert.deepEqual(await b.next('disconnected'), { id: c.id });
  });

  await t.test('a join of the room a connection is already in announces nothing again', async () => {
    const room = 'Parkour-Twice';
    const b = await open(room);
    // The game joins on each "open" of its connection, and one connection opens twice: two joins
    // back to back, then its card.
    const a = await open();
    const join = { room, v: '0.1.0', c: 0, m: '', guid: GUID, guidsub: GUID.slice(0, 12) };
    a.emit('joinroom', join);
    a.emit('joinroom', join);
    a.emit('playerinfo', { nick: 'Ann', rank_str: 'Rookie', rank_id: 1, score: 0 });
    await a.barrier();
    assert.deepEqual(a.pending('connectToRoom'), [{ room }]);
    assert.deepEqual(a.pending('chatinfo'), [{ info: '2 online' }], 'the room count shown twice');
    await b.next('playersinfo', (d) => a.id in d.res);

    // Joined and carded, a further join of the same room sends the room nothing: no second card,
    // no leave.
    a.emit('joinroom', join);
    await a.barrier();
    await b.barrier();
    assert.deepEqual(b.pending('playersinfo').filter((d) => a.id in d.res), [], 'the card went to the room again');
    assert.deepEqual(b.pending('leaveroom'), []);
    assert.equal(a.pending('chatinfo').length, 1);
    assert.equal(a.pending('connectToRoom').length, 1);
    await srv.out.waitFor(new RegExp(`${a.id} is already in "${room}"`));

    // It is still in the room.
    a.emit('chatmessage', { msg: 'still here', nick: 'Ann' });
    await b.next('chatmessage', (d) => d.msg === 'still here');
  });

  await t.test('pingg, totalplayer, onlinecheck and updateinfo', async () => {
    const a = await open('Surf-Count');
    a.emit('pingg');
    await a.next('pongg');
    a.emit('totalplayer');
    const { res } = await a.next('totalplayer');
    // Every connection in a level room so far counts; menu connections and idle ones do not.
    const inLevel = clients.filter((c) => c.socket.connected).length - 2; // the idle first one and the menu one
    assert.equal(res, inLevel);
    a.emit('onlinecheck', { userid: '', url: 'ws://x', map: 'Surf-Count', nick: 'Checker', socialID: 's:' });
    a.emit('updateinfo', { v: '0.1.0', c: 7 });
    await a.barrier();
    await srv.out.waitFor(/onlinecheck .* nick="Checker" map="Surf-Count"/);
    await srv.out.waitFor(/updateinfo .* v="0\.1\.0" c=7/);
  });
});
