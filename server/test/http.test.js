'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { serverFixture, request } = require('../testing/helpers');

// Keys the game reads from the two documents.
const CONFIG_KEYS = [
  'ids', 'wait', 'waitfirst', 'unityintersfactor', 'unityintersfactor_android', 'unityintersfactor_ios',
  'tutorial_enabled', 'reset_playerinfosent', 'failtime', 'boost', 'boosttime', 'boostfactor', 'extracase',
  'extracasecount', 'extracasetime', 'SocketStatsEnabled', 'SocketStatsUrl', 'tps_button_disabled',
  'url_stats_api', 'analytics_http_enabled', 'analog_bunny_mult', 'SocketStatsFreq', 'ScoreboardReklamBekle',
  'maxplayer', 'controlid', 'forcecontrol', 'JumpForceKolaylastirPuan', 'JumpForceKolaylastir',
];
const AD_KEYS = ['freq', 'alias', 'andinters', 'andreward', 'iosinters', 'iosreward', 'unityadsidand', 'unityadsidios'];
const UPDATE_KEYS = ['android_version', 'android_url', 'android_message', 'ios_version', 'ios_url', 'ios_message', 'chartboost_ratio'];

test('info service over HTTP', async (t) => {
  const { srv, open } = await serverFixture(t, { args: ['--name', 'Dev One', '--room-limit', '2'] });
  const get = (p, opts) => request(srv.port, p, opts);
  const ipport = `127.0.0.1:${srv.port}`;

  await t.test('the configuration and version documents carry every key the game reads', async () => {
    const config = await get('/zarn-config.json');
    assert.equal(config.status, 200);
    assert.match(config.headers['content-type'], /^application\/json/);
    assert.deepEqual(Object.keys(config.json), CONFIG_KEYS);
    assert.ok(config.json.ids.length > 0);
    for (const ad of config.json.ids) assert.deepEqual(Object.keys(ad), AD_KEYS);
    assert.ok(config.json.failtime > 1, 'the clock comes every second, so failtime must be more');
    const update = await get('/zarn-update.json');
    assert.deepEqual(Object.keys(update.json), UPDATE_KEYS);
    for (const k of UPDATE_KEYS) assert.equal(typeof update.json[k], 'string', k);
  });

  await t.test('server list, map lookup and totals follow the players', async () => {
    const empty = await get('/servers');
    assert.deepEqual(empty.json, {
      servers: [{ name: 'Dev One', url: `ws://${ipport}/socket.io/?EIO=4&transport=websocket`, online: 0 }],
    });
    assert.deepEqual((await get('/map/Casual-High%20line-Easy')).json, {
      mapinfos: [{ map: 'Casual-High line-Easy', ipport, server: 'Dev One', user: 0 }],
    });
    // Two players in one map (one of them in its numbered room), one in the menu.
    for (const room of ['Parkour-Highline', 'Parkour-Highline/1', 'menu']) await open(room);
    const servers = await get('/servers');
    assert.equal(servers.json.servers[0].online, 2);
    // The room is full at two: no server is offered for it, another map still gets one.
    assert.deepEqual((await get('/map/Parkour-Highline')).json, { mapinfos: [] });
    assert.equal((await get('/map/Surf-Wave')).json.mapinfos.length, 1);
    const total = (await get('/infototal')).json;
    assert.equal(total.roomlimit, 2);
    assert.equal(total.totaluser, 2);
    assert.deepEqual(total.mapstotal, [{ map: 'Parkour-Highline', online: 2 }]);
    assert.ok(!Number.isNaN(Date.parse(total.dt)));
  });

  await t.test('a room code is made once per server and room and leads back to them', async () => {
    const made = await get('/code/Dev%20One/Parkour-Highline%2F1');
    assert.equal(made.status, 200);
    assert.deepEqual(Object.keys(made.json), ['ip', 'res', 'room', 'server', 'error', 'doc']);
    assert.equal(made.json.error, '');
    assert.equal(made.json.room, 'Parkour-Highline/1');
    const code = made.json.doc._id;
    assert.ok(Number.isInteger(code));
    assert.equal(made.json.doc.ipport, ipport);
    assert.equal((await get('/code/Dev%20One/Parkour-Highline%2F1')).json.doc._id, code);
    assert.notEqual((await get('/code/Dev%20One/Surf-Wave')).json.doc._id, code);

    const room = (await get(`/room/${code}`)).json;
    assert.equal(room.error, '');
    assert.equal(room.code, code);
    assert.deepEqual(
      Object.keys(room.doc),
      ['_id', 'ip', 'status', 'room', 'server', 'ipport', 'chatipport', 'mapid', 'mapver', 'mapname', 'nick', 'featured', 'dt'],
    );
    assert.equal(room.doc.room, 'Parkour-Highline/1');
    assert.equal(room.doc.server, 'Dev One');
    assert.equal(room.doc.ipport, ipport);
    assert.equal(room.doc.featured, 0);
  });

  await t.test('unknown codes and servers answer with an error and no document', async () => {
    for (const [p, error] of [
      ['/room/1', 'room-not-found'],
      ['/room/abc', 'room-not-found'],
      ['/code/Nobody/Parkour-Highline', 'server-not-found'],
    ]) {
      const res = await get(p);
      assert.equal(res.status, 200, p);
      assert.equal(res.json.error, error, p);
      assert.equal(res.json.doc, undefined, p);
    }
  });

  await t.test('unknown paths, other methods and bad escapes are refused', async () => {
    const cases = [
      ['/', 'GET', 404],
      ['/nope', 'GET', 404],
      ['/servers/extra', 'GET', 404],
      ['/map/', 'GET', 404],
      ['/map/a/b', 'GET', 404],
      ['/code/only-one', 'GET', 404],
      ['/zarn-offers.json', 'GET', 404],
      ['/map/%E0%A4%A', 'GET', 400],
      ['/servers', 'POST', 405],
      ['/zarn-config.json', 'PUT', 405],
      ['/infototal', 'DELETE', 405],
      ['/admin/info', 'POST', 404],
    ];
    for (const [p, method, status] of cases) {
      const res = await get(p, { method });
      assert.equal(res.status, status, `${method} ${p}`);
      assert.equal(typeof res.json.error, 'string', `${method} ${p}`);
    }
  });
});
