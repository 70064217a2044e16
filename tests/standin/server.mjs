// The stand-in application server and identity provider: HTTPS on two
// loopback ports (API and sign-in, two distinct hosts for the app), plain
// HTTP on a third for the control API and, when asked for, on a fourth for
// the web-font service. Prints one JSON line when ready.
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { parseSeedRecord } from './bodies.mjs';
import { ensureCertificates } from './ca.mjs';
import { createControl } from './control.mjs';
import { demoNights } from './demo-seed.mjs';
import { DeviceAuthorizations } from './device-codes.mjs';
import { CutShortAnswer, Faults } from './faults.mjs';
import { Holds } from './holds.mjs';
import { HttpError, readBody, sendError, sendJson } from './http-util.mjs';
import { APPLICATION_BASE, createIdentityProvider } from './oidc.mjs';
import { RequestLog } from './request-log.mjs';
import { createRestApi } from './rest.mjs';
import { SleepStore } from './store.mjs';
import { TokenIssuer } from './tokens.mjs';
import { createWebFontService } from './web-fonts.mjs';

const USAGE = `usage: node tests/standin/server.mjs --state-dir DIR [--api-port 47801] [--signin-port 47802]
       [--control-port 47803] [--fonts-port PORT] [--auto-approve] [--seed demo] [--client-id ID]
       [--interval SECONDS] [--expires-in SECONDS]`;
const LOOPBACK = '127.0.0.1';
const AUTO_APPROVE_MS = 2000;
const CLIENT_ID = /^[A-Za-z0-9]{40}$/;

class UsageError extends Error {}

function integerOption(values, name, min, max) {
  const text = values[name];
  if (!/^\d+$/.test(text) || Number(text) < min || Number(text) > max) {
    throw new UsageError(`--${name} must be a whole number from ${min} to ${max}`);
  }
  return Number(text);
}

function readOptions(argv) {
  const { values } = parseArgs({
    args: argv,
    options: {
      'state-dir': { type: 'string' },
      'api-port': { type: 'string', default: '47801' },
      'signin-port': { type: 'string', default: '47802' },
      'control-port': { type: 'string', default: '47803' },
      'fonts-port': { type: 'string' },
      'auto-approve': { type: 'boolean', default: false },
      seed: { type: 'string' },
      'client-id': { type: 'string' },
      interval: { type: 'string', default: '5' },
      'expires-in': { type: 'string', default: '600' },
    },
    strict: true,
  });
  if (!values['state-dir']) throw new UsageError('--state-dir is required');
  if (values.seed !== undefined && values.seed !== 'demo') throw new UsageError('--seed takes only "demo"');
  if (values['client-id'] !== undefined && !CLIENT_ID.test(values['client-id'])) {
    throw new UsageError('--client-id must be 40 ASCII letters and digits');
  }
  return {
    stateDir: path.resolve(values['state-dir']),
    apiPort: integerOption(values, 'api-port', 0, 65535),
    signinPort: integerOption(values, 'signin-port', 0, 65535),
    controlPort: integerOption(values, 'control-port', 0, 65535),
    fontsPort: values['fonts-port'] === undefined ? null : integerOption(values, 'fonts-port', 0, 65535),
    autoApprove: values['auto-approve'],
    demoSeed: values.seed === 'demo',
    clientId: values['client-id'] ?? null,
    interval: integerOption(values, 'interval', 1, 3600),
    expiresIn: integerOption(values, 'expires-in', 1, 86400),
  };
}

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, LOOPBACK, () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

function close(server) {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

async function main() {
  const options = readOptions(process.argv.slice(2));
  const certificates = await ensureCertificates(options.stateDir);

  const log = new RequestLog();
  const faults = new Faults();
  const holds = new Holds();
  const store = new SleepStore();
  const devices = new DeviceAuthorizations({
    interval: options.interval,
    expiresIn: options.expiresIn,
    autoApproveMs: options.autoApprove ? AUTO_APPROVE_MS : null,
  });
  const seedDemo = () => {
    if (!options.demoSeed) return;
    const now = new Date();
    store.seed(demoNights(now.getTime()).map((night) => parseSeedRecord(night, now)));
  };
  const acceptsClient = (id) => typeof id === 'string'
    && (options.clientId === null ? CLIENT_ID.test(id) : id === options.clientId);

  // Handlers need the real ports, which are known only once listening.
  const handlers = {};
  const serve = (name, recorded) => async (req, res) => {
    try {
      const text = await readBody(req);
      if (recorded) {
        log.record(name, req, text);
        const { pathname } = new URL(req.url, 'https://fault.invalid');
        const held = holds.hold(req.method, pathname, res);
        if (held) {
          await held;
          // Its client gave up waiting: there is no one to answer.
          if (res.destroyed) return undefined;
        }
        const fault = faults.take(req.method, pathname);
        if (fault instanceof CutShortAnswer) return fault.send(res);
        if (fault) return sendError(res, fault);
      }
      return handlers[name](req, res, text);
    } catch (err) {
      if (err instanceof HttpError) return sendError(res, err);
      process.stderr.write(`standin: ${req.method} ${req.url}: ${err.stack}\n`);
      return res.headersSent ? res.destroy() : sendJson(res, 500, { error: 'internal error' });
    }
  };
  const tls = { key: certificates.key, cert: certificates.cert };
  const servers = {
    api: https.createServer(tls, serve('api', true)),
    signin: https.createServer(tls, serve('signin', true)),
    control: http.createServer(serve('control', false)),
  };
  // The web-font service only where it is asked for: builds that link the public one never ask here.
  if (options.fontsPort !== null) servers.fonts = http.createServer(serve('fonts', true));
  const apiPort = await listen(servers.api, options.apiPort);
  const signinPort = await listen(servers.signin, options.signinPort);
  const controlPort = await listen(servers.control, options.controlPort);
  const fonts = servers.fonts ? `http://${LOOPBACK}:${await listen(servers.fonts, options.fontsPort)}` : undefined;

  const apiHost = `localhost:${apiPort}`;
  const signinHost = `${LOOPBACK}:${signinPort}`;
  const tokens = new TokenIssuer(`https://${signinHost}${APPLICATION_BASE}`);
  handlers.api = createRestApi({ store, tokens });
  if (fonts) handlers.fonts = createWebFontService({ origin: fonts });
  handlers.signin = createIdentityProvider({
    signinHost, acceptsClient, devices, tokens, autoApprove: options.autoApprove,
  });
  handlers.control = createControl({
    store,
    tokens,
    devices,
    faults,
    holds,
    log,
    clientId: options.clientId,
    acceptsClient,
    reset: () => {
      store.clear();
      tokens.clear();
      devices.clear();
      faults.clear();
      holds.clear();
      log.clear();
      seedDemo();
    },
  });
  seedDemo();

  let stopping = false;
  const stop = async () => {
    if (stopping) return;
    stopping = true;
    devices.clear();
    await Promise.all(Object.values(servers).map(close));
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);

  process.stdout.write(`${JSON.stringify({
    ready: true,
    apiHost,
    signinHost,
    control: `http://${LOOPBACK}:${controlPort}`,
    ...(fonts ? { fonts } : {}),
    ca: certificates.caPath,
  })}\n`);
}

main().catch((err) => {
  const usage = err instanceof UsageError || String(err.code).startsWith('ERR_PARSE_ARGS_');
  process.stderr.write(usage ? `standin: ${err.message}\n${USAGE}\n` : `standin: ${err.message}\n`);
  process.exit(usage ? 2 : 1);
});
