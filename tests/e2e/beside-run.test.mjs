// The tests beside an open `./dev run`: with every port of its stand-in held by another program,
// the stand-in of this build starts and the app shows the nights it serves.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import { after, before, it } from 'node:test';
import { makeProfile, startDisplay, startSession, startStandin, storeIssuedTokens, waitFor } from './lib/harness.mjs';

const ORIGIN = 'velmora://localhost';
const DAY_MS = 24 * 60 * 60 * 1000;

// The ports `./dev run` starts its stand-in on, from the file ./dev reads them from.
function runStandinPorts() {
  const settings = Object.fromEntries(
    [...readFileSync(new URL('../standin/ports.env', import.meta.url), 'utf8').matchAll(/^(\w+)=(\d+)$/gm)].map(
      ([, name, port]) => [name, Number(port)],
    ),
  );
  const ports = ['run_api_port', 'run_signin_port', 'run_control_port'].map((name) => settings[name]);
  assert.ok(ports.every(Number.isInteger), `tests/standin/ports.env names ./dev run's ports: ${JSON.stringify(settings)}`);
  return ports;
}

// A plain listener on the port, as the stand-in listens; null where another program (an open
// `./dev run`) holds it already, which is the state this test needs.
function hold(port) {
  return new Promise((resolve, reject) => {
    const server = net.createServer((socket) => socket.destroy());
    server.once('error', (error) => (error.code === 'EADDRINUSE' ? resolve(null) : reject(error)));
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

const nights = [1, 2, 3].map((daysAgo) => {
  const medication = Date.now() - daysAgo * DAY_MS;
  return {
    medication_at: new Date(medication).toISOString(),
    sleep_at: new Date(medication + 30 * 60_000).toISOString(),
    wake_at: new Date(medication + 8 * 60 * 60_000).toISOString(),
  };
});

let holders = [];
let display;
let standin;
let session;

before(async () => {
  holders = await Promise.all(runStandinPorts().map(hold));
  display = await startDisplay();
});

after(async () => {
  await session?.quit().catch(() => undefined);
  await standin?.stop();
  await display?.stop();
  await Promise.all(holders.filter(Boolean).map((server) => new Promise((resolve) => server.close(resolve))));
});

it("starts this build's stand-in and lists its nights while ./dev run's ports are held", { timeout: 120000 }, async () => {
  standin = await startStandin();
  const seeded = await standin.seed(nights);
  const profile = await makeProfile();
  session = await startSession({ display, profile, standin });
  await session.waitForTitle('Velmora · 澜夜手札');
  await storeIssuedTokens(session, standin);
  await session.navigate(`${ORIGIN}/sleep`);
  await waitFor(
    async () => (await session.execute("return document.querySelectorAll('.cards .card').length;")) === seeded.length,
    { what: `the list of the ${seeded.length} seeded nights` },
  );
  const listed = await standin.requests((r) => r.port === 'api' && r.method === 'GET' && r.path === '/api/sleep');
  assert.ok(listed.length > 0, "the list came from this build's stand-in");
});
