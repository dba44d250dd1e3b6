'use strict';
// Save-data backups, one JSON file per install under DIR/savedata/. File names are the hex text of
// the install id's bytes, so nothing a client sends becomes part of a path. Writes go to a temp file
// in the same folder, are flushed and then renamed over the old copy, so a crash leaves either the old
// or the new document, never half of one. Writes for one install are queued one after another.

const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

// The fields of the save document that are kept, with their JSON types. Anything else is not stored.
const FIELDS = {
  deviceid: 'string',
  nick: 'string',
  coin: 'number',
  inventory: 'string',
  kayittarihi: 'string',
  ServerNick: 'string',
  toplam_puan: 'number',
  toplam_oyun: 'number',
  toplam_sure: 'number',
  os: 'string',
  installerName: 'string',
  sid: 'string',
  version: 'string',
};
const MAX_STRING = 8192;

class Drop extends Error {}

// The stored form of a received document: known fields only, each of its type; a field of another
// type, an oversized text or a number that is not finite rejects the whole document.
function cleanDocument(doc) {
  const out = {};
  for (const [key, type] of Object.entries(FIELDS)) {
    const v = doc[key];
    if (v === undefined || v === null) continue;
    if (typeof v !== type) throw new Drop(`savedata "${key}" is not a ${type}`);
    if (type === 'number' && !Number.isFinite(v)) throw new Drop(`savedata "${key}" is not finite`);
    if (type === 'string' && Buffer.byteLength(v, 'utf8') > MAX_STRING) throw new Drop(`savedata "${key}" too long`);
    out[key] = v;
  }
  return out;
}

class SaveStore {
  constructor(dataDir) {
    this.dir = path.join(dataDir, 'savedata');
    fs.mkdirSync(this.dir, { recursive: true });
    this.queues = new Map();
  }

  file(key) {
    if (!/^[0-9a-f]{32}$/.test(key)) throw new Error('bad save key');
    return path.join(this.dir, key + '.json');
  }

  async read(key) {
    try {
      return JSON.parse(await fs.promises.readFile(this.file(key), 'utf8'));
    } catch (e) {
      if (e.code === 'ENOENT') return null;
      throw e;
    }
  }

  async write(key, doc) {
    const target = this.file(key);
    const tmp = path.join(this.dir, `.${key}.${process.pid}.${crypto.randomBytes(4).toString('hex')}.tmp`);
    const fh = await fs.promises.open(tmp, 'w', 0o600);
    try {
      await fh.writeFile(JSON.stringify(doc));
      await fh.sync();
    } finally {
      await fh.close();
    }
    try {
      await fs.promises.rename(tmp, target);
    } catch (e) {
      await fs.promises.rm(tmp, { force: true });
      throw e;
    }
  }

  // Runs fn for one install after every earlier call for it has finished.
  serial(key, fn) {
    const prev = this.queues.get(key) || Promise.resolve();
    const next = prev.then(fn, fn);
    const tail = next.catch(() => {});
    this.queues.set(key, tail);
    tail.then(() => {
      if (this.queues.get(key) === tail) this.queues.delete(key);
    });
    return next;
  }

  // Merges a received document into the store and returns the copy the server now holds. The copy
  // with more play time ("toplam_sure") wins: a device that comes back with less time than the stored
  // copy is answered with the stored copy (and restores it); otherwise the received copy replaces it.
  // The server's id for the player ("userid") is made once and kept.
  merge(key, received) {
    return this.serial(key, async () => {
      const stored = await this.read(key);
      const storedTime = stored && typeof stored.toplam_sure === 'number' ? stored.toplam_sure : -Infinity;
      const receivedTime = typeof received.toplam_sure === 'number' ? received.toplam_sure : -Infinity;
      if (stored && storedTime > receivedTime) return stored;
      const doc = {
        ...received,
        userid: stored && stored.userid ? stored.userid : crypto.randomBytes(12).toString('hex'),
        _id: key,
        dt: new Date().toISOString(),
      };
      await this.write(key, doc);
      return doc;
    });
  }
}

module.exports = { SaveStore, cleanDocument, Drop, FIELDS };
