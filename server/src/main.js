#!/usr/bin/env node
'use strict';
// Command line of the development game server. Prints "listening on HOST:PORT" once it serves.

const fs = require('fs');
const path = require('path');
const { startServer, DEFAULTS } = require('./server');
const { throttled } = require('./server-log');

const USAGE = `usage: node src/main.js [options]
  --host HOST               address to listen on (default ${DEFAULTS.host})
  --port PORT               port to listen on, 0 picks a free one (default ${DEFAULTS.port})
  --data DIR                folder of the save-data files (default server/var)
  --config DIR              folder of zarn-config.json and zarn-update.json (default server/config)
  --redis URL               share rooms with other processes through this Redis (redis://host:port)
  --name NAME               display name in the server list (default dev-PORT)
  --public-host HOST        host put into the server list and room codes (default: --host)
  --room-limit N            players a map's room takes before the map lookup skips a server (default ${DEFAULTS.roomLimit})
  --ping-interval MS        Engine.IO ping interval (default ${DEFAULTS.pingInterval})
  --ping-timeout MS         Engine.IO ping timeout (default ${DEFAULTS.pingTimeout})
  --servertime-interval MS  period of "servertime" (default ${DEFAULTS.serverTimeInterval})
  --move-interval MS        period of the "playersPos" batches (default ${DEFAULTS.moveInterval})
  --registry-interval MS    period of the server-list refresh in Redis (default ${DEFAULTS.registryInterval})
  --admin-token-file FILE   file whose first line is the admin token (or set VELONAUT_ADMIN_TOKEN)
  --help                    this text`;

const NUMBER_OPTIONS = {
  '--port': ['port', 0, 65535],
  '--room-limit': ['roomLimit', 1, 10000],
  '--ping-interval': ['pingInterval', 50, 3600000],
  '--ping-timeout': ['pingTimeout', 50, 3600000],
  '--servertime-interval': ['serverTimeInterval', 10, 3600000],
  '--move-interval': ['moveInterval', 10, 60000],
  '--registry-interval': ['registryInterval', 100, 60000],
};
const TEXT_OPTIONS = {
  '--host': 'host',
  '--data': 'dataDir',
  '--config': 'configDir',
  '--redis': 'redis',
  '--name': 'name',
  '--public-host': 'publicHost',
  '--admin-token-file': 'adminTokenFile',
};

function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i++) {
    let arg = argv[i];
    let value;
    const eq = arg.indexOf('=');
    if (arg.startsWith('--') && eq > 0) {
      value = arg.slice(eq + 1);
      arg = arg.slice(0, eq);
    }
    if (arg === '--help' || arg === '-h') return { help: true };
    const num = NUMBER_OPTIONS[arg];
    const txt = TEXT_OPTIONS[arg];
    if (!num && !txt) throw new Error(`unknown option ${arg}`);
    if (value === undefined) {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      value = argv[++i];
    }
    if (num) {
      const [key, min, max] = num;
      const n = Number(value);
      if (!Number.isInteger(n) || n < min || n > max) throw new Error(`${arg} wants a whole number from ${min} to ${max}`);
      out[key] = n;
    } else {
      out[txt] = value;
    }
  }
  return out;
}

// The admin token comes from the environment or a file; there is no built-in one. A short token is
// refused rather than used.
function adminToken(opts) {
  let token = process.env.VELONAUT_ADMIN_TOKEN || '';
  if (opts.adminTokenFile) token = fs.readFileSync(opts.adminTokenFile, 'utf8').split(/\r?\n/)[0].trim();
  if (token && token.length < 16) throw new Error('the admin token must have at least 16 characters');
  return token;
}

// A failed send to Redis (a Redis that went away) must not take the game down with it.
const logFailure = throttled((line) => console.log(line), 10000);
process.on('unhandledRejection', (e) => logFailure(`unhandled failure: ${e && e.message ? e.message : e}`));

async function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
    if (opts.help) {
      console.log(USAGE);
      return;
    }
    opts.adminToken = adminToken(opts);
    delete opts.adminTokenFile;
    if (opts.dataDir) opts.dataDir = path.resolve(opts.dataDir);
    if (opts.configDir) opts.configDir = path.resolve(opts.configDir);
  } catch (e) {
    console.error(`server: ${e.message}\n${USAGE}`);
    process.exitCode = 2;
    return;
  }
  let server;
  try {
    server = await startServer(opts);
  } catch (e) {
    console.error(`server: could not start: ${e.message}`);
    process.exit(1);
  }
  if (!opts.adminToken) console.log('admin requests are off (no admin token)');
  let stopping = false;
  const stop = async (signal) => {
    if (stopping) return;
    stopping = true;
    console.log(`stopping (${signal})`);
    const force = setTimeout(() => process.exit(0), 3000);
    force.unref();
    await server.close();
    process.exit(0);
  };
  process.on('SIGINT', () => stop('SIGINT'));
  process.on('SIGTERM', () => stop('SIGTERM'));
}

main();
