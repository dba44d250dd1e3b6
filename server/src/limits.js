'use strict';
// Per-connection token buckets: each event kind may burst up to `burst` events and is refilled at
// `rate` events per second. An event that finds the bucket empty is dropped.

const RATES = {
  move: { rate: 20, burst: 20 },
  chatmessage: { rate: 5, burst: 5 },
  trap: { rate: 10, burst: 10 },
  levelcomplete: { rate: 1, burst: 3 },
  newscore: { rate: 1, burst: 3 },
  chatking: { rate: 1, burst: 3 },
  playerinfo: { rate: 2, burst: 5 },
  joinroom: { rate: 4, burst: 8 },
  savedata: { rate: 1, burst: 3 },
  pingg: { rate: 10, burst: 50 },
  totalplayer: { rate: 5, burst: 10 },
  onlinecheck: { rate: 1, burst: 3 },
  updateinfo: { rate: 1, burst: 3 },
};

class TokenBucket {
  constructor(rate, burst, now) {
    this.rate = rate;
    this.burst = burst;
    this.tokens = burst;
    this.stamp = now;
  }

  take(now) {
    this.tokens = Math.min(this.burst, this.tokens + ((now - this.stamp) / 1000) * this.rate);
    this.stamp = now;
    if (this.tokens < 1) return false;
    this.tokens -= 1;
    return true;
  }
}

class ConnectionLimits {
  constructor(rates = RATES) {
    this.rates = rates;
    this.buckets = new Map();
  }

  // True when an event of this kind may be handled now. Kinds without a rate are not limited
  // (the caller drops unknown events before asking).
  allow(kind, now = Date.now()) {
    const r = this.rates[kind];
    if (!r) return true;
    let b = this.buckets.get(kind);
    if (!b) {
      b = new TokenBucket(r.rate, r.burst, now);
      this.buckets.set(kind, b);
    }
    return b.take(now);
  }
}

module.exports = { RATES, TokenBucket, ConnectionLimits };
