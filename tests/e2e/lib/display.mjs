// A private X display for one test file: Xvfb on a free display number with a session bus of its
// own, optionally with the openbox window manager (needed to close windows the way a user does).
// Without its own bus, each app would have D-Bus start a session bus for the display number, which
// outlives the run and reaches the next run on that number.
import { closeSync, existsSync, openSync, rmSync, writeSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Child, removeAtExit, run } from './processes.mjs';
import { waitFor, within } from './wait.mjs';

const SCREEN = '1600x1200x24';
const BUS_CONFIG = path.join(path.dirname(fileURLToPath(import.meta.url)), 'session-bus.conf');
// The display numbers the harness picks from. Xvfb's own pick (-displayfd alone) is the lowest
// number whose socket it can bind, and in a private network namespace, where runs side by side
// go, the abstract socket of every number is free: each such server would take :0 and replace
// the others' socket file in /tmp/.X11-unix, the only way to the display for WebKit's sandboxed
// processes (they have a network namespace of their own). So a number is claimed here through its
// lock file, as X servers claim theirs, and one that has a socket file already is passed over.
const FIRST_DISPLAY = 100;
const DISPLAY_TRIES = 100;

// Resolves with the first line `child` writes to `stream`.
function firstLine(child, stream, what) {
  return within(
    new Promise((resolve, reject) => {
      let text = '';
      stream.setEncoding('utf8');
      stream.on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.slice(0, text.indexOf('\n')).trim());
      });
      child.exited.then(() => reject(new Error(`${child.name} ended before it was ready\n${child.describe()}`)));
    }),
    { what },
  );
}

export class Display {
  constructor(xvfb, name, lock) {
    this.xvfb = xvfb;
    this.name = name; // e.g. ":103"
    this.lock = lock;
    this.bus = null;
    this.busAddress = null;
    this.windowManager = null;
  }

  // Environment entries that send X and D-Bus clients to this display and its bus.
  get env() {
    return { DISPLAY: this.name, DBUS_SESSION_BUS_ADDRESS: this.busAddress };
  }

  // Starts the display's session bus.
  async startBus() {
    this.bus = new Child('dbus-daemon', 'dbus-daemon', ['--nofork', `--config-file=${BUS_CONFIG}`, '--print-address=1']);
    await this.bus.spawned;
    this.busAddress = await firstLine(this.bus, this.bus.process.stdout, 'the session bus to report its address');
  }

  // Starts openbox on this display and waits until it manages windows.
  async startWindowManager() {
    const env = { ...process.env, ...this.env };
    this.windowManager = new Child('openbox', 'openbox', ['--sm-disable'], { env });
    await this.windowManager.spawned;
    await waitFor(async () => (await run('wmctrl', ['-m'], { env })).code === 0, {
      what: `openbox on ${this.name}\n${this.windowManager.describe()}`,
    });
  }

  // Closes the top-level window titled exactly `title` the way a window manager's close button
  // does: a WM_DELETE_WINDOW message, never a destroyed window.
  async closeWindow(title) {
    if (!this.windowManager) throw new Error('closing a window needs the display started with a window manager');
    const result = await run('wmctrl', ['-F', '-c', title], { env: { ...process.env, ...this.env } });
    if (result.code !== 0) throw new Error(`wmctrl could not close "${title}": ${result.stderr}`);
  }

  // Ids of the top-level windows titled exactly `title` (an empty list while there is none).
  async windowsTitled(title) {
    const env = { ...process.env, ...this.env };
    const result = await run('xdotool', ['search', '--onlyvisible', '--name', `^${escapeRegex(title)}$`], { env });
    return result.stdout.split('\n').filter(Boolean);
  }

  // Ids of the visible top-level windows of process `pid`.
  async windowsOf(pid) {
    const env = { ...process.env, ...this.env };
    const result = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { env });
    return result.stdout.split('\n').filter(Boolean);
  }

  async stop() {
    if (this.windowManager) await this.windowManager.stop();
    if (this.bus) await this.bus.stop();
    await this.xvfb.stop();
    rmSync(this.lock, { force: true });
  }
}

function escapeRegex(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// The lock file of display `number`, made here, or null when the number is in use.
function claimDisplay(number) {
  if (existsSync(`/tmp/.X11-unix/X${number}`)) return null;
  const lock = `/tmp/.X${number}-lock`;
  let fd;
  try {
    fd = openSync(lock, 'wx');
  } catch {
    return null;
  }
  removeAtExit(lock);
  writeSync(fd, `${String(process.pid).padStart(10)}\n`);
  closeSync(fd);
  return lock;
}

// Starts Xvfb on a display number claimed for it, so that test files can run side by side, each
// in a network namespace of its own or not.
async function startXvfb() {
  for (let number = FIRST_DISPLAY; number < FIRST_DISPLAY + DISPLAY_TRIES; number += 1) {
    const lock = claimDisplay(number);
    if (!lock) continue;
    const xvfb = new Child('Xvfb', 'Xvfb', [`:${number}`, '-displayfd', '3', '-screen', '0', SCREEN, '-nolisten', 'tcp', '-noreset'], {
      extraFds: 1,
    });
    try {
      await xvfb.spawned;
      await firstLine(xvfb, xvfb.process.stdio[3], 'Xvfb to report its display');
      return new Display(xvfb, `:${number}`, lock);
    } catch (error) {
      rmSync(lock, { force: true });
      // Xvfb ends at once when the number's socket is taken in this network namespace.
      if (xvfb.running) {
        await xvfb.stop();
        throw error;
      }
    }
  }
  throw new Error(`no free X display from :${FIRST_DISPLAY} to :${FIRST_DISPLAY + DISPLAY_TRIES - 1}`);
}

export async function startDisplay({ windowManager = false } = {}) {
  const display = await startXvfb();
  try {
    await display.startBus();
    if (windowManager) await display.startWindowManager();
  } catch (error) {
    await display.stop();
    throw error;
  }
  return display;
}
