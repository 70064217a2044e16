// The home pages in the real window against the stand-in server: a whole night on the wide and
// the narrow page, the shell's layouts and navigation, what the front end requests, and that its
// Chinese text is drawn in real glyphs.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  animationsAtRest,
  makeProfile,
  startDisplay,
  startSession,
  startStandin,
  waitFor,
  storeIssuedTokens,
} from './lib/harness.mjs';

const ORIGIN = 'velmora://localhost';
const ZONE = 'Asia/Shanghai';
const WIDE = { width: 1120, height: 780 };
const NARROW = { width: 600, height: 820 };
const DAY_MS = 24 * 60 * 60 * 1000;
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

const timeOfDay = new Intl.DateTimeFormat('zh-CN', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23', timeZone: ZONE });
const hhmm = (iso) => timeOfDay.format(new Date(iso));

// Five finished nights, the newest two days ago, so that every night made here comes first.
function pastNights() {
  return [1, 2, 3, 4, 5].map((id) => {
    const medication = Date.now() - (7 - id) * DAY_MS;
    return {
      id,
      medication_at: new Date(medication).toISOString(),
      sleep_at: new Date(medication + 30 * 60_000).toISOString(),
      wake_at: new Date(medication + 8 * 60 * 60_000).toISOString(),
    };
  });
}

describe('home pages', () => {
  let display;
  let profile;
  let standin;
  let session;

  // Helpers over the page, all polling for a condition.
  const textOf = (css) =>
    session.execute('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null;', css);
  const exists = (css) => session.execute('return document.querySelector(arguments[0]) !== null;', css);
  const path = () => session.execute('return location.pathname;');
  const waitForText = (css, expected) =>
    waitFor(async () => {
      const text = await textOf(css);
      return (expected instanceof RegExp ? expected.test(text ?? '') : text === expected) && text;
    }, { what: `${css} to read ${expected}` });
  const waitForPath = (expected) => waitFor(async () => (await path()) === expected, { what: `the path ${expected}` });
  const apiLog = () => standin.requests((r) => r.port === 'api');

  async function press(css) {
    await waitFor(
      () => session.execute('const e = document.querySelector(arguments[0]); return e !== null && !e.disabled;', css),
      { what: `${css} to be enabled` },
    );
    await (await session.find(css)).click();
  }

  async function resize({ width, height }) {
    await session.setWindowRect({ width, height });
    await waitFor(async () => (await session.execute('return window.innerWidth;')) === width, {
      what: `a viewport ${width} px wide`,
    });
  }

  // Pictures are taken once the entrances have played and left, with only endless animations
  // running; returns those. The web view answers a screenshot after its next presentation, so the
  // page is made to paint a frame first: a page that has settled may otherwise leave the request
  // waiting.
  async function picture(name) {
    const animations = await animationsAtRest(session);
    await session.executeAsync(
      `const done = arguments[0];
       document.documentElement.style.outline = '0 solid transparent';
       requestAnimationFrame(() => {
         document.documentElement.style.outline = '';
         requestAnimationFrame(() => done(null));
       });`,
    );
    await session.saveScreenshot(name);
    return animations;
  }

  const pillHeight = () => session.execute("return document.querySelector('.tonight .pill').getBoundingClientRect().height;");

  // Walks a new night from 吃药 to 结束睡眠, which lands on the night's page.
  async function walkNight(layout) {
    await waitForText('.tonight .pill', '未开始');
    assert.deepEqual(await picture(`home-${layout}-idle`), []);
    const pillHeights = { idle: await pillHeight() };

    await press('.tonight button.medicate');
    await waitFor(() => exists('.tonight.medicated'), { what: 'the medicated phase' });
    const [open] = await standin.records();
    assert.equal(open.wake_at, null);
    await waitForText('.tonight .clock-label', `距服药 ${hhmm(open.medication_at)}`);
    assert.match(await textOf('.tonight .clock-value'), /^(\d+h )?\d+m$/);
    pillHeights.medicated = await pillHeight();
    assert.deepEqual(await picture(`home-${layout}-medicated`), []);

    await press('.tonight button.asleep');
    await waitFor(() => exists('.tonight.sleeping'), { what: 'the sleeping phase' });
    const asleep = (await standin.records())[0];
    await waitForText('.tonight .clock-label', `入睡 ${hhmm(asleep.sleep_at)}`);

    await press('.tonight button.wake');
    await waitForText('.tonight .clock-label', `入睡 ${hhmm(asleep.sleep_at)} · 已醒 1 次`);
    await press('.tonight button.wake');
    await waitForText('.tonight .clock-label', `入睡 ${hhmm(asleep.sleep_at)} · 已醒 2 次`);
    pillHeights.sleeping = await pillHeight();
    // The clock breathes; the pill's dot pulses, and so does the narrow page's badge.
    const pulses = layout === 'narrow' ? 2 : 1;
    assert.deepEqual(await picture(`home-${layout}-sleeping`), [
      'breathe@div.clock-value.mono',
      ...Array(pulses).fill('cardpulse@span.dot.pulse::before'),
    ]);
    assert.deepEqual(pillHeights, { idle: pillHeights.sleeping, medicated: pillHeights.sleeping, sleeping: pillHeights.sleeping });

    const before = (await apiLog()).length;
    await press('.tonight button.finish');
    await waitForPath(`/sleep/${open.id}`);
    const since = (await apiLog()).slice(before).map((r) => `${r.method} ${r.path}`);
    assert.equal(since[0], `PATCH /api/sleep/${open.id}/wake`);
    assert.ok(!since.includes('GET /api/sleep'), `no list load after finishing: ${since.join(', ')}`);

    const [finished] = await standin.records();
    assert.equal(finished.id, open.id);
    assert.notEqual(finished.wake_at, null);
    assert.equal(finished.wake_events.length, 2);
  }

  before(async () => {
    display = await startDisplay();
    profile = await makeProfile();
    standin = await startStandin();
    await standin.seed(pastNights());
    session = await startSession({ display, profile, standin, env: { TZ: ZONE } });
    await session.waitForTitle('Velmora · 澜夜手札');
    await resize(WIDE);

    // Signed in with issued tokens, then the page started anew.
    await storeIssuedTokens(session, standin);
    await standin.clearRequests();
    await session.navigate(`${ORIGIN}/`);
    await waitFor(() => exists('.dashboard .tonight'), { what: 'the wide home page' });
  });

  after(async () => {
    await session?.quit().catch(() => undefined);
    await standin?.stop();
    await display?.stop();
  });

  it('lives a whole night on the wide home page', async () => {
    assert.equal(await exists('aside.sidebar'), true);
    assert.equal(await exists('nav.tabbar'), false);
    await waitFor(async () => (await session.execute("return document.querySelectorAll('.recent .night').length;")) === 5, {
      what: 'five recent nights',
    });
    await walkNight('wide');

    await press('aside.sidebar .brand');
    await waitForPath('/');
  });

  it('lives a whole night on the narrow home page, with the tab bar and the module cards', async () => {
    await resize(NARROW);
    await waitFor(() => exists('nav.tabbar'), { what: 'the tab bar' });
    assert.equal(await exists('aside.sidebar'), false);
    // The narrow page loads the nights anew; until its load is answered it counts none.
    await waitForText('.sleep-module .count', `${(await standin.records()).length} 夜`);
    assert.deepEqual(
      await session.execute("return [...document.querySelectorAll('.module.inert .soon')].map((e) => e.textContent.trim());"),
      ['即将上线', '即将上线'],
    );

    await walkNight('narrow');

    await press('nav.tabbar .tab:first-child');
    await waitForPath('/');
    await waitFor(() => exists('.modules'), { what: 'the narrow home page' });
  });

  it('re-creates the home page when the window crosses 900 px', async () => {
    await waitFor(() => exists('.modules'), { what: 'the narrow home page' });
    // The narrow page's own load is answered, so that a load counted from here is the wide page's.
    await waitForText('.sleep-module .count', `${(await standin.records()).length} 夜`);
    await session.execute("document.querySelector('.tonight').dataset.before = 'narrow';");
    const loads = async () => (await apiLog()).filter((r) => r.method === 'GET' && r.path === '/api/sleep').length;
    const loadsBefore = await loads();

    await resize(WIDE);
    await waitFor(() => exists('.dashboard .tonight'), { what: 'the wide home page' });
    assert.equal(await exists('.tonight[data-before]'), false);
    assert.equal(await exists('nav.tabbar'), false);
    await waitFor(async () => (await loads()) > loadsBefore, { what: 'a fresh load of the nights' });
  });

  it('draws Chinese with real glyphs in each font stack of the theme, without the web fonts', async () => {
    await waitFor(() => exists('aside.sidebar .avatar'), { what: 'the wide home page with the user in its side bar' });
    // Each stack as the page uses it: body text, headings, digits. Families that arrived as web
    // fonts are left out, so the system's fallbacks are what is drawn, online or not.
    const problems = await session.execute(
      `const stacks = ['aside.sidebar .brand-sub', '.tonight .head-title', 'aside.sidebar .avatar']
         .map((css) => getComputedStyle(document.querySelector(css)).fontFamily);
       const webFonts = new Set([...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, '')));
       const canvas = document.createElement('canvas');
       canvas.width = canvas.height = 64;
       const context = canvas.getContext('2d', { willReadFrequently: true });
       // The alpha channel of one character drawn 48 px large.
       const picture = (character, family) => {
         context.clearRect(0, 0, 64, 64);
         context.font = '48px ' + family;
         context.textBaseline = 'top';
         context.fillText(character, 4, 4);
         return context.getImageData(0, 0, 64, 64).data.filter((_, i) => i % 4 === 3).join();
       };
       return stacks.map((stack) => {
         const family = stack.split(',').map((f) => f.trim()).filter((f) => !webFonts.has(f.replace(/"/g, ''))).join(', ');
         const blank = picture(' ', family);
         // A code point no font has: what a missing glyph looks like in this stack.
         const missing = picture('\u{10FFFD}', family);
         const pictures = [...'澜夜手札'].map((character) => [character, picture(character, family)]);
         const empty = pictures
           .filter(([, seen], i) => seen === blank || seen === missing || pictures.findIndex(([, other]) => other === seen) !== i)
           .map(([character]) => character);
         return { family, empty };
       });`,
    );
    assert.deepEqual(
      problems.filter((stack) => stack.empty.length > 0),
      [],
      `stacks that draw Chinese as boxes: ${JSON.stringify(problems)}`,
    );
  });

  it('loads a lazy page once, however often it is visited', async () => {
    // The page's script and style sheet are fetched through links that the loader adds to the
    // head once per run; a file already linked is not asked for again.
    const lazyLinks = () =>
      session.execute(
        `return [...document.head.querySelectorAll('link')]
           .filter((l) => new URL(l.href).pathname.startsWith('/assets/SleepListView-'))
           .map((l) => l.rel + ' ' + new URL(l.href).pathname.split('.').pop())
           .sort();`,
      );
    assert.deepEqual(await lazyLinks(), []);

    await press('aside.sidebar .nav-item');
    await waitForPath('/sleep');
    await waitFor(() => exists('aside.sidebar .nav-item.active'), { what: 'the list page' });
    assert.deepEqual(await lazyLinks(), ['modulepreload js', 'stylesheet css']);

    await press('aside.sidebar .brand');
    await waitForPath('/');
    await waitFor(() => exists('.dashboard .tonight'), { what: 'the wide home page' });
    await press('aside.sidebar .nav-item');
    await waitForPath('/sleep');
    assert.deepEqual(await lazyLinks(), ['modulepreload js', 'stylesheet css']);
  });

  it('asks for the current user once in a run', async () => {
    const me = (await apiLog()).filter((r) => r.path === '/api/me');
    assert.deepEqual(me.map((r) => r.method), ['GET']);
  });

  it('highlights 睡眠日志 in the side bar on an edit page', async () => {
    await session.navigate(`${ORIGIN}/sleep/7/edit`);
    await waitForPath('/sleep/7/edit');
    await waitForText('aside.sidebar .nav-item.active .label', '睡眠日志');
    assert.equal(await exists('aside.sidebar .brand.on'), false);
  });

  it('keeps the active side-bar item highlighted under the pointer', async () => {
    const item = 'aside.sidebar .nav-item.active';
    await waitFor(() => exists(item), { what: 'the highlighted 睡眠日志' });
    // Read once its colour transition, if any, has ended.
    const settledBackground = () =>
      waitFor(
        () =>
          session.execute(
            `const e = document.querySelector(arguments[0]);
             return e.getAnimations().length === 0 && { hovered: e.matches(':hover'), background: getComputedStyle(e).backgroundColor };`,
            item,
          ),
        { what: 'the side-bar item to settle' },
      );
    const resting = await settledBackground();
    assert.equal(resting.hovered, false);

    const { id } = await session.find(item);
    await session.command('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', duration: 0, origin: { [ELEMENT_KEY]: id }, x: 0, y: 0 }],
        },
      ],
    });
    await waitFor(() => session.execute('return document.querySelector(arguments[0]).matches(":hover");', item), {
      what: 'the pointer over the item',
    });
    assert.deepEqual(await settledBackground(), { hovered: true, background: resting.background });
  });

  it('comes back on the same route after a reload', async () => {
    await session.navigate(`${ORIGIN}/sleep/3`);
    await waitForPath('/sleep/3');
    await session.execute('window.beforeReload = true; location.reload();');
    await waitFor(
      () => session.execute("return window.beforeReload === undefined && document.readyState === 'complete';"),
      { what: 'the reloaded page' },
    );
    assert.equal(await path(), '/sleep/3');
    await waitForText('aside.sidebar .nav-item.active .label', '睡眠日志');
    assert.equal(await exists('.tonight'), false);
  });
});
