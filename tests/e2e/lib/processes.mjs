// Child processes of a test run: each in its own process group, so that stopping one also stops
// what it started, with its output kept for the failure report.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { waitFor, within } from './wait.mjs';

const STOP_GRACE_MS = 5000;
const KEPT_OUTPUT_CHARS = 20000;
// Further tries at removing a folder at the exit, while a process just killed may still add to it.
const REMOVAL_RETRIES = 5;

// What a test process made goes with it when it ends, however its tests ended: groups still
// running (a test that never reached its cleanup) are killed, then the folders given to
// removeAtExit are removed, last, since those processes may have been writing to them.
const liveGroups = new Set();
const foldersToRemove = new Set();
process.once('exit', () => {
  for (const pid of liveGroups) {
    try {
      process.kill(-pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
  }
  for (const folder of foldersToRemove) {
    rmSync(folder, { recursive: true, force: true, maxRetries: REMOVAL_RETRIES });
  }
});

// Has `folder` removed when the test process ends, after every process it started.
export function removeAtExit(folder) {
  foldersToRemove.add(folder);
}

function groupAlive(pgid) {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
}

// Whether process `pid` has ended: gone, or a zombie its parent has yet to reap.
export function processEnded(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
  } catch {
    return true;
  }
}

// The pids of the processes that `pid` has started and that still run.
function childrenOf(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((thread) =>
      readFileSync(`/proc/${pid}/task/${thread}/children`, 'utf8').split(' ').filter(Boolean).map(Number),
    );
  } catch {
    return [];
  }
}

// Every process below `pid`, at any depth, that still runs.
export function descendantsOf(pid) {
  const found = [];
  for (let next = childrenOf(pid); next.length > 0; next = next.flatMap(childrenOf)) found.push(...next);
  return found.filter((descendant) => !processEnded(descendant));
}

// The program that process `pid` runs, as its command line names it; null once it has gone.
export function programOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
  } catch {
    return null;
  }
}

export class Child {
  constructor(name, command, args, { env = process.env, extraFds = 0, stdin = false } = {}) {
    this.name = name;
    this.output = '';
    const stdio = [stdin ? 'pipe' : 'ignore', 'pipe', 'pipe'];
    for (let i = 0; i < extraFds; i += 1) stdio.push('pipe');
    this.process = spawn(command, args, { env, stdio, detached: true });
    this.exited = new Promise((resolve) => {
      this.process.once('exit', (code, signal) => resolve({ code, signal }));
    });
    this.exitStatus = null;
    if (this.process.pid) liveGroups.add(this.process.pid);
    this.exited.then((status) => {
      this.exitStatus = status;
      liveGroups.delete(this.process.pid);
    });
    this.spawned = new Promise((resolve, reject) => {
      this.process.once('spawn', resolve);
      this.process.once('error', (error) => reject(new Error(`cannot start ${name} (${command}): ${error.message}`)));
    });
    for (const stream of [this.process.stdout, this.process.stderr]) {
      stream.setEncoding('utf8');
      stream.on('data', (chunk) => this.#keep(chunk));
    }
  }

  get pid() {
    return this.process.pid;
  }

  get running() {
    return this.exitStatus === null;
  }

  #keep(chunk) {
    this.output = (this.output + chunk).slice(-KEPT_OUTPUT_CHARS);
  }

  // Sends `signal` to the process only (not its group).
  signal(signal) {
    if (this.running) this.process.kill(signal);
  }

  // Waits for the process to end by itself and returns { code, signal }.
  wait({ timeout, what } = {}) {
    return within(this.exited, { timeout, what: what ?? `${this.name} to exit` });
  }

  // The processes it has started itself that still run (not their own children).
  children() {
    return this.running ? childrenOf(this.process.pid).filter((pid) => !processEnded(pid)) : [];
  }

  // Ends the process, then the rest of its group. SIGTERM goes to the process alone: what it
  // started (the app that WebKitWebDriver started, and the app's own WebKit helpers, say) gets
  // the grace period to end by itself — WebKit's network process writes out web storage once
  // the app is gone, and a signal to the whole group would cut that short. SIGKILL to the group
  // after the grace period ends whatever is left.
  async stop() {
    const group = (signal) => {
      try {
        process.kill(-this.process.pid, signal);
      } catch {
        // The group is already gone.
      }
    };
    this.signal('SIGTERM');
    const timer = setTimeout(() => group('SIGKILL'), STOP_GRACE_MS);
    const status = await this.exited;
    await waitFor(() => !groupAlive(this.process.pid), { timeout: STOP_GRACE_MS, what: `${this.name}'s group to end` }).catch(
      () => undefined,
    );
    clearTimeout(timer);
    group('SIGKILL');
    return status;
  }

  describe() {
    return `${this.name} output:\n${this.output}`;
  }
}

// Runs a short command to its end and returns { code, stdout, stderr }.
export function run(command, args, { env = process.env } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (chunk) => { stdout += chunk; });
    child.stderr.setEncoding('utf8').on('data', (chunk) => { stderr += chunk; });
    child.once('error', reject);
    child.once('close', (code) => resolve({ code, stdout, stderr }));
  });
}
