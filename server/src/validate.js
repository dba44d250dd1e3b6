'use strict';
// Checks for what clients send. A failed check throws Drop with a short reason; the event handler
// catches it, logs the reason once per connection and ignores the event.

class Drop extends Error {}

function bytes(s) {
  return Buffer.byteLength(s, 'utf8');
}

function payloadObject(p) {
  if (p === null || typeof p !== 'object' || Array.isArray(p)) throw new Drop('payload is not an object');
  return p;
}

// Control characters have no business in nicks, room names or card texts.
const CONTROL = /[\u0000-\u001f\u007f]/;

// A string field of at most `max` UTF-8 bytes. With `optional`, an absent field (undefined or null)
// reads as `fallback`.
function text(p, key, max, { optional = false, fallback = '', min = 0, control = false } = {}) {
  const v = p[key];
  if (v === undefined || v === null) {
    if (optional) return fallback;
    throw new Drop(`"${key}" missing`);
  }
  if (typeof v !== 'string') throw new Drop(`"${key}" is not a string`);
  const n = bytes(v);
  if (n > max) throw new Drop(`"${key}" longer than ${max} bytes`);
  if (n < min) throw new Drop(`"${key}" shorter than ${min} bytes`);
  if (!control && CONTROL.test(v)) throw new Drop(`"${key}" has control characters`);
  return v;
}

// A finite number field inside [min, max]; with `integer`, a whole number.
function number(p, key, { optional = false, fallback = 0, min = -1e9, max = 1e9, integer = false } = {}) {
  const v = p[key];
  if (v === undefined || v === null) {
    if (optional) return fallback;
    throw new Drop(`"${key}" missing`);
  }
  if (typeof v !== 'number' || !Number.isFinite(v)) throw new Drop(`"${key}" is not a finite number`);
  if (integer && !Number.isInteger(v)) throw new Drop(`"${key}" is not a whole number`);
  if (v < min || v > max) throw new Drop(`"${key}" out of range`);
  return v;
}

function bool(p, key, { optional = false, fallback = false } = {}) {
  const v = p[key];
  if (v === undefined || v === null) {
    if (optional) return fallback;
    throw new Drop(`"${key}" missing`);
  }
  if (typeof v !== 'boolean') throw new Drop(`"${key}" is not a boolean`);
  return v;
}

// The install id is the standard Base64 text of 16 random bytes (22 characters and "=="). Only that
// exact, canonical form is accepted; the file name of its save data is built from the decoded bytes,
// never from the text, since Base64 may hold "/".
function installId(v) {
  if (typeof v !== 'string' || !/^[A-Za-z0-9+/]{22}==$/.test(v)) return null;
  const raw = Buffer.from(v, 'base64');
  if (raw.length !== 16 || raw.toString('base64') !== v) return null;
  return raw.toString('hex');
}

// Room names: 1 to 64 bytes, printable, no leading or trailing blanks.
function roomName(p, key) {
  const v = text(p, key, 64, { min: 1 });
  if (v.trim() !== v) throw new Drop(`"${key}" has surrounding blanks`);
  return v;
}

module.exports = { Drop, bytes, payloadObject, text, number, bool, installId, roomName };
