'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const WebSocket = require('ws');
const { serverFixture } = require('../testing/helpers');

const ROOM = 'Casual-Checks-Easy';
const goodMove = { x: 1, y: 2, z: 3, lx: 1, ly: 2, lz: 3, ry: 0, rw: 1, pr: '-' };
const long = (n, ch = 'a') => ch.repeat(n);

// Each case: the event, what is sent (an array of arguments), the logged reason, and the event the
// room would have got had it been accepted.
const CASES = [
  ['move', [{ ...goodMove, x: 'a' }], /"x" is not a finite number/],
  ['move', [{ ...goodMove, y: null }], /"y" missing/],
  ['move', [{ ...goodMove, z: 1e12 }], /"z" out of range/],
  ['move', [{ ...goodMove, pr: long(65) }], /"pr" longer than 64 bytes/],
  ['move', [{ ...goodMove, pr: 7 }], /"pr" is not a string/],
  ['move', [[1, 2, 3]], /payload is not an object/],
  ['move', ['text'], /payload is not an object/],
  ['move', [], /payload is not an object/],
  ['move', [goodMove, goodMove], /more than one argument/],
  ['chatmessage', [{ msg: 5, nick: 'Ann' }], /"msg" is not a string/, 'chatmessage'],
  ['chatmessage', [{ msg: long(257), nick: 'Ann' }], /"msg" longer than 256 bytes/, 'chatmessage'],
  ['chatmessage', [{ msg: '', nick: 'Ann' }], /"msg" shorter than 1 bytes/, 'chatmessage'],
  // 22 characters, 66 bytes: the limit is in bytes.
  ['chatmessage', [{ msg: 'hi', nick: long(22, '€') }], /"nick" longer than 64 bytes/, 'chatmessage'],
  ['chatmessage', [{ msg: 'hi', nick: 'A\u0007nn' }], /"nick" has control characters/, 'chatmessage'],
  ['trap', [{ nick: 'Ann', trapIdx: 1.5 }], /"trapIdx" is not a whole number/, 'trap'],
  ['trap', [{ nick: 'Ann', trapIdx: '3' }], /"trapIdx" is not a finite number/, 'trap'],
  ['trap', [{ nick: 'Ann', trapIdx: -1 }], /"trapIdx" out of range/, 'trap'],
  ['playerinfo', [{ rank_str: 'Rookie' }], /"nick" missing/, 'playersinfo'],
  ['playerinfo', [{ nick: 'Ann', rank_id: 1.5 }], /"rank_id" is not a whole number/, 'playersinfo'],
  ['levelcomplete', [{ nick: 'Ann', score: 1, time: '12' }], /"time" is not a finite number/, 'levelcomplete'],
  ['newscore', [{ nick: 'Ann', score: 1, time: 0 }], /"time" is not positive/, 'scores'],
  ['joinroom', [{ room: long(65) }], /"room" longer than 64 bytes/, 'connectToRoom'],
  ['joinroom', [{ room: '' }], /"room" shorter than 1 bytes/, 'connectToRoom'],
  ['joinroom', [{ room: ' menu' }], /"room" has surrounding blanks/, 'connectToRoom'],
  ['joinroom', [{ room: 5 }], /"room" is not a string/, 'connectToRoom'],
  ['nosuchevent', [{}], /unknown event/],
];

test('what clients send is checked and dropped when it does not fit', async (t) => {
  const { srv, open } = await serverFixture(t);

  await t.test('bad payloads are dropped with their reason logged', async () => {
    // A connection per case, so that no case runs into the rate of another.
    for (const [event, args, reason, relay] of CASES) {
      const a = await open(ROOM);
      await a.next('playersinfo'); // the room's cards on joining
      a.emit(event, ...args);
      await a.barrier();
      const re = new RegExp(`dropped "${event}" from ${a.id}: ${reason.source}`);
      await srv.out.waitFor(re);
      if (relay) assert.equal(a.pending(relay).length, 0, `${event} ${JSON.stringify(args)} was answered`);
      // The connection is still in its room and working.
      a.emit('trap', { nick: 'Ann', trapIdx: 2 });
      assert.deepEqual(await a.next('trap'), { trapIdx: 2, nick: 'Ann' });
      a.close();
    }
  });

  await t.test('an acknowledgement callback is refused', async () => {
    const a = await open(ROOM);
    a.socket.emit('chatmessage', { msg: 'hi', nick: 'Ann' }, () => {});
    await a.barrier();
    assert.equal(a.pending('chatmessage').length, 0);
    await srv.out.waitFor(new RegExp(`dropped "chatmessage" from ${a.id}: acknowledgement asked`));
  });

  await t.test('a reason is logged once per connection', async () => {
    const a = await open(ROOM);
    for (let i = 0; i < 3; i++) a.emit('trap', { nick: 'Ann', trapIdx: 'x' });
    await a.barrier();
    const b = await open(ROOM);
    b.emit('trap', { nick: 'Bob', trapIdx: 'x' });
    await b.barrier();
    await srv.out.waitFor(new RegExp(`dropped "trap" from ${b.id}`));
    assert.equal(srv.out.count(new RegExp(`dropped "trap" from ${a.id}: "trapIdx" is not a finite number`)), 1);
  });

  await t.test('a chat flood gets its burst through and no more', async () => {
    const a = await open('Casual-Flood-Easy');
    for (let i = 0; i < 30; i++) a.emit('chatmessage', { msg: `line ${i}`, nick: 'Flood' });
    await a.barrier();
    const got = a.pending('chatmessage').map((m) => m.msg);
    assert.ok(got.length >= 5 && got.length <= 6, `relayed ${got.length} lines`);
    assert.deepEqual(got.slice(0, 5), ['line 0', 'line 1', 'line 2', 'line 3', 'line 4']);
    await srv.out.waitFor(new RegExp(`dropped "chatmessage" from ${a.id}: rate limit`));
  });

  await t.test('a move flood gets its burst through and no more', async () => {
    const a = await open('Casual-MoveFlood-Easy');
    const b = await open('Casual-MoveFlood-Easy');
    for (let x = 1; x <= 200; x++) a.emit('move', { ...goodMove, x });
    await a.barrier();
    await srv.out.waitFor(new RegExp(`dropped "move" from ${a.id}: rate limit`));
    // The burst of 20 arrives (perhaps a little more from the refill), never the end of the flood.
    await b.next('playersPos', (d) => a.id in d.res && d.res[a.id].x >= 20);
    const xs = b.events.filter((e) => e.event === 'playersPos' && a.id in e.data.res).map((e) => e.data.res[a.id].x);
    assert.ok(Math.max(...xs) <= 30, `positions up to ${Math.max(...xs)} came through`);
  });

  await t.test('an oversized frame closes only that connection', async () => {
    const a = await open(ROOM);
    const b = await open(ROOM);
    a.emit('chatmessage', { msg: long(100 * 1024), nick: 'Big' });
    await a.closed;
    b.emit('chatmessage', { msg: 'after', nick: 'Bob' });
    assert.equal((await b.next('chatmessage')).msg, 'after');
    assert.equal(b.pending('chatmessage').length, 0);
  });

  await t.test('garbage packets on a raw socket do not take the server down', async () => {
    const ws = new WebSocket(`ws://127.0.0.1:${srv.port}/socket.io/?EIO=4&transport=websocket`);
    await new Promise((resolve, reject) => {
      ws.once('open', resolve);
      ws.once('error', reject);
    });
    const closed = new Promise((resolve) => ws.once('close', resolve));
    for (const frame of ['40', '42["move"', '42{}', '42[]', '42[5]', '42["move",{"x":1e999}]', '4', '49', 'x', '451-["move",{"_placeholder":true,"num":0}]']) {
      ws.send(frame);
    }
    ws.send(Buffer.from([0, 1, 2, 3]));
    ws.close();
    await closed;
    const c = await open(ROOM);
    c.emit('pingg');
    await c.next('pongg');
  });
});
