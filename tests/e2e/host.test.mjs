// The host itself: the main window, its page, its exits, and storage that outlives a restart.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  appBinary,
  installExitRecorder,
  isPageAtRest,
  makeProfile,
  pageAtRest,
  startApp,
  startDisplay,
  startSession,
  startStandin,
  waitFor,
} from './lib/harness.mjs';

const PAGE_TITLE = 'Velmora · 澜夜手札';
const TIMEOUT = { timeout: 120000 };

let display;
before(async () => {
  display = await startDisplay({ windowManager: true });
});
after(() => display?.stop());

test('the main window shows the embedded page at 1120 x 780 and no smaller than 360 x 600', TIMEOUT, async (t) => {
  const session = await startSession({ display, profile: await makeProfile() });
  t.after(() => session.quit());

  await session.waitForTitle(PAGE_TITLE);
  assert.match(await session.url(), /^velmora:\/\/localhost\//);
  assert.equal((await display.windowsTitled('Velmora')).length, 1);
  const opened = await session.windowRect();
  assert.deepEqual([opened.width, opened.height], [1120, 780]);
  await session.saveScreenshot('host-main-window');

  await session.setWindowRect({ width: 200, height: 200 });
  const shrunk = await waitFor(async () => {
    const rect = await session.windowRect();
    return rect.width !== opened.width && rect;
  }, { what: 'the window to shrink' });
  assert.deepEqual([shrunk.width, shrunk.height], [360, 600]);

  // No maximum: it grows past its first size.
  await session.setWindowRect({ width: 1500, height: 1100 });
  const grown = await waitFor(async () => {
    const rect = await session.windowRect();
    return rect.width !== shrunk.width && rect;
  }, { what: 'the window to grow' });
  assert.deepEqual([grown.width, grown.height], [1500, 1100]);
});

describe('a clean end exits with status 0', () => {
  const endings = [
    ['the window is closed', (app) => app.closeWindow('Velmora')],
    ['SIGTERM', (app) => app.signal('SIGTERM')],
    ['SIGINT', (app) => app.signal('SIGINT')],
  ];
  for (const [name, end] of endings) {
    test(`when ${name}`, TIMEOUT, async (t) => {
      const app = await startApp({ display, profile: await makeProfile() });
      t.after(() => app.stop());
      await app.waitForWindow('Velmora');
      await end(app);
      assert.deepEqual(await app.wait({ timeout: 15000 }), { code: 0, signal: null }, app.output);
    });
  }
});

describe('a clean end exits with status 0 while WebDriver screenshots still wait for a frame', () => {
  const endings = [
    ['the window is closed', () => display.closeWindow('Velmora')],
    ['SIGTERM', (app) => app.signal('SIGTERM')],
  ];
  // The web fonts as the test's own network has them. The title stands in the entry page, before
  // its scripts have run; the service's sheet is linked once the page has loaded, and its arrival
  // restyles the text, which draws a frame.
  const fontServices = [
    ['no web-font service answers', (t, start) => start()],
    [
      'the web-font sheet arrives late',
      async (t, start) => {
        const standin = await startStandin();
        t.after(() => standin.stop());
        await standin.holdNext({ path: '/css2' });
        const session = await start({ standin });
        await waitFor(async () => (await standin.held()).some((held) => held.state === 'waiting'), {
          what: 'the web-font sheet asked for',
        });
        assert.equal(await isPageAtRest(session), false, 'at rest while its web-font sheet is on its way');
        await standin.release();
        return session;
      },
    ],
  ];
  for (const [ending, end] of endings) {
    for (const [fonts, startWithFonts] of fontServices) {
      test(`when ${ending}, and ${fonts}`, TIMEOUT, async (t) => {
        const profile = await makeProfile();
        const app = await installExitRecorder(profile, appBinary());
        const start = async ({ standin } = {}) => {
          const started = await startSession({ display, profile, standin, binary: app.binary });
          t.after(() => started.quit());
          await started.waitForTitle(PAGE_TITLE);
          return started;
        };
        const session = await startWithFonts(t, start);
        await pageAtRest(session);

        // A page at rest draws no frame, so the screenshots stay pending until the end (one alone
        // does not always bring WebKit back to the view before the process is gone). The window's
        // size is asked for after them: once it is answered, both have reached the app.
        let answered = 0;
        const screenshot = () =>
          session
            .command('GET', '/screenshot')
            .catch(() => undefined)
            .finally(() => {
              answered += 1;
            });
        screenshot();
        screenshot();
        await session.windowRect();
        assert.equal(answered, 0, 'a screenshot was answered before the end');

        await end(app);
        const output = () => session.driver.describe();
        assert.deepEqual(await app.wait({ timeout: 15000 }), { code: 0, signal: null }, output());
        assert.doesNotMatch(output(), /CRITICAL/);
      });
    }
  }
});

test('local storage survives a restart, even when written just before the exit', TIMEOUT, async (t) => {
  const profile = await makeProfile();
  const value = `kept-${process.pid}-${Date.now()}`;

  const first = await startSession({ display, profile });
  try {
    await first.waitForTitle(PAGE_TITLE);
    await first.execute('localStorage.setItem("velmora-e2e-probe", arguments[0]);', value);
  } finally {
    await first.quit();
  }

  const second = await startSession({ display, profile });
  t.after(() => second.quit());
  await second.waitForTitle(PAGE_TITLE);
  assert.equal(await second.execute('return localStorage.getItem("velmora-e2e-probe");'), value);
});
