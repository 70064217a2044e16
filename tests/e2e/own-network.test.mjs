// Each window test has its outside world to itself. CTest runs every test file here under
// own_network, as this file runs its inner runs: whatever listens on the stand-in's fixed ports
// beside a test, its app meets only the servers that its own test started, and where its test
// started none, its connections are refused.
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { fontsPortOfBuild, startStandin } from './lib/harness.mjs';
import { run } from './lib/processes.mjs';

const TIMEOUT = { timeout: 300000 };
const HOST_TESTS = fileURLToPath(new URL('./host.test.mjs', import.meta.url));

function ownNetwork() {
  const tool = process.env.VELMORA_OWN_NETWORK;
  if (!tool) throw new Error('VELMORA_OWN_NETWORK must name the built own_network tool');
  return tool;
}

// The environment of a run of its own: this test runner's word to its child files stays here.
function innerEnv() {
  const env = { ...process.env };
  delete env.NODE_TEST_CONTEXT;
  return env;
}

const portOf = (host) => Number(new URL(`https://${host}`).port);

// Connects to each port on the loopback; prints how each try ended.
const TRY_PORTS = `
  const net = require('node:net');
  const tries = JSON.parse(process.argv[1]).map((port) => new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); resolve('connected'); });
    socket.once('error', (error) => resolve(error.code));
  }));
  Promise.all(tries).then((ends) => console.log(JSON.stringify(ends)));`;

describe('beside a stand-in on the fixed ports, a window test meets only its own servers', () => {
  let neighbour;
  before(async () => {
    neighbour = await startStandin();
  });
  after(() => neighbour?.stop());

  test('the ports its test left closed refuse it', TIMEOUT, async () => {
    const ports = [portOf(neighbour.apiHost), portOf(neighbour.signinHost), fontsPortOfBuild()];
    assert.ok(ports.every(Number.isInteger), `the build names the stand-in's ports: ${ports}`);
    const outside = await run(process.execPath, ['-e', TRY_PORTS, JSON.stringify(ports)], { env: innerEnv() });
    assert.deepEqual(JSON.parse(outside.stdout), ['connected', 'connected', 'connected'], outside.stderr);

    const inside = await run(ownNetwork(), [process.execPath, '-e', TRY_PORTS, JSON.stringify(ports)], { env: innerEnv() });
    assert.equal(inside.code, 0, inside.stderr);
    assert.deepEqual(JSON.parse(inside.stdout), ['ECONNREFUSED', 'ECONNREFUSED', 'ECONNREFUSED']);
  });

  // The host's tests start no stand-in: their app's web fonts must not come from this one, whose
  // sheet would draw a frame into a page they hold still.
  test("the host's tests pass, and the stand-in beside them hears nothing of their app", TIMEOUT, async () => {
    await neighbour.clearRequests();
    const host = await run(
      ownNetwork(),
      [process.execPath, '--test', '--test-force-exit', '--test-reporter=spec', '--test-name-pattern=WebDriver screenshots', HOST_TESTS],
      { env: innerEnv() },
    );
    assert.equal(host.code, 0, `${host.stdout}\n${host.stderr}`);
    assert.match(host.stdout, /pass 4\b/, host.stdout);
    assert.deepEqual(await neighbour.requests(), []);
  });
});
