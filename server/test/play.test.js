'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { serverFixture } = require('../testing/helpers');

const finish = (nick, time, extra = {}) => ({
  nick: `${nick} [${time}]`,
  score: 100,
  time,
  str_time: 'ignored',
  str_nick: nick,
  flag: 'Turkey',
  guid: 'AAAAAAAAAAAAAAAAAAAAAA==',
  rank: 'Rookie',
  sid: '',
  m: '',
  installerName: '',
  speed_array: [1.5, 2.5],
  look_array: [0.1],
  ...extra,
});

test('finishes, scores, king, chat and traps', async (t) => {
  const { srv, open } = await serverFixture(t);

  await t.test('levelcomplete goes to the whole room, the finisher included', async () => {
    const a = await open('Casual-Finish-Easy');
    const b = await open('Casual-Finish-Easy');
    a.emit('levelcomplete', { nick: 'Ann [00:42.000]', score: 50, time: 42 });
    const expected = { res: { nick: 'Ann [00:42.000]', time: 42, score: 50 } };
    assert.deepEqual(await a.next('levelcomplete'), expected);
    assert.deepEqual(await b.next('levelcomplete'), expected);
  });

  await t.test('newscore keeps the best time per nick and answers the finisher with scores and ranking', async () => {
    const room = 'Speedrun-Scores';
    const ann = await open(room);
    const bob = await open(room);
    const steps = [
      // who, time, expected rows (nick, time text), expected ranking of the finisher
      [ann, 'Ann', 50.5, [['Ann', '00:50.500']], { besttime: '00:50.500', rank: 1, count: 1 }],
      [bob, 'Bob', 40.25, [['Bob', '00:40.250'], ['Ann', '00:50.500']], { besttime: '00:40.250', rank: 1, count: 2 }],
      // A slower run does not replace Ann's best.
      [ann, 'Ann', 60, [['Bob', '00:40.250'], ['Ann', '00:50.500']], { besttime: '00:50.500', rank: 2, count: 2 }],
      // A faster one does, and an hour-long run shows hours.
      [ann, 'Ann', 30, [['Ann', '00:30.000'], ['Bob', '00:40.250']], { besttime: '00:30.000', rank: 1, count: 2 }],
      [bob, 'Cid', 3725.5, [['Ann', '00:30.000'], ['Bob', '00:40.250'], ['Cid', '01:02:05.500']], { besttime: '01:02:05.500', rank: 3, count: 3 }],
    ];
    for (const [who, nick, time, rows, ranking] of steps) {
      who.emit('newscore', finish(nick, time));
      const { scores } = await who.next('scores');
      assert.deepEqual(
        scores.map((r) => [r.nick, r.time]),
        rows,
        `after ${nick} ${time}`,
      );
      for (const [i, r] of scores.entries()) {
        assert.deepEqual(Object.keys(r), ['flag', 'nick', 'time', 'rank', 'listing']);
        assert.equal(r.flag, 'Turkey');
        assert.equal(r.rank, 'Rookie');
        assert.equal(r.listing, String(i + 1));
      }
      assert.deepEqual(await who.next('ranking'), { room, ...ranking });
    }
    // Scores go to the finisher only.
    await ann.barrier();
    assert.equal(ann.pending('scores').length, 0);
  });

  await t.test('chatking crowns the room best, not the claimant; without a best time nothing happens', async () => {
    const room = 'Parkour-King';
    const a = await open(room);
    const b = await open(room);
    a.emit('chatking', { newking: 'Ann' });
    await a.barrier();
    assert.equal(a.pending('chatking').length, 0);
    await srv.out.waitFor(/dropped "chatking" .*no best time/);

    b.emit('newscore', finish('Bob', 20));
    await b.next('ranking');
    a.emit('newscore', finish('Ann', 25));
    await a.next('ranking');
    a.emit('chatking', { newking: 'Ann' });
    assert.deepEqual(await a.next('chatking'), { newking: 'Bob' });
    assert.deepEqual(await b.next('chatking'), { newking: 'Bob' });
  });

  await t.test('the king claim after a finish is handled after that finish is stored', async () => {
    const a = await open('Parkour-Order');
    // Sent back to back as the game does: the claim must see this score.
    a.emit('levelcomplete', { nick: 'Solo', score: 1, time: 12 });
    a.emit('newscore', finish('Solo', 12));
    a.emit('chatking', { newking: 'Solo' });
    assert.deepEqual(await a.next('chatking'), { newking: 'Solo' });
  });

  await t.test('chat lines are relayed to the room with a running number', async () => {
    const room = 'Casual-Chat-Hard';
    const a = await open(room);
    const b = await open(room);
    a.emit('chatmessage', { msg: 'hi', nick: 'Ann' });
    const got = [await a.next('chatmessage')];
    b.emit('chatmessage', { msg: 'hello <color=red>', nick: 'Bob' });
    got.push(await a.next('chatmessage'));
    assert.deepEqual(got, [
      { msg: 'hi', nick: 'Ann', numb: '1' },
      { msg: 'hello <color=red>', nick: 'Bob', numb: '2' },
    ]);
    assert.deepEqual(await b.next('chatmessage'), got[0]);
    // Another room counts on its own.
    const c = await open('Casual-Chat-Easy');
    c.emit('chatmessage', { msg: 'x', nick: 'Cid' });
    assert.equal((await c.next('chatmessage')).numb, '1');
  });

  await t.test('a trap goes to the whole room including the one who set it off', async () => {
    const room = 'Parkour-Traps';
    const a = await open(room);
    const b = await open(room);
    a.emit('trap', { nick: 'Ann', trapIdx: 4 });
    assert.deepEqual(await a.next('trap'), { trapIdx: 4, nick: 'Ann' });
    assert.deepEqual(await b.next('trap'), { trapIdx: 4, nick: 'Ann' });
  });

  await t.test('room events need a level room first', async () => {
    const lone = await open();
    const menu = await open('menu');
    for (const c of [lone, menu]) {
      c.emit('chatmessage', { msg: 'hi', nick: 'Nobody' });
      c.emit('trap', { nick: 'Nobody', trapIdx: 1 });
      await c.barrier();
      assert.equal(c.pending('chatmessage').length + c.pending('trap').length, 0);
    }
    await srv.out.waitFor(/dropped "trap" .*not in a level room/);
  });
});
