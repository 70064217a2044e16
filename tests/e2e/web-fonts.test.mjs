// The web fonts as the user meets them: the window is drawn in the fallback fonts at once, whatever
// the web-font service does (answers, fails, answers late, never answers or cannot be reached),
// the page's load finishes without it, and the web fonts swap in once their style sheet arrives.
// The tests' build links the stand-in's web-font service; what the window shows is read from the
// X server, so a window left white fails.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { makeProfile, makeSignedInProfile, startDisplay, startSession, startStandin, waitFor, within } from './lib/harness.mjs';
import { WindowGlance } from './lib/window-picture.mjs';

const ORIGIN = 'velmora://localhost';
const WINDOW_TITLE = 'Velmora';
const TIMEOUT = { timeout: 300000 };
// A start of the app, generous for the sanitized build; a page that waits for a held style sheet
// is never drawn at all.
const START_MS = 30000;
const FONT_SHEET = '/css2';
const PAGE_TITLE = 'Velmora · 澜夜手札';
// Starts with the sheet held. A sheet asked for within the page's load event is counted in that
// load in about one start of ten, and 45 starts meet such a start in 99 runs of 100.
const WINDOWS_AT_ONCE = 3;
const HELD_BATCHES = 15;
// Each batch takes a few seconds, most of them the apps' ends, and several times that in the
// sanitized build on a loaded machine.
const HELD_STARTS_TIMEOUT = { timeout: 600000 };
// The faces the theme asks the service for.
const WEB_FACES = [
  'Noto Sans SC 300', 'Noto Sans SC 400', 'Noto Sans SC 500',
  'Noto Serif SC 400', 'Noto Serif SC 500', 'Noto Serif SC 600',
  'Space Mono 400', 'Space Mono 700',
];

// The faces the page's style sheets have declared, with their font-display.
const declaredFaces = (session) =>
  session.execute(`return [...document.fonts].map((f) => f.family.replace(/"/g, '') + ' ' + f.weight + ' ' + f.display).sort();`);
const swapping = (faces) => faces.map((face) => `${face} swap`);
// For each link to the service's sheet, the media its sheet applies to; null while the sheet is on its
// way (a failed one is an empty sheet, for the media it was linked for).
const fontSheetMedia = (session) =>
  session.execute(
    `return [...document.head.querySelectorAll('link')]
       .filter((l) => new URL(l.href).pathname === arguments[0])
       .map((l) => l.sheet && l.sheet.media.mediaText);`,
    FONT_SHEET,
  );
const heldStates = async (standin) => (await standin.held()).map((h) => h.state);

// Waits until the app's window shows a page of the theme with its text, as the X server has it
// (or, with `drawn` false, until it shows no such page).
async function waitUntilDrawn(display, glance, what, drawn = true) {
  return waitFor(
    async () => {
      const [windowId] = await display.windowsTitled(WINDOW_TITLE);
      return windowId !== undefined && (await glance.read(windowId))?.drawn === drawn;
    },
    { timeout: START_MS, what: `the window to show ${what}` },
  );
}

describe('the web-font service', () => {
  let display;
  let glance;
  let standin;
  let profile;

  before(async () => {
    display = await startDisplay();
    glance = new WindowGlance(display);
    standin = await startStandin();
    // Every start below is signed in.
    profile = await makeSignedInProfile({ display, standin });
  });
  after(async () => {
    await standin?.stop();
    await glance?.stop();
    await display?.stop();
  });

  // Starts the app on the signed-in profile with nothing asked of the stand-in yet.
  async function launch(t) {
    await standin.clearRequests();
    const session = await startSession({ display, profile, standin });
    t.after(() => session.quit());
    return session;
  }
  const firstApiRequest = () =>
    waitFor(async () => (await standin.requests((r) => r.port === 'api'))[0], { timeout: START_MS, what: 'the first request to the server' });

  test('a sheet never answered keeps nothing waiting, and one answered late is applied', TIMEOUT, async (t) => {
    await standin.holdNext({ path: FONT_SHEET });
    t.after(() => standin.release());
    const session = await launch(t);
    // The sheet is linked once the page has loaded, after its first requests to the server.
    await waitFor(async () => (await heldStates(standin)).join() === 'waiting', { what: 'the sheet asked for' });
    await waitUntilDrawn(display, glance, 'the home page while the web fonts are held');
    await firstApiRequest();
    assert.deepEqual(await heldStates(standin), ['waiting'], 'drawn while the sheet is still on its way');
    assert.deepEqual(await declaredFaces(session), []);
    assert.deepEqual(await fontSheetMedia(session), [null]);
    await session.saveScreenshot('web-fonts-held');

    // Within the page, and a new load of it.
    await (await session.waitForElement('aside.sidebar .nav-item')).click();
    await waitFor(() => session.execute('return document.querySelector(".state.empty") !== null;'), { what: 'the list page' });
    await standin.holdNext({ path: FONT_SHEET });
    // The old page's picture would pass for the new one's: its text is hidden first.
    await session.execute("document.documentElement.style.visibility = 'hidden';");
    await waitUntilDrawn(display, glance, 'no page', false);
    await session.navigate(`${ORIGIN}/`);
    await waitUntilDrawn(display, glance, 'the reloaded home page');
    await waitFor(async () => (await heldStates(standin)).join() === 'closed,waiting', {
      what: "the new page to ask for the sheet too, and the old page's request to go with it",
    });

    await standin.release();
    assert.deepEqual(await waitFor(async () => {
      const faces = await declaredFaces(session);
      return faces.length > 0 && faces;
    }, { what: 'the web fonts declared' }), swapping(WEB_FACES));
    assert.deepEqual(await fontSheetMedia(session), ['all']);
  });

  // WebDriver runs a script, as most of its commands, only once the web view has finished loading
  // the page: a sheet counted in that load would keep them all waiting on the service. Whether a
  // request made around the load event is counted in it depends on where that event falls among
  // the first page's other work, which differs from start to start, so the app is started many
  // times, a few windows at once.
  test('each start finishes loading its page while the sheet is held', HELD_STARTS_TIMEOUT, async () => {
    const everyWindowWaiting = Array(WINDOWS_AT_ONCE).fill('waiting');
    for (let batch = 1; batch <= HELD_BATCHES; batch += 1) {
      const heldBefore = (await standin.held()).length;
      await standin.holdNext({ path: FONT_SHEET, count: WINDOWS_AT_ONCE });
      const heldNow = async () => (await heldStates(standin)).slice(heldBefore);
      const sessions = [];
      try {
        // One after another: WebKitWebDriver hands each app an inspector port that it found free,
        // and two drivers looking at once can find the same one.
        while (sessions.length < WINDOWS_AT_ONCE) {
          sessions.push(await startSession({ display, profile: await makeProfile(), standin }));
        }
        // The title, too, is answered only once a window's page has finished loading.
        await Promise.all(sessions.map((session) => session.waitForTitle(PAGE_TITLE)));
        await waitFor(async () => (await heldNow()).join() === everyWindowWaiting.join(), {
          what: `batch ${batch}: every window to ask for the sheet`,
        });
        const readyStates = await Promise.all(
          sessions.map((session) =>
            within(session.execute('return document.readyState;'), {
              timeout: START_MS,
              what: `batch ${batch}: a script run while the sheet is held`,
            }),
          ),
        );
        assert.deepEqual(readyStates, Array(WINDOWS_AT_ONCE).fill('complete'));
        assert.deepEqual(await heldNow(), everyWindowWaiting, `batch ${batch}: answered while the sheet is held`);
      } finally {
        await standin.release();
        await Promise.all(sessions.map((session) => session.quit()));
      }
    }
  });

  // How the service answers at once: with the sheet, or with a failure.
  const answers = [
    { name: 'with the sheet', script: () => undefined, faces: swapping(WEB_FACES), media: 'all' },
    { name: 'with a failure', script: () => standin.failNext({ path: FONT_SHEET, status: 503, body: 'unavailable' }), faces: [], media: 'print' },
  ];
  for (const { name, script, faces: expectedFaces, media } of answers) {
    test(`a service that answers at once ${name}`, TIMEOUT, async (t) => {
      await script();
      const session = await launch(t);
      await waitUntilDrawn(display, glance, 'the home page');
      await firstApiRequest();
      await waitFor(() => session.execute(
        `return [...document.head.querySelectorAll('link')].some((l) => new URL(l.href).pathname === arguments[0]
           && performance.getEntriesByName(l.href).length > 0);`,
        FONT_SHEET,
      ), { what: "the service's answer in the page" });
      await waitFor(async () => JSON.stringify(await declaredFaces(session)) === JSON.stringify(expectedFaces), {
        what: `the faces declared to be ${JSON.stringify(expectedFaces)}`,
      });
      assert.deepEqual(await fontSheetMedia(session), [media]);

      const built = new URL(process.env.VELMORA_FONT_URL);
      const asked = await standin.requests((r) => r.port === 'fonts' && r.path.startsWith(`${FONT_SHEET}?`));
      assert.deepEqual(asked.map((r) => r.path), [built.pathname + built.search], 'the address as the build gives it, asked once');
    });
  }
});

describe('a web-font service that cannot be reached', () => {
  let display;
  let glance;
  let standin;

  before(async () => {
    display = await startDisplay();
    glance = new WindowGlance(display);
    standin = await startStandin({ fontsPort: undefined });
  });
  after(async () => {
    await standin?.stop();
    await glance?.stop();
    await display?.stop();
  });

  test('fails at once, and the page stays in the fallback fonts', TIMEOUT, async (t) => {
    assert.equal(standin.fontsOrigin, null);
    const session = await startSession({ display, profile: await makeProfile(), standin });
    t.after(() => session.quit());
    await waitUntilDrawn(display, glance, 'the sign-in page');
    await waitFor(async () => (await session.execute('return document.readyState;')) === 'complete', { what: 'the page loaded' });
    assert.equal(await session.execute('return document.querySelector("h1.title")?.textContent;'), '登录');
    await waitFor(async () => (await fontSheetMedia(session))[0] === 'print', { what: 'the failed sheet' });
    assert.deepEqual(await declaredFaces(session), []);
  });
});
