// Start-up of the app beside a bare WebKitGTK window in the same run (it reports; it never fails on
// a time): from launch to the window's first picture of its page, read from the X server, and to
// the first request to a server (the app's to its API, on a signed-in profile; the bare page's
// beacon), as medians of rounds that alternate the two. Three web-font services: the stand-in's,
// answering at once; one that fails at once (nothing listens on its port); and the stand-in's
// holding every request unanswered. Then where the app's own start-up goes: the host, from launch
// to its window on the screen (it navigates as it shows the window), and the page, from the start
// of its navigation to its first request, read from the page's own timings in rounds under
// WebDriver.
//
//   VELMORA_BINARY=build/src/velmora VELMORA_BARE_WINDOW=build/bench/velmora_bare_window \
//   VELMORA_API_HOST=localhost:47801 VELMORA_SIGNIN_HOST=127.0.0.1:47802 \
//   VELMORA_CLIENT_ID=VelmoraStandInClient00000000000000000000 VELMORA_FONT_URL=<the build's> \
//   node bench/startup.bench.mjs     (VELMORA_BENCH_ROUNDS: rounds per service, default 9)
import http from 'node:http';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath, pathToFileURL } from 'node:url';
import {
  appEnv,
  fontsPortOfBuild,
  makeProfile,
  makeSignedInProfile,
  startApp,
  startDisplay,
  startSession,
  startStandin,
  waitFor,
} from '../tests/e2e/lib/harness.mjs';
import { Child } from '../tests/e2e/lib/processes.mjs';
import { WindowGlance } from '../tests/e2e/lib/window-picture.mjs';
import { WIDE, figure, runBench } from './resting_pages.mjs';

const ROUNDS = Number(process.env.VELMORA_BENCH_ROUNDS ?? 9);
const PAGE_ROUNDS = 5;
// Longer than any start here; a page that waits for a sheet that never comes is never drawn.
const GIVE_UP_MS = 15000;
const BARE_PAGE = path.join(path.dirname(fileURLToPath(import.meta.url)), 'startup', 'bare.html');
const FONT_SHEET = '/css2';
// Between two looks at the window: the watching should cost the start it watches little.
const WINDOW_POLL_MS = 5;

const SERVICES = [
  { name: 'answers at once', fonts: true, hold: false },
  { name: 'fails at once', fonts: false, hold: false },
  { name: 'never answers', fonts: true, hold: true },
];

const median = (values) => {
  const known = values.filter(Number.isFinite).sort((a, b) => a - b);
  if (known.length < values.length / 2) return NaN;
  const middle = Math.floor(known.length / 2);
  return known.length % 2 ? known[middle] : (known[middle - 1] + known[middle]) / 2;
};

// Watches a window being started at `launched` (ms since the epoch) by process `pid`: when the
// process first has a window on the screen and when the window first shows a page of the theme
// with its text. A picture is read every few milliseconds (the median time from one reading's start
// to the next is `reading`), so `drawn` is late by at most that.
async function watchWindow(display, glance, pid, launched) {
  const readings = [];
  let shown = NaN;
  for (;;) {
    const now = Date.now();
    if (now - launched > GIVE_UP_MS) return { shown: shown - launched, drawn: NaN, reading: median(readings) };
    const [windowId] = await display.windowsOf(pid);
    if (windowId === undefined) {
      await delay(WINDOW_POLL_MS);
      continue;
    }
    if (Number.isNaN(shown)) shown = Date.now();
    const before = Date.now();
    const picture = await glance.read(windowId);
    readings.push(Date.now() - before + WINDOW_POLL_MS);
    if (picture?.drawn) return { shown: shown - launched, drawn: before - launched, reading: median(readings) };
    await delay(WINDOW_POLL_MS);
  }
}

// A local listener for the bare page's beacon: when each request arrived.
async function startBeacon() {
  const arrivals = [];
  const server = http.createServer((req, res) => {
    arrivals.push(Date.now());
    res.writeHead(204, { 'Cache-Control': 'no-store' });
    res.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/beacon`,
    firstSince: (since) => arrivals.find((at) => at >= since),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// One start of the app on the signed-in `profile`, then its end.
async function startTheApp(display, glance, standin, profile) {
  const launched = Date.now();
  const app = await startApp({ display, profile, standin });
  try {
    const window = await watchWindow(display, glance, app.child.process.pid, launched);
    const request = await waitFor(async () => (await standin.requests((r) => r.port === 'api' && r.at >= launched))[0], {
      timeout: GIVE_UP_MS,
      what: 'the first request to the server',
    }).catch(() => null);
    return { ...window, request: request ? request.at - launched : NaN };
  } finally {
    app.signal('SIGTERM');
    await app.wait();
  }
}

// One start of the bare window on the trivial dark page, then its end.
async function startTheBareWindow(display, glance, beacon) {
  const uri = `${pathToFileURL(BARE_PAGE).href}?beacon=${encodeURIComponent(beacon.url)}`;
  const launched = Date.now();
  const bare = new Child('bare window', process.env.VELMORA_BARE_WINDOW, [String(WIDE.width), String(WIDE.height), uri], {
    env: appEnv({ display, profile: await makeProfile() }),
  });
  try {
    await bare.spawned;
    const window = await watchWindow(display, glance, bare.process.pid, launched);
    const request = await waitFor(() => beacon.firstSince(launched), { timeout: GIVE_UP_MS, what: 'the beacon' }).catch(() => undefined);
    return { ...window, request: request === undefined ? NaN : request - launched };
  } finally {
    await bare.stop();
  }
}

// The page's own timings from the start of its navigation, on a signed-in start under WebDriver.
// (WebKit keeps no resource timings for the app's own scheme.)
const PAGE_TIMINGS = `
  const [navigation] = performance.getEntriesByType('navigation');
  const [paint] = performance.getEntriesByName('first-contentful-paint');
  return {
    origin: performance.timeOrigin,
    document: navigation.responseEnd,
    scriptsRun: navigation.domContentLoadedEventStart,
    loaded: navigation.loadEventStart,
    painted: paint ? paint.startTime : NaN,
  };`;

async function pageTimings(display, standin, profile) {
  const session = await startSession({ display, profile, standin });
  try {
    await waitFor(
      () => session.execute(`return performance.getEntriesByType('navigation')[0]?.loadEventEnd > 0
        && performance.getEntriesByName('first-contentful-paint').length > 0;`),
      { what: 'the page loaded and painted' },
    );
    const timings = await session.execute(PAGE_TIMINGS);
    const request = await waitFor(async () => (await standin.requests((r) => r.port === 'api' && r.at >= timings.origin))[0], {
      what: 'the first request to the server',
    });
    return { ...timings, request: request.at - timings.origin };
  } finally {
    await session.quit();
  }
}

function printStartTable(rows) {
  console.log(`Start-up: medians of ${ROUNDS} rounds, app and bare window alternating; ms from launch`);
  console.log(
    `${'web-font service'.padEnd(18)}${'app picture'.padStart(13)}${'bare picture'.padStart(14)}${'app/bare'.padStart(10)}` +
      `${'app request'.padStart(13)}${'bare beacon'.padStart(13)}${'app/bare'.padStart(10)}`,
  );
  for (const { service, app, bare } of rows) {
    console.log(
      `${service.padEnd(18)}${figure(app.drawn, 13, 0)}${figure(bare.drawn, 14, 0)}${figure(app.drawn / bare.drawn, 10, 2)}` +
        `${figure(app.request, 13, 0)}${figure(bare.request, 13, 0)}${figure(app.request / bare.request, 10, 2)}`,
    );
  }
  const reading = median(rows.flatMap(({ app, bare }) => [app.reading, bare.reading]));
  console.log(`(n/a: not in ${GIVE_UP_MS / 1000} s in most rounds; a picture is read every ${figure(reading, 0, 0)} ms, so a first picture is late by up to that)`);
}

function printSplit(host, page) {
  console.log('\nWhere the app\'s own start-up goes (web-font service failing at once), medians, ms:');
  console.log(`  host, launch to its window on the screen:        app ${figure(host.app, 5, 0)}   bare window ${figure(host.bare, 5, 0)}`);
  console.log(`  page, under WebDriver, from its navigation's start (${PAGE_ROUNDS} rounds):`);
  const steps = [
    ['the entry page answered', page.document],
    ['its scripts run (DOMContentLoaded)', page.scriptsRun],
    ['the load event', page.loaded],
    ['its first picture (first contentful paint)', page.painted],
    ['the first request at the server', page.request],
  ];
  for (const [name, value] of steps) console.log(`    ${name.padEnd(40)}${figure(value, 6, 0)}`);
}

await runBench(async (cleanups) => {
  if (fontsPortOfBuild() === undefined) throw new Error("VELMORA_FONT_URL must name the stand-in's web-font service (a build of ./dev test)");
  const display = await startDisplay();
  cleanups.push(() => display.stop());
  const glance = new WindowGlance(display);
  cleanups.push(() => glance.stop());
  const beacon = await startBeacon();
  cleanups.push(() => beacon.close());

  const rows = [];
  let split;
  for (const service of SERVICES) {
    const standin = await startStandin(service.fonts ? {} : { fontsPort: undefined });
    try {
      const profile = await makeSignedInProfile({ display, standin });
      if (service.hold) await standin.holdNext({ path: FONT_SHEET, count: 1_000_000 });
      const app = [];
      const bare = [];
      for (let round = 0; round < ROUNDS; round += 1) {
        const pair = [async () => app.push(await startTheApp(display, glance, standin, profile)), async () => bare.push(await startTheBareWindow(display, glance, beacon))];
        if (round % 2) pair.reverse();
        for (const start of pair) await start();
        process.stderr.write(`${service.name}: round ${round + 1} of ${ROUNDS}\n`);
      }
      const medians = (starts) => Object.fromEntries(['shown', 'drawn', 'request', 'reading'].map((key) => [key, median(starts.map((s) => s[key]))]));
      rows.push({ service: service.name, app: medians(app), bare: medians(bare) });
      if (!service.fonts) {
        const pages = [];
        for (let round = 0; round < PAGE_ROUNDS; round += 1) pages.push(await pageTimings(display, standin, profile));
        split = {
          host: { app: rows.at(-1).app.shown, bare: rows.at(-1).bare.shown },
          page: Object.fromEntries(['document', 'scriptsRun', 'loaded', 'painted', 'request'].map((key) => [key, median(pages.map((p) => p[key]))])),
        };
      }
    } finally {
      await standin.release().catch(() => undefined);
      await standin.stop();
    }
  }
  printStartTable(rows);
  printSplit(split.host, split.page);
});
