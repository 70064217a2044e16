// A library the window runs on (GLib, GTK, WebKit) that stops the program with a fatal log message:
// the program ends with status 101 (not SIGTRAP) and says in one last line on standard error what
// went wrong and what to do about it. Two such ends a user meets: a system that refuses the web
// view's sandbox, and a web process that ends each time WebKit starts it.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startAppProcess } from './lib/app.mjs';
import { appBinary, appEnv, installExitRecorder, makeProfile, startDisplay, startSession, waitFor } from './lib/harness.mjs';
import { descendantsOf, programOf, run } from './lib/processes.mjs';

const PAGE_TITLE = 'Velmora · 澜夜手札';
const TIMEOUT = { timeout: 180000 };
// Generous for the sanitized build.
const WAIT_MS = 60000;

const BWRAP_REFUSED = 'bwrap: setting up uid map: Permission denied';
const SANDBOX_REFUSED =
  "the web view's sandbox (bubblewrap) cannot run here: the system refused it " +
  `(${BWRAP_REFUSED}). Let bwrap create user namespaces (where an AppArmor policy restricts them, give bwrap ` +
  'a profile that allows them), then start the app again. ' +
  'WebKit said: Failed to fully launch dbus-proxy: Child process exited with code 1';
const RELOADING = 'the web process of window main crashed; loading velmora://localhost/ again';
const ENDED_AS_STARTED =
  'the web process of window main ended as it started; giving up. ' +
  'WebKit said: readPIDFromPeer: Unexpected short read from PID socket. ' +
  '(This usually means the auxiliary process crashed immediately. Investigate that instead!)';

function lastLine(text) {
  return text.split('\n').filter((line) => line.trim() !== '').at(-1);
}

function linesEqualTo(text, expected) {
  return text.split('\n').filter((line) => line === expected).length;
}

// The web processes below `pid` (each inside its bwrap sandbox).
function webProcessesBelow(pid) {
  return descendantsOf(pid).filter((found) => path.basename(programOf(found) ?? '') === 'WebKitWebProcess');
}

// The app as a launcher starts it, seeing `bwrap` in place of the system's bubblewrap: bound over
// the real one in a mount namespace of its own, with the real one bound at `realBwrap`, where
// `bwrap` may hand over to it. Returns the launcher's path.
async function installWithOwnBwrap(profile, bwrap, realBwrap) {
  const launcher = path.join(profile.root, 'velmora-own-bwrap');
  await writeFile(realBwrap, '');
  await writeFile(
    launcher,
    `#!/bin/sh
exec unshare -m --propagation private sh -c \
  'mount --bind /usr/bin/bwrap "$0" && mount --bind "$1" /usr/bin/bwrap && shift && exec "$@"' \
  '${realBwrap}' '${bwrap}' '${appBinary()}' "$@"
`,
    { mode: 0o755 },
  );
  return launcher;
}

describe("a fatal error of the web view's libraries ends the program with 101 and one line", () => {
  let display;
  let canBindBwrap;
  before(async () => {
    display = await startDisplay();
    canBindBwrap = (await run('unshare', ['-m', '--propagation', 'private', 'true'])).code === 0;
  });
  after(() => display?.stop());

  const NO_MOUNT_NAMESPACE = 'making a private mount namespace (for a bwrap of its own) needs root / CAP_SYS_ADMIN';

  test('when the system refuses the sandbox a user namespace', TIMEOUT, async (t) => {
    if (!canBindBwrap) {
      t.skip(NO_MOUNT_NAMESPACE);
      return;
    }
    const profile = await makeProfile();
    // A bwrap as a system that refuses it a user namespace leaves it.
    const refusingBwrap = path.join(profile.root, 'bwrap');
    await writeFile(refusingBwrap, `#!/bin/sh\necho '${BWRAP_REFUSED}' >&2\nexit 1\n`, { mode: 0o755 });
    const launcher = await installWithOwnBwrap(profile, refusingBwrap, path.join(profile.root, 'real-bwrap'));
    const app = await startAppProcess({ binary: launcher, env: appEnv({ display, profile }), display });
    t.after(() => app.stop());

    assert.deepEqual(await app.wait({ timeout: WAIT_MS }), { code: 101, signal: null }, app.output);
    assert.equal(lastLine(app.output), SANDBOX_REFUSED, app.output);
  });

  test('when the web process ends each time WebKit starts it again after a crash', TIMEOUT, async (t) => {
    if (!canBindBwrap) {
      t.skip(NO_MOUNT_NAMESPACE);
      return;
    }
    const profile = await makeProfile();
    // Once the first web process is up, each one after it ends as it starts: its sandbox never
    // runs it, the way a web process fails that crashes before it has told WebKit its pid. (A race
    // to kill each one that early is lost on a loaded machine.)
    const endAtStart = path.join(profile.root, 'end-web-processes-at-start');
    const realBwrap = path.join(profile.root, 'real-bwrap');
    const failingBwrap = path.join(profile.root, 'bwrap');
    await writeFile(
      failingBwrap,
      `#!/bin/sh
if [ -e '${endAtStart}' ]; then
  for arg; do case "$arg" in */WebKitWebProcess) exit 1 ;; esac; done
fi
exec '${realBwrap}' "$@"
`,
      { mode: 0o755 },
    );
    const app = await installExitRecorder(profile, await installWithOwnBwrap(profile, failingBwrap, realBwrap));
    const session = await startSession({ display, profile, binary: app.binary });
    // The session ends with the web process; WebKitWebDriver may no longer know it.
    t.after(() => session.quit().catch(() => undefined));
    await session.waitForTitle(PAGE_TITLE);
    const appPid = await app.pid();
    const first = await waitFor(
      () => {
        const found = webProcessesBelow(appPid);
        return found.length === 1 && found[0];
      },
      { what: `the one web process below the app\n${session.driver.output}` },
    );

    await writeFile(endAtStart, '');
    process.kill(first, 'SIGKILL');

    const stderr = await app.stderr({ timeout: WAIT_MS });
    assert.deepEqual(await app.wait(), { code: 101, signal: null }, stderr);
    assert.equal(linesEqualTo(stderr, RELOADING), 1, stderr);
    assert.equal(lastLine(stderr), ENDED_AS_STARTED, stderr);
  });
});
