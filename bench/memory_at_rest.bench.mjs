// Resident memory of the app at rest, beside a bare WebKitGTK window in the same run (it reports;
// it never fails on a figure). A window left open all night rests on one page for hours, so what
// a page keeps as it lives shows as a slope. Every page a user leaves the window on overnight is
// opened at once, each in an app of its own (its own profile), next to the bare window's night
// page; once all have shown, nothing touches them: the resident memory (VmRSS) of each process of
// each tree (the host, WebKit's web and network processes, the sandbox's helpers) is sampled while
// they settle and over the window after that, and each process's slope over the window is fitted by
// least squares, in MB per hour.
//
// One stand-in serves one store of nights and the pages load it once, as they show: each group's
// pages are shown over its nights before the next group's are seeded.
//
//   VELMORA_BINARY=build/src/velmora VELMORA_BARE_WINDOW=build/bench/velmora_bare_window \
//   VELMORA_API_HOST=localhost:47801 VELMORA_SIGNIN_HOST=127.0.0.1:47802 \
//   VELMORA_CLIENT_ID=VelmoraStandInClient00000000000000000000 node bench/memory_at_rest.bench.mjs
// VELMORA_MEMORY_SETTLE_SECONDS (180) and VELMORA_MEMORY_WINDOW_SECONDS (600) shorten a trial run.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { saveArtifact, startDisplay, startStandin, storeIssuedTokens } from '../tests/e2e/lib/harness.mjs';
import { GROUPS, figure, openBareWindow, placeWindow, runBench, showState, showsState, sizeName, startApp } from './resting_pages.mjs';
import { processTree } from './process_tree.mjs';

function secondsSetting(name, fallback) {
  const text = process.env[name];
  if (text === undefined || text === '') return fallback;
  const seconds = Number(text);
  if (!Number.isFinite(seconds) || seconds <= 0) throw new Error(`${name} must be a number of seconds, not "${text}"`);
  return seconds;
}

const SETTLE_S = secondsSetting('VELMORA_MEMORY_SETTLE_SECONDS', 180);
const WINDOW_S = secondsSetting('VELMORA_MEMORY_WINDOW_SECONDS', 600);
// At least a dozen samples in the window, however short a trial makes it.
const INTERVAL_S = Math.min(15, WINDOW_S / 12);
const BARE_PAGE = 'night';
const ALLOWANCE_MB_PER_HOUR = 1;
const GOAL =
  `each slope of the app at most the bare ${BARE_PAGE} page's slope of the same process ` +
  `(0 where that shrank) + ${ALLOWANCE_MB_PER_HOUR} MB/h`;
// The windows overlap, each shifted from the one below, so that none is fully covered: WebKitGTK
// treats a fully covered window as hidden and stops rendering its page.
const CASCADE_STEP = { x: 48, y: 36 };

const WEBKIT_PROCESSES = { WebKitWebProcess: 'web', WebKitNetworkProcess: 'network' };

// A process's name in the table: the tree's root is the host, WebKit's processes by their role,
// others (the sandbox's helpers) by their program.
function kindOf(pid, root) {
  if (pid === root) return 'host';
  let program;
  try {
    program = path.basename(readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0]);
  } catch {
    return 'ended';
  }
  return WEBKIT_PROCESSES[program] ?? program;
}

function residentMB(pid) {
  try {
    const match = /^VmRSS:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return match ? Number(match[1]) / 1024 : undefined;
  } catch {
    return undefined; // Ended since the tree was read.
  }
}

// The resident memory of each process of one tree, sample by sample; a process that starts later
// (WebKit starting a helper anew) gets a series of its own from then on.
class TreeSamples {
  constructor(root, { withRoot }) {
    this.root = root;
    this.withRoot = withRoot;
    this.series = new Map();
  }

  // The tree's root: the host itself, or the app that WebKitWebDriver started.
  #hostPid(tree) {
    return this.withRoot ? this.root : tree.find(({ fields }) => Number(fields[1]) === this.root)?.pid;
  }

  sample(seconds) {
    const tree = processTree(this.root, { withRoot: this.withRoot });
    const host = this.#hostPid(tree);
    for (const { pid } of tree) {
      const megabytes = residentMB(pid);
      if (megabytes === undefined) continue;
      if (!this.series.has(pid)) this.series.set(pid, { pid, kind: kindOf(pid, host), samples: [] });
      this.series.get(pid).samples.push([seconds, megabytes]);
    }
  }

  // Each process's figures over the samples from `from` seconds on; a kind seen more than once
  // (two sandbox helpers) is numbered.
  summary(from) {
    const seen = new Map();
    return [...this.series.values()].map(({ pid, kind, samples }) => {
      const count = (seen.get(kind) ?? 0) + 1;
      seen.set(kind, count);
      const inWindow = samples.filter(([seconds]) => seconds >= from);
      return {
        process: count === 1 ? kind : `${kind} ${count}`,
        kind,
        pid,
        firstMB: inWindow[0]?.[1],
        lastMB: inWindow.at(-1)?.[1],
        slopeMBPerHour: slopePerHour(inWindow),
        samples,
      };
    });
  }
}

// The least-squares slope of [seconds, MB] points, in MB per hour (NaN for fewer than two).
function slopePerHour(points) {
  if (points.length < 2) return Number.NaN;
  const meanT = points.reduce((sum, [t]) => sum + t, 0) / points.length;
  const meanM = points.reduce((sum, [, m]) => sum + m, 0) / points.length;
  let covariance = 0;
  let variance = 0;
  for (const [t, m] of points) {
    covariance += (t - meanT) * (m - meanM);
    variance += (t - meanT) ** 2;
  }
  return (3600 * covariance) / variance;
}

// Samples every tree each INTERVAL_S over the settling time and the window, touching no page.
async function sampleAll(trees) {
  const started = Date.now();
  const end = SETTLE_S + WINDOW_S;
  for (let next = 0; next <= end + 1e-9; next += INTERVAL_S) {
    await delay(Math.max(0, started + next * 1000 - Date.now()));
    const seconds = (Date.now() - started) / 1000;
    for (const tree of trees) tree.sample(seconds);
  }
}

// Opens one app per all-night page, each shown over its group's nights.
async function openAllNightPages(display, standin, cleanups) {
  const windows = [];
  for (const group of GROUPS) {
    const states = group.states.filter((state) => state.allNight);
    if (states.length === 0) continue;
    // A reset also forgets the tokens issued so far; the pages already shown have loaded theirs.
    await standin.reset();
    const nights = await standin.seed(group.nights());
    for (const state of states) {
      const session = await startApp(display, standin, cleanups);
      await storeIssuedTokens(session, standin);
      const step = windows.length + 1;
      await placeWindow(session, { x: step * CASCADE_STEP.x, y: step * CASCADE_STEP.y, ...state.size });
      const { route } = await showState(session, state, nights);
      windows.push({ state, session, route, visibleBefore: await session.execute('return document.visibilityState;') });
    }
  }
  return windows;
}

// Whether the page still shows its state, read once the sampling is over.
async function stateAtEnd({ state, session, route, visibleBefore }) {
  try {
    const visibleAfter = await session.execute('return document.visibilityState;');
    return {
      stillShown: await showsState(session, state, route),
      visibility: visibleBefore === visibleAfter ? visibleAfter : `${visibleBefore}, then ${visibleAfter}`,
    };
  } catch (error) {
    return { stillShown: false, visibility: `unknown (${error.message.split('\n')[0]})` };
  }
}

const SHOWN_KINDS = ['host', 'web', 'network'];

// One line of the table: start, end and slope of the host, web and network processes, and the
// slope of the rest of the tree (the sandbox's helpers) together; a slope of a sum is the sum of
// the slopes.
function tableLine(label, processes, verdict) {
  const cells = SHOWN_KINDS.map((kind) => {
    const own = processes.filter((p) => p.kind === kind);
    const sum = (key) => (own.length === 0 ? Number.NaN : own.reduce((total, p) => total + p[key], 0));
    return `${figure(sum('firstMB'), 8)}${figure(sum('lastMB'), 7)}${figure(sum('slopeMBPerHour'), 7)}`;
  });
  const helpers = processes.filter((p) => !SHOWN_KINDS.includes(p.kind));
  const helpersSlope = helpers.length === 0 ? Number.NaN : helpers.reduce((total, p) => total + p.slopeMBPerHour, 0);
  return `${label.padEnd(44)}${cells.join(' ')}${figure(helpersSlope, 9)}  ${verdict}`;
}

function verdictOf(processes) {
  const judged = processes.filter((p) => p.met !== null);
  if (judged.length === 0) return 'n/a';
  const missed = judged.filter((p) => !p.met);
  if (missed.length === 0) return 'met';
  return `missed: ${missed.map((p) => `${p.process} ${figure(p.slopeMBPerHour, 0)} > ${figure(p.ceilingMBPerHour, 0)}`).join(', ')}`;
}

function printTable(rows, bare) {
  console.log(
    `Resident memory at rest (VmRSS, MB): ${SETTLE_S} s to settle, then ${WINDOW_S} s sampled every ${INTERVAL_S} s; ` +
      'MB/h: slope by least squares over those',
  );
  console.log(`${''.padEnd(44)}${SHOWN_KINDS.map((kind) => kind.padStart(15).padEnd(22)).join(' ')}${'helpers'.padStart(9)}`);
  const heads = SHOWN_KINDS.map(() => `${'start'.padStart(8)}${'end'.padStart(7)}${'MB/h'.padStart(7)}`);
  console.log(`${'state'.padEnd(44)}${heads.join(' ')}${'MB/h'.padStart(9)}  goal`);
  for (const row of rows) {
    console.log(tableLine(row.state, row.processes, verdictOf(row.processes)));
    if (!row.stillShown) console.log('  (the page no longer showed its state at the end)');
    if (row.visibility !== 'visible') console.log(`  (the page was ${row.visibility}, not the visible page it is left as)`);
  }
  console.log(tableLine(`bare window, ${BARE_PAGE} page (wide)`, bare, ''));
  const all = rows.flatMap((row) => row.processes).filter((p) => p.met !== null);
  const missed = all.filter((p) => !p.met);
  console.log(`Goal: ${GOAL}: ${missed.length === 0 ? 'met' : `missed by ${missed.length} of ${all.length} processes`}.`);
  console.log('The goal is information only; each process and its samples are in the JSON.');
}

await runBench(async (cleanups) => {
  const display = await startDisplay();
  cleanups.push(() => display.stop());
  const standin = await startStandin();
  cleanups.push(() => standin.stop());

  const bareWindow = await openBareWindow(display, BARE_PAGE);
  cleanups.push(() => bareWindow.stop());
  const windows = await openAllNightPages(display, standin, cleanups);

  const bareTree = new TreeSamples(bareWindow.pid, { withRoot: true });
  for (const window of windows) window.tree = new TreeSamples(window.session.driver.pid, { withRoot: false });
  await sampleAll([bareTree, ...windows.map((window) => window.tree)]);

  const bare = bareTree.summary(SETTLE_S);
  const bareSlope = (kind) => bare.find((p) => p.kind === kind)?.slopeMBPerHour ?? 0;
  const rows = [];
  for (const window of windows) {
    const { state, route, tree } = window;
    const processes = tree.summary(SETTLE_S).map((p) => {
      const bareSlopeMBPerHour = bareSlope(p.kind);
      // The bare window letting some memory go over the window (a collection) is no floor below
      // keeping it flat.
      const ceilingMBPerHour = Math.max(bareSlopeMBPerHour, 0) + ALLOWANCE_MB_PER_HOUR;
      // A process that lived through less than two samples of the window has no slope to judge.
      const met = Number.isFinite(p.slopeMBPerHour) ? p.slopeMBPerHour <= ceilingMBPerHour : null;
      return { ...p, bareSlopeMBPerHour, ceilingMBPerHour, met };
    });
    rows.push({
      state: `${state.name} (${sizeName(state.size)})`,
      route,
      window: state.size,
      ...(await stateAtEnd(window)),
      processes,
    });
  }

  printTable(rows, bare);
  const file = await saveArtifact(
    'bench-memory-at-rest.json',
    `${JSON.stringify(
      {
        binary: process.env.VELMORA_BINARY,
        settleSeconds: SETTLE_S,
        windowSeconds: WINDOW_S,
        intervalSeconds: INTERVAL_S,
        environment: { TZ: process.env.TZ ?? null, LANG: process.env.LANG ?? null },
        goal: GOAL,
        met: rows.every((row) => row.processes.every((p) => p.met !== false)),
        bare: { page: BARE_PAGE, window: 'wide', processes: bare },
        states: rows,
      },
      null,
      2,
    )}\n`,
  );
  console.log(`Written to ${file}`);
});
