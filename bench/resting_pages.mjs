// What the at-rest benchmarks share: the pages the app rests on, with the nights the stand-in
// serves for them, how each is shown and left to settle, the bare WebKitGTK window
// (bench/bare_window.c) that shows the same kinds of motion written the plain way, and the run's
// setup and teardown.
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { appEnv, makeProfile, startSession, waitFor } from '../tests/e2e/lib/harness.mjs';
import { Child } from '../tests/e2e/lib/processes.mjs';

const SETTLE_MS = 1000;
// WebKitGTK shows its overlay scrollbars when a page loads scrollable and fades them out some five
// seconds later, repainting all the while (a long plain page in the bare window does the same): no
// state anything rests in, so a measurement starts no earlier than this after the page has shown.
export const SCROLLBARS_GONE_MS = 6000;
const ORIGIN = 'velmora://localhost';
const APP_TITLE = 'Velmora · 澜夜手札';
export const WIDE = { width: 1120, height: 780 };
// Below the home page's 900 px breakpoint.
export const NARROW = { width: 800, height: 780 };
const MINUTE = 60_000;
const DAY = 24 * 60 * MINUTE;
const PAGES = path.join(path.dirname(fileURLToPath(import.meta.url)), 'at-rest');

export const sizeName = (size) => (size === WIDE ? 'wide' : 'narrow');

function finishedNights(count) {
  const now = Date.now();
  return Array.from({ length: count }, (_, index) => {
    const medication = now - (index + 1) * DAY;
    return {
      medication_at: new Date(medication).toISOString(),
      sleep_at: new Date(medication + 30 * MINUTE).toISOString(),
      wake_at: new Date(medication + 8 * 60 * MINUTE).toISOString(),
    };
  });
}

// The open night is the newest; it goes first, so that the seeded answer's first id is its own.
const medicatedNight = () => ({ medication_at: new Date(Date.now() - 20 * MINUTE).toISOString() });
const sleepingNight = () => ({
  medication_at: new Date(Date.now() - 50 * MINUTE).toISOString(),
  sleep_at: new Date(Date.now() - 30 * MINUTE).toISOString(),
});

// The home page in one phase of the night: `inside` matches what that phase shows once loaded, in
// the wide layout or the narrow one. A window is left on it overnight.
const homeState = (phase, name, size, inside, bare) => ({
  name,
  size,
  route: () => '/',
  ready: `.tonight.${phase}${size === WIDE ? '.wide' : ':not(.wide)'} ${inside}`,
  bare,
  allNight: true,
});

// Each group is one set of nights in the stand-in and the pages shown over it. `ready` matches once
// the page has shown its loaded content; `bare` names the bare page with the same kind of motion;
// `allNight` marks the pages a user leaves the window on overnight.
export const GROUPS = [
  {
    nights: () => finishedNights(20),
    states: [
      { name: 'history list, 20 finished nights', size: WIDE, route: () => '/sleep', ready: '.cards', bare: 'still' },
      homeState('idle', 'home, no night open', WIDE, '.big.medicate', 'still'),
      homeState('idle', 'home, no night open', NARROW, '.big.medicate', 'still'),
      { name: 'detail, finished night', size: WIDE, route: ([first]) => `/sleep/${first.id}`, ready: '.hero.done', bare: 'still' },
      { name: 'manual entry form', size: WIDE, route: () => '/sleep/new', ready: 'form.fields #new-medication', bare: 'still' },
      {
        name: 'edit form',
        size: WIDE,
        route: ([first]) => `/sleep/${first.id}/edit`,
        ready: 'form.fields #edit-medication',
        bare: 'still',
      },
    ],
  },
  {
    nights: () => [medicatedNight(), ...finishedNights(20)],
    states: [
      homeState('medicated', 'home, medicated', WIDE, '.clock', 'clock'),
      homeState('medicated', 'home, medicated', NARROW, '.clock', 'clock'),
      { name: 'detail, medicated night', size: WIDE, route: ([open]) => `/sleep/${open.id}`, ready: '.hero.medicated', bare: 'night' },
    ],
  },
  {
    nights: () => [sleepingNight(), ...finishedNights(20)],
    states: [
      homeState('sleeping', 'home, sleeping', WIDE, '.clock.running', 'night'),
      homeState('sleeping', 'home, sleeping', NARROW, '.clock.running', 'night'),
      {
        name: 'history list, sleeping night banner',
        size: WIDE,
        route: () => '/sleep',
        ready: '.active-banner.sleeping',
        bare: 'night',
        allNight: true,
      },
      {
        name: 'detail, sleeping night',
        size: WIDE,
        route: ([open]) => `/sleep/${open.id}`,
        ready: '.hero.sleeping',
        bare: 'night',
        allNight: true,
      },
    ],
  },
  {
    nights: () => finishedNights(365),
    states: [
      {
        name: 'history list, 365 finished nights',
        size: WIDE,
        route: () => '/sleep',
        ready: '.cards',
        bare: 'still',
        inPlace: true,
      },
    ],
  },
];

const ENTRANCES_PLAYED = `
  return document.getAnimations().every((a) =>
    a.playState !== 'running' || !a.effect || a.effect.getComputedTiming().iterations === Infinity);`;

export const IN_PLACE_AFTER_MS = 1000;
// Runs in the page right after the list's load: waits for its first card, then, a second later,
// reads whether the last card is in place (visible and where it ends up, through every element up
// to the list).
const LAST_CARD_IN_PLACE = `
  const [after, done] = arguments;
  const look = () => {
    const cards = document.querySelectorAll('.cards .card');
    if (cards.length === 0) { requestAnimationFrame(look); return; }
    setTimeout(() => {
      const all = document.querySelectorAll('.cards .card');
      let opacity = 1;
      let transform = 'none';
      for (let e = all[all.length - 1]; e && !e.matches('.cards'); e = e.parentElement) {
        const style = getComputedStyle(e);
        opacity *= Number(style.opacity);
        if (style.transform !== 'none') transform = style.transform;
      }
      done({ cards: all.length, opacity, transform, inPlace: opacity === 1 && transform === 'none' });
    }, after);
  };
  look();`;

// Starts an app with a profile of its own, trusting the stand-in, and returns its WebDriver session
// once its page has started; it quits with the rest of `cleanups`.
export async function startApp(display, standin, cleanups) {
  const session = await startSession({ display, profile: await makeProfile(), standin });
  cleanups.push(() => session.quit());
  try {
    await session.waitForTitle(APP_TITLE);
  } catch (error) {
    throw new Error(`${error.message}\n${session.driver.describe()}`, { cause: error });
  }
  return session;
}

// Sizes the app's window (and moves it, given x and y) and waits for its viewport to follow.
export async function placeWindow(session, rect) {
  await session.setWindowRect(rect);
  await waitFor(async () => (await session.execute('return window.innerWidth;')) === rect.width, {
    what: `a viewport ${rect.width} px wide`,
  });
}

// Whether the page still shows `state` at `route`.
export function showsState(session, state, route) {
  return session.execute(
    'return location.pathname === arguments[0] && document.querySelector(arguments[1]) !== null;',
    route,
    state.ready,
  );
}

// Goes to `state`'s page and returns once it has shown, its entrances have played and the
// scrollbars have faded; `inPlace` reports the last card of a list the state asks about.
export async function showState(session, state, nights) {
  const route = state.route(nights);
  await session.navigate(`${ORIGIN}${route}`);
  const inPlace = state.inPlace ? await session.executeAsync(LAST_CARD_IN_PLACE, IN_PLACE_AFTER_MS) : undefined;
  await waitFor(() => showsState(session, state, route), { what: `${route} to show ${state.ready}` });
  const shown = Date.now();
  // The long list's cards enter one after another.
  await waitFor(() => session.execute(ENTRANCES_PLAYED), { timeout: 60000, what: `the entrances on ${route} to end` });
  await delay(Math.max(SETTLE_MS, shown + SCROLLBARS_GONE_MS - Date.now()));
  return { route, inPlace };
}

// Opens the bare window on the local page `page` (bench/at-rest/PAGE.html) and returns it once
// the page has loaded. The caller stops it.
export async function openBareWindow(display, page, size = WIDE) {
  const profile = await makeProfile();
  const uri = pathToFileURL(path.join(PAGES, `${page}.html`)).href;
  const bareWindow = new Child('bare window', process.env.VELMORA_BARE_WINDOW, [String(size.width), String(size.height), uri], {
    env: appEnv({ display, profile }),
  });
  try {
    await bareWindow.spawned;
    await waitFor(
      () => {
        if (!bareWindow.running) throw new Error(`it exited ${JSON.stringify(bareWindow.exitStatus)}\n${bareWindow.describe()}`);
        return bareWindow.output.includes('loaded');
      },
      { what: `the bare window to load ${page}.html` },
    );
  } catch (error) {
    await bareWindow.stop();
    throw error;
  }
  return bareWindow;
}

export const figure = (value, width, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : 'n/a').padStart(width);

// Runs `bench(cleanups)` once the settings it needs are there; what it pushes onto `cleanups` is
// undone last first when it ends, fails or is interrupted (Ctrl-C in the terminal the target runs in).
export async function runBench(bench) {
  for (const name of ['VELMORA_BINARY', 'VELMORA_BARE_WINDOW', 'VELMORA_API_HOST', 'VELMORA_SIGNIN_HOST']) {
    if (!process.env[name]) throw new Error(`${name} must be set`);
  }
  const cleanups = [];
  const tearDown = async () => {
    while (cleanups.length > 0) {
      try {
        await cleanups.pop()();
      } catch {
        // Tearing down after a failed step: what is left goes with the process.
      }
    }
  };
  for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => tearDown().finally(() => process.exit(1)));
  try {
    await bench(cleanups);
  } finally {
    await tearDown();
  }
}
