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
import { setTimeout as delay } from 'node:timers/promises';
import { saveArtifact, startDisplay, startStandin, storeIssuedTokens } from '../tests/e2e/lib/harness.mjs';
import {
  GROUPS,
  IN_PLACE_AFTER_MS,
  SCROLLBARS_GONE_MS,
  figure,
  openBareWindow,
  placeWindow,
  runBench,
  showState,
  sizeName,
  startApp,
} from './resting_pages.mjs';
import { processTree } from './process_tree.mjs';

const WINDOW_MS = 8000;
const TICKS_PER_SECOND = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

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
// is a process re-parented out of the tree (an orphan that init reaps), or one that ends while
// the table is read (its parent's cutime holds it at the next reading).
function treeTicks(root, options) {
  const tree = processTree(root, options);
  const ticks = tree.reduce((sum, { fields }) => sum + fields.slice(11, 15).reduce((own, field) => own + Number(field), 0), 0);
  return { ticks, count: tree.length };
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
  const bareWindow = await openBareWindow(display, page);
  try {
    await delay(SCROLLBARS_GONE_MS);
    return await measureTree(bareWindow.pid, { withRoot: true });
  } finally {
    await bareWindow.stop();
  }
}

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

await runBench(async (cleanups) => {
  const display = await startDisplay();
  cleanups.push(() => display.stop());

  const bare = {};
  for (const page of ['still', 'clock', 'night']) bare[page] = await measureBarePage(display, page);

  const standin = await startStandin();
  cleanups.push(() => standin.stop());
  const session = await startApp(display, standin, cleanups);

  const rows = [];
  for (const group of GROUPS) {
    // A reset also forgets the tokens issued so far, so the page is signed in anew each time.
    await standin.reset();
    const nights = await standin.seed(group.nights());
    await storeIssuedTokens(session, standin);
    for (const state of group.states) {
      await placeWindow(session, state.size);
      const { route, inPlace } = await showState(session, state, nights);
      const app = await measureTree(session.driver.pid, { withRoot: false });
      const barePercent = bare[state.bare].percent;
      const goal = GOALS[state.bare];
      rows.push({
        state: `${state.name} (${sizeName(state.size)})`,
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
});
