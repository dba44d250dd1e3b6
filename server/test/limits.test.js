'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { ConnectionLimits } = require('../src/limits');

test('token buckets: a burst, then the rate, per event kind', () => {
  const limits = new ConnectionLimits({ chat: { rate: 5, burst: 3 }, move: { rate: 20, burst: 1 } });
  // [event, clock in ms, allowed]
  const steps = [
    ['chat', 0, true],
    ['chat', 0, true],
    ['chat', 0, true],
    ['chat', 0, false], // burst used up
    ['chat', 100, false], // half a token back
    ['chat', 200, true], // a whole one at 5 per second
    ['chat', 200, false],
    ['move', 200, true], // another kind has its own bucket
    ['move', 200, false],
    ['move', 250, true],
    ['chat', 10000, true], // a long pause refills up to the burst, not beyond
    ['chat', 10000, true],
    ['chat', 10000, true],
    ['chat', 10000, false],
    ['other', 0, true], // kinds without a rate are not limited
  ];
  for (const [kind, now, allowed] of steps) assert.equal(limits.allow(kind, now), allowed, `${kind} at ${now} ms`);
});
