// The port check that ./dev runs before it builds: silent with status 0 when every port is free;
// one line naming the first taken port and what it is for, with status 1, when one is held.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

const SCRIPT = path.join(path.dirname(fileURLToPath(import.meta.url)), 'check-ports.mjs');

function check(args) {
  return new Promise((resolve) => {
    execFile(process.execPath, [SCRIPT, ...args], (error, stdout, stderr) => {
      resolve({ status: error ? error.code : 0, stdout, stderr });
    });
  });
}

function listen(host) {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, host, () => resolve(server));
  });
}

const close = (server) => new Promise((resolve) => server.close(resolve));

describe('check-ports', () => {
  // Held by plain listeners: one on loopback, where the stand-in listens, one on every address.
  let loopbackHolder;
  let wildcardHolder;
  // Free: taken by the kernel's choice, then let go.
  let free;
  const held = {};

  before(async () => {
    loopbackHolder = await listen('127.0.0.1');
    wildcardHolder = await listen('0.0.0.0');
    held.loopback = loopbackHolder.address().port;
    held.wildcard = wildcardHolder.address().port;
    const spare = await listen('127.0.0.1');
    free = [spare.address().port];
    await close(spare);
    const another = await listen('127.0.0.1');
    free.push(another.address().port);
    await close(another);
  });

  after(async () => {
    await close(loopbackHolder);
    await close(wildcardHolder);
  });

  // busy: the index of the port the check must name, or null when it must pass.
  const cases = [
    { name: 'all free', ports: () => [[free[0], 'api'], [free[1], 'sign-in']], busy: null },
    { name: 'the first held on loopback', ports: () => [[held.loopback, 'api'], [free[0], 'sign-in']], busy: 0 },
    { name: 'a later one held on every address', ports: () => [[free[0], 'api'], [held.wildcard, 'sign-in']], busy: 1 },
    { name: 'two held: only the first is named', ports: () => [[held.wildcard, 'api'], [held.loopback, 'sign-in']], busy: 0 },
  ];
  for (const { name, ports, busy } of cases) {
    test(name, async () => {
      const asked = ports();
      const result = await check(asked.map(([port, purpose]) => `${port}=${purpose}`));
      if (busy === null) {
        assert.deepEqual(result, { status: 0, stdout: '', stderr: '' });
        return;
      }
      const [port, purpose] = asked[busy];
      assert.deepEqual(result, {
        status: 1,
        stdout: `Port ${port} (${purpose}) is in use by another program: free it and run this again.\n`,
        stderr: '',
      });
    });
  }

  test('refuses arguments that name no port', async () => {
    for (const args of [[], ['api'], ['0=api'], ['70000=api'], [`${free[0]}=`]]) {
      const result = await check(args);
      assert.equal(result.status, 2, `for ${JSON.stringify(args)}`);
      assert.match(result.stderr, /^usage: /);
    }
  });
});
