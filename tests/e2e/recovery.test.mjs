// The window when its web process ends under it, as the out-of-memory killer ends it (SIGKILL):
// the page comes back where it was, signed in, and loads its nights again; a page that keeps ending
// ends the program; a request the old page had under way goes with it.
//
// The app runs under WebDriver (--automation), which sets each case up. WebKit ends the automation
// session when the web process ends, so what follows is seen from outside: the processes below the
// app, its standard error, what the new page asks of the stand-in, and how the app exits.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  appBinary,
  installExitRecorder,
  makeProfile,
  startDisplay,
  startSession,
  startStandin,
  storeIssuedTokens,
  waitFor,
} from './lib/harness.mjs';
import { descendantsOf, programOf } from './lib/processes.mjs';

const ORIGIN = 'velmora://localhost';
const PAGE_TITLE = 'Velmora · 澜夜手札';
const ZONE = 'Asia/Shanghai';
const DAY_MS = 24 * 60 * 60_000;
const TIMEOUT = { timeout: 300000 };
// A new web process and the page in it; generous for the sanitized build.
const RECOVERY_MS = 60000;

// Finished nights before today, so that tonight's is the newest.
function pastNights() {
  return [2, 3, 4].map((daysAgo) => {
    const medication = Date.now() - daysAgo * DAY_MS;
    return {
      medication_at: new Date(medication).toISOString(),
      sleep_at: new Date(medication + 30 * 60_000).toISOString(),
      wake_at: new Date(medication + 8 * 60 * 60_000).toISOString(),
    };
  });
}

const reloadLine = (route) =>
  new RegExp(`^the web process of window main crashed; loading ${ORIGIN}${route} again$`, 'gm');
const GIVING_UP = /^the web process of window main crashed again after 3 reloads within 60 s; giving up$/gm;

describe('the web process ends under the window', () => {
  let display;
  let standin;

  before(async () => {
    // With a window manager, so that the window can be closed as its close button does.
    display = await startDisplay({ windowManager: true });
    standin = await startStandin();
  });
  after(async () => {
    await standin?.stop();
    await display?.stop();
  });

  // The app under WebDriver, with an exit recorder in front of it, signed in on the stand-in.
  async function startSignedIn(t) {
    const profile = await makeProfile();
    const app = await installExitRecorder(profile, appBinary());
    const session = await startSession({ display, profile, standin, binary: app.binary, env: { TZ: ZONE } });
    // The session ends with the web process; WebKitWebDriver may no longer know it.
    t.after(() => session.quit().catch(() => undefined));
    await session.waitForTitle(PAGE_TITLE);
    const { id_token: token } = await storeIssuedTokens(session, standin);
    const appPid = await app.pid();
    const output = () => session.driver.output;
    const apiRequests = () => standin.requests((r) => r.port === 'api');

    const page = {
      session,
      app,
      output,
      exists: (css) => session.execute('return document.querySelector(arguments[0]) !== null;', css),
      async open(route, ready) {
        await session.navigate(`${ORIGIN}${route}`);
        await waitFor(
          async () => (await session.execute('return location.pathname;')) === route && (await page.exists(ready)),
          { what: `${route} with ${ready}` },
        );
      },
      async press(css) {
        await waitFor(
          () => session.execute('const e = document.querySelector(arguments[0]); return e !== null && !e.disabled;', css),
          { what: `${css} to be enabled` },
        );
        await (await session.find(css)).click();
      },
      // The one web process below the app (inside its sandbox), once there is exactly one other
      // than `previous`.
      webProcess(previous) {
        return waitFor(
          () => {
            const found = descendantsOf(appPid).filter(
              (pid) => pid !== previous && path.basename(programOf(pid) ?? '') === 'WebKitWebProcess',
            );
            return found.length === 1 && found[0];
          },
          { timeout: RECOVERY_MS, what: `a web process below the app other than ${previous}\n${output()}` },
        );
      },
      // Ends the web process as the out-of-memory killer would and waits for the one after it.
      // Returns the number of API requests just before the end: the caller has seen the old
      // page's loads arrive, so the loads after the mark are the new page's, however soon it sends
      // them.
      async killWebProcess() {
        const victim = await page.webProcess();
        const mark = await page.requestCount();
        process.kill(victim, 'SIGKILL');
        await page.webProcess(victim);
        return mark;
      },
      // Waits for the page to load the nights in an API request after the `mark`th, signed in
      // with the token stored before; returns the index of that request. Only a page whose web
      // process is up asks, so the next end comes to a process WebKit has finished starting.
      waitForNightsLoaded(mark) {
        return waitFor(
          async () => {
            const since = (await apiRequests()).slice(mark);
            const load = since.findIndex(
              (r) => r.method === 'GET' && r.path === '/api/sleep' && r.headers.authorization === `Bearer ${token}`,
            );
            return load >= 0 && mark + load;
          },
          { timeout: RECOVERY_MS, what: `the nights loaded again, signed in\n${output()}` },
        );
      },
      async requestCount() {
        return (await apiRequests()).length;
      },
      async endsWith(status) {
        if (status === 0) await display.closeWindow('Velmora');
        assert.deepEqual(await app.wait({ timeout: RECOVERY_MS }), { code: status, signal: null }, output());
      },
    };
    return page;
  }

  const places = [
    { name: 'the history list', route: '/sleep', reach: (page) => page.open('/sleep', '.card') },
    {
      name: 'the sleeping home',
      route: '/',
      reach: async (page) => {
        await page.open('/', '.tonight');
        await page.press('.tonight button.medicate');
        await waitFor(() => page.exists('.tonight.medicated'), { what: 'the medicated phase' });
        await page.press('.tonight button.asleep');
        await waitFor(() => page.exists('.tonight.sleeping'), { what: 'the sleeping phase' });
      },
    },
  ];
  for (const place of places) {
    test(`on ${place.name} the page comes back signed in with its nights, and the window then closes cleanly`, TIMEOUT, async (t) => {
      await standin.reset();
      await standin.seed(pastNights());
      const page = await startSignedIn(t);
      await place.reach(page);

      await page.waitForNightsLoaded(await page.killWebProcess());
      assert.equal([...page.output().matchAll(reloadLine(place.route))].length, 1, page.output());
      await page.endsWith(0);
    });
  }

  test('a request the old page had under way is given up, and the reloaded page loads its own', TIMEOUT, async (t) => {
    await standin.reset();
    await standin.seed(pastNights());
    const page = await startSignedIn(t);
    await page.open('/sleep', '.card');

    await standin.holdNext({ method: 'GET', path: '/api/sleep' });
    const mark = await page.requestCount();
    await page.session.navigate(`${ORIGIN}/sleep`);
    await page.waitForNightsLoaded(mark);
    await waitFor(async () => (await standin.held()).some((r) => r.state === 'waiting'), {
      what: 'the list request held open',
    });
    const reloaded = await page.killWebProcess();
    // Nobody is left to read its answer: the app closes the request itself.
    await waitFor(async () => (await standin.held()).every((r) => r.state === 'closed'), {
      timeout: RECOVERY_MS,
      what: `the held request closed by the app\n${page.output()}`,
    });
    await page.waitForNightsLoaded(reloaded);
    assert.deepEqual(await standin.release(), { released: 0 });
    assert.equal([...page.output().matchAll(reloadLine('/sleep'))].length, 1, page.output());
    await page.endsWith(0);
  });

  // On the list, whose page loads the nights once: the home page loads them more than once as it
  // picks its layout, and a load of the old page that arrived late would stand for the new page's.
  test('a page that keeps ending ends the program with status 101 and one line', TIMEOUT, async (t) => {
    await standin.reset();
    await standin.seed(pastNights());
    const page = await startSignedIn(t);
    await page.open('/sleep', '.card');
    for (let reload = 1; reload <= 3; reload += 1) await page.waitForNightsLoaded(await page.killWebProcess());
    process.kill(await page.webProcess(), 'SIGKILL');
    await page.endsWith(101);
    assert.equal([...page.output().matchAll(reloadLine('/sleep'))].length, 3, page.output());
    assert.equal([...page.output().matchAll(GIVING_UP)].length, 1, page.output());
  });
});
