// Processor time of the app at rest, page by page, beside a bare WebKitGTK window in the same run
// (it reports; it never fails on a time). The app stays open all night, so each page it rests on
// is measured once it has shown, its entrances have played and WebKit's scrollbars have faded:
// the processor time of the whole process tree (the host and every process below it: WebKit's web
// and network processes, the sandbox's helpers) over a fixed window, as % of one core. The bare
// window (bench/bare_window.c) shows local pages with the same kinds of motion written the plain
// way: a still page, a clock that ticks each second, and the sleeping night's pulse and breathing
// clock.
//
//   VELMORA_BINARY=build/src/velmora VELMORA_BARE_WINDOW=build/bench/velmora_bare_window \
//   VELMORA_API_HOST=localhost:47801 VELMORA_SIGNIN_HOST=127.0.0.1:47802 \
//   VELMORA_CLIENT_ID=VelmoraStandInClient00000000000000000000 node bench/at_rest.bench.mjs
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath, pathToFileURL } from 'node:url';
import {
  appEnv,
  makeProfile,
  saveArtifact,
  startDisplay,
  startSession,
  startStandin,
  storeIssuedTokens,
  waitFor,
} from '../tests/e2e/lib/harness.mjs';
import { Child } from '../tests/e2e/lib/processes.mjs';

const WINDOW_MS = 8000;
const SETTLE_MS = 1000;
// WebKitGTK shows its overlay scrollbars when a page loads scrollable and fades them out some five
// seconds later, repainting all the while (a long plain page in the bare window does the same): no
// state anything rests in, so a window starts no earlier than this after the page has shown.
const SCROLLBARS_GONE_MS = 6000;
const IN_PLACE_AFTER_MS = 1000;
const ORIGIN = 'velmora://localhost';
const WIDE = { width: 1120, height: 780 };
// Below the home page's 900 px breakpoint.
const NARROW = { width: 800, height: 780 };
const MINUTE = 60_000;
const DAY = 24 * 60 * MINUTE;
const TICKS_PER_SECOND = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
const PAGES = path.join(path.dirname(fileURLToPath(import.meta.url)), 'at-rest');

// Pages where nothing moves by design (a clock that ticks each second included) against a fixed
// ceiling, pages with endless motion against the bare window's night page.
const STILL_GOAL = { text: 'at most 2 % of a core', met: (app) => app <= 2 };
const GOALS = {
  still: STILL_GOAL,
  clock: STILL_GOAL,
  night: { text: 'at most 1.25 x the bare night page', met: (app, bare) => app <= 1.25 * bare },
};

// The processor time a process tree has used so far, in clock ticks. Each process counts its own
// time (all its threads, living and ended: utime, stime) and that of the children it has reaped
// (cutime, cstime). So a process that ends inside the window still counts once its parent in the
// tree has waited for it, and one that starts inside it counts from its start; what cannot be read
// is a process re-parented out of the tree (an orphan that init reaps). Fields after the command
// name's closing parenthesis: field n of proc(5) is fields[n - 3].
function treeTicks(root, { withRoot }) {
  const processes = new Map();
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue; // Ended while the table was read; its parent's cutime holds it.
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const pid = Number(name);
    const ppid = Number(fields[1]);
    processes.set(pid, fields.slice(11, 15).reduce((sum, field) => sum + Number(field), 0));
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  let ticks = 0;
  let count = 0;
  const pending = withRoot ? [root] : [...(children.get(root) ?? [])];
  while (pending.length > 0) {
    const pid = pending.pop();
    if (!processes.has(pid)) continue;
    ticks += processes.get(pid);
    count += 1;
    pending.push(...(children.get(pid) ?? []));
  }
  return { ticks, count };
}

// % of one core the tree used over the window.
async function measureTree(root, options) {
  const first = treeTicks(root, options);
  const started = process.hrtime.bigint();
  await delay(WINDOW_MS);
  const last = treeTicks(root, options);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  if (last.count === 0) throw new Error(`no process left below ${root}`);
  return { percent: (100 * (last.ticks - first.ticks)) / TICKS_PER_SECOND / seconds, processes: last.count };
}

async function measureBarePage(display, page) {
  const binary = process.env.VELMORA_BARE_WINDOW;
  const profile = await makeProfile();
  const uri = pathToFileURL(path.join(PAGES, `${page}.html`)).href;
  const bareWindow = new Child('bare window', binary, [String(WIDE.width), String(WIDE.height), uri], {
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
    await delay(SCROLLBARS_GONE_MS);
    return await measureTree(bareWindow.pid, { withRoot: true });
  } finally {
    await bareWindow.stop();
  }
}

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

// Each group is one set of nights in the stand-in and the pages shown over it. `ready` matches once
// the page has shown its loaded content; `bare` names the bare page with the same kind of motion.
const GROUPS = [
  {
    nights: () => finishedNights(20),
    states: [
      { name: 'history list, 20 finished nights', size: WIDE, route: () => '/sleep', ready: '.cards', bare: 'still' },
      { name: 'home, no night open', size: WIDE, route: () => '/', ready: '.tonight.idle.wide .big.medicate', bare: 'still' },
      { name: 'home, no night open', size: NARROW, route: () => '/', ready: '.tonight.idle:not(.wide) .big.medicate', bare: 'still' },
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
      { name: 'home, medicated', size: WIDE, route: () => '/', ready: '.tonight.medicated.wide .clock', bare: 'clock' },
      { name: 'home, medicated', size: NARROW, route: () => '/', ready: '.tonight.medicated:not(.wide) .clock', bare: 'clock' },
      { name: 'detail, medicated night', size: WIDE, route: ([open]) => `/sleep/${open.id}`, ready: '.hero.medicated', bare: 'night' },
    ],
  },
  {
    nights: () => [sleepingNight(), ...finishedNights(20)],
    states: [
      { name: 'home, sleeping', size: WIDE, route: () => '/', ready: '.tonight.sleeping.wide .clock.running', bare: 'night' },
      {
        name: 'home, sleeping',
        size: NARROW,
        route: () => '/',
        ready: '.tonight.sleeping:not(.wide) .clock.running',
        bare: 'night',
      },
      {
        name: 'history list, sleeping night banner',
        size: WIDE,
        route: () => '/sleep',
        ready: '.active-banner.sleeping',
        bare: 'night',
      },
      { name: 'detail, sleeping night', size: WIDE, route: ([open]) => `/sleep/${open.id}`, ready: '.hero.sleeping', bare: 'night' },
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

async function resize(session, { width, height }) {
  await session.setWindowRect({ width, height });
  await waitFor(async () => (await session.execute('return window.innerWidth;')) === width, {
    what: `a viewport ${width} px wide`,
  });
}

async function showState(session, state, nights) {
  const route = state.route(nights);
  await session.navigate(`${ORIGIN}${route}`);
  const inPlace = state.inPlace ? await session.executeAsync(LAST_CARD_IN_PLACE, IN_PLACE_AFTER_MS) : undefined;
  await waitFor(
    () =>
      session.execute(
        'return location.pathname === arguments[0] && document.querySelector(arguments[1]) !== null;',
        route,
        state.ready,
      ),
    { what: `${route} to show ${state.ready}` },
  );
  const shown = Date.now();
  // The long list's cards enter one after another.
  await waitFor(() => session.execute(ENTRANCES_PLAYED), { timeout: 60000, what: `the entrances on ${route} to end` });
  await delay(Math.max(SETTLE_MS, shown + SCROLLBARS_GONE_MS - Date.now()));
  return { route, inPlace };
}

const figure = (value, width, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : 'n/a').padStart(width);

function printTable(rows, bare) {
  console.log(`Processor time at rest: % of one core over ${WINDOW_MS / 1000} s, whole process tree`);
  console.log(`${'state'.padEnd(50)}${'app %'.padStart(8)}  ${'bare page'.padEnd(10)}${'bare %'.padStart(7)}${'app/bare'.padStart(10)}  goal`);
  for (const row of rows) {
    const goal = row.goal ? `${row.goal} (${row.met ? 'met' : 'missed'})` : '';
    console.log(
      `${row.state.padEnd(50)}${figure(row.app, 8)}  ${row.barePage.padEnd(10)}${figure(row.bare, 7)}${figure(row.ratio, 10, 2)}  ${goal}`,
    );
  }
  console.log(`bare window alone: ${Object.entries(bare).map(([page, m]) => `${page} ${figure(m.percent, 0)} %`).join(', ')}`);
  for (const row of rows.filter((r) => r.inPlace)) {
    const { cards, opacity, transform, inPlace } = row.inPlace;
    console.log(
      `${row.state}: last of ${cards} cards ${IN_PLACE_AFTER_MS / 1000} s after the list showed: opacity ${opacity.toFixed(2)}, ` +
        `transform ${transform} (goal: in place; ${inPlace ? 'met' : 'missed'})`,
    );
  }
  console.log('The goals are information only.');
}

for (const name of ['VELMORA_BINARY', 'VELMORA_BARE_WINDOW', 'VELMORA_API_HOST', 'VELMORA_SIGNIN_HOST']) {
  if (!process.env[name]) throw new Error(`${name} must be set`);
}
const cleanups = [];
async function tearDown() {
  while (cleanups.length > 0) {
    try {
      await cleanups.pop()();
    } catch {
      // Tearing down after a failed step: what is left goes with the process.
    }
  }
}
// Interrupted (Ctrl-C in the terminal the target runs in): the same teardown, then out.
for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => tearDown().finally(() => process.exit(1)));
try {
  const display = await startDisplay();
  cleanups.push(() => display.stop());

  const bare = {};
  for (const page of ['still', 'clock', 'night']) bare[page] = await measureBarePage(display, page);

  const standin = await startStandin();
  cleanups.push(() => standin.stop());
  const profile = await makeProfile();
  const session = await startSession({ display, profile, standin });
  cleanups.push(() => session.quit());
  await session.waitForTitle('Velmora · 澜夜手札');

  const rows = [];
  for (const group of GROUPS) {
    // A reset also forgets the tokens issued so far, so the page is signed in anew each time.
    await standin.reset();
    const nights = await standin.seed(group.nights());
    await storeIssuedTokens(session, standin);
    for (const state of group.states) {
      await resize(session, state.size);
      const { route, inPlace } = await showState(session, state, nights);
      const app = await measureTree(session.driver.pid, { withRoot: false });
      const barePercent = bare[state.bare].percent;
      const goal = GOALS[state.bare];
      rows.push({
        state: `${state.name} (${state.size === WIDE ? 'wide' : 'narrow'})`,
        route,
        window: state.size,
        app: app.percent,
        processes: app.processes,
        barePage: state.bare,
        bare: barePercent,
        ratio: app.percent / barePercent,
        goal: goal?.text,
        met: goal?.met(app.percent, barePercent),
        inPlace,
      });
    }
  }

  printTable(rows, bare);
  const file = await saveArtifact(
    'bench-at-rest.json',
    `${JSON.stringify(
      {
        binary: process.env.VELMORA_BINARY,
        windowSeconds: WINDOW_MS / 1000,
        ticksPerSecond: TICKS_PER_SECOND,
        bare: Object.fromEntries(Object.entries(bare).map(([page, m]) => [page, { percent: m.percent, processes: m.processes }])),
        states: rows,
      },
      null,
      2,
    )}\n`,
  );
  console.log(`Written to ${file}`);
} finally {
  await tearDown();
}
