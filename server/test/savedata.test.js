'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { serverFixture, installId, tempDir } = require('../testing/helpers');

const save = (guid, toplam_sure, extra = {}) => ({
  deviceid: 'fail: 12345',
  nick: 'Ann',
  coin: 250,
  inventory: '1,1001,2003',
  kayittarihi: '202612251200000000',
  ServerNick: 'Ann',
  toplam_puan: 900,
  toplam_oyun: 12,
  toplam_sure,
  os: 'Linux',
  installerName: '',
  sid: '',
  guid,
  version: '0.1.0',
  ...extra,
});

function filesUnder(base, dir = base) {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) out.push(...filesUnder(base, p));
    else out.push(path.relative(base, p));
  }
  return out.sort();
}

test('save-data backups', async (t) => {
  const root = tempDir();
  const dataDir = path.join(root, 'data');
  const f = await serverFixture(t, { dataDir });
  const { open } = f;
  const guid = installId('install-one');

  await t.test('the menu gets the held copy back; more play time wins', async () => {
    const menu = await open('menu');
    menu.emit('savedata', save(guid, 3600));
    const first = (await menu.next('savedata')).result;
    assert.equal(first.toplam_sure, 3600);
    assert.equal(first.coin, 250);
    assert.equal(first.guid, undefined, 'the install id is the key, not part of the copy');
    assert.match(first.userid, /^[0-9a-f]{24}$/);
    assert.equal(typeof first._id, 'string');
    assert.equal(typeof first.dt, 'string');

    // A fresh install of the same id with no play time is answered with the stored copy.
    menu.emit('savedata', save(guid, 0, { coin: 0, inventory: '' }));
    const second = (await menu.next('savedata')).result;
    assert.equal(second.toplam_sure, 3600);
    assert.equal(second.coin, 250);
    assert.equal(second.userid, first.userid);

    // More play time replaces it and keeps the player id.
    menu.emit('savedata', save(guid, 4000, { coin: 300 }));
    const third = (await menu.next('savedata')).result;
    assert.equal(third.toplam_sure, 4000);
    assert.equal(third.coin, 300);
    assert.equal(third.userid, first.userid);
  });

  await t.test('a level connection backs up without an answer, by the id of its join', async () => {
    const level = await open();
    level.emit('joinroom', { room: 'Casual-Save-Easy', v: '0.1.0', c: 1, m: '', guid: installId('install-two'), guidsub: '' });
    await level.next('connectToRoom');
    const { guid: _omit, ...withoutGuid } = save('', 77);
    level.emit('savedata', withoutGuid);
    await level.barrier();
    assert.equal(level.pending('savedata').length, 0);
    const menu = await open('menu');
    menu.emit('savedata', save(installId('install-two'), 1));
    assert.equal((await menu.next('savedata')).result.toplam_sure, 77);
  });

  await t.test('install ids that are not one, and documents of the wrong types, are refused', async () => {
    const before = filesUnder(root);
    const menu = await open('menu');
    const bad = [
      [save('../x', 10), /"guid" is not an install id/],
      [save('../../../../tmp/aaaaaaaaaaaaaa', 10), /"guid" is not an install id/],
      [save('AAAAAAAAAAAAAAAAAAAAA/==', 10), /"guid" is not an install id/], // not the canonical form
      [save('', 10), /"guid" is not an install id/],
      [save(12, 10), /"guid" is not an install id/],
      [save(guid, '10'), /savedata "toplam_sure" is not a number/],
      [save(guid, 10, { nick: { a: 1 } }), /savedata "nick" is not a string/],
      [save(guid, 10, { inventory: 'x'.repeat(9000) }), /savedata "inventory" too long/],
    ];
    for (const [doc, reason] of bad) {
      const c = await open('menu');
      c.emit('savedata', doc);
      await c.barrier();
      assert.equal(c.pending('savedata').length, 0, JSON.stringify(doc).slice(0, 80));
      await f.srv.out.waitFor(new RegExp(`dropped "savedata" from ${c.id}: ${reason.source}`));
    }
    // A join with a bad install id still joins, but gives the connection no save key.
    const level = await open();
    level.emit('joinroom', { room: 'Casual-Save-Easy', guid: '../../etc/passwd' });
    await level.next('connectToRoom');
    await f.srv.out.waitFor(new RegExp(`dropped "joinroom" from ${level.id}: "guid" is not an install id; joined without one`));
    const { guid: _none, ...noGuid } = save('', 10);
    level.emit('savedata', noGuid);
    await level.barrier();
    await f.srv.out.waitFor(new RegExp(`dropped "savedata" from ${level.id}: no install id`));
    // A menu connection without any install id is refused as well.
    const { guid: _omit, ...withoutGuid } = save('', 10);
    menu.emit('savedata', withoutGuid);
    await menu.barrier();
    await f.srv.out.waitFor(new RegExp(`dropped "savedata" from ${menu.id}: no install id`));
    assert.deepEqual(filesUnder(root), before);
  });

  await t.test('copies survive a restart of the server; no temp files are left', async () => {
    await f.restart();
    const menu = await open('menu');
    menu.emit('savedata', save(guid, 5));
    const held = (await menu.next('savedata')).result;
    assert.equal(held.toplam_sure, 4000);
    assert.equal(held.coin, 300);
    const files = filesUnder(dataDir);
    assert.equal(files.length, 2);
    for (const f of files) assert.match(f, /^savedata\/[0-9a-f]{32}\.json$/);
  });
});
