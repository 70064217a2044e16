// A private X display for one test file: Xvfb on a free display number with a session bus of its
// own, optionally with the openbox window manager (needed to close windows the way a user does).
// Without its own bus, each app would have D-Bus start a session bus for the display number, which
// outlives the run and reaches the next run on that number.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Child, run } from './processes.mjs';
import { waitFor, within } from './wait.mjs';

const SCREEN = '1600x1200x24';
const BUS_CONFIG = path.join(path.dirname(fileURLToPath(import.meta.url)), 'session-bus.conf');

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
  constructor(xvfb, name) {
    this.xvfb = xvfb;
    this.name = name; // e.g. ":3"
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

  async stop() {
    if (this.windowManager) await this.windowManager.stop();
    if (this.bus) await this.bus.stop();
    await this.xvfb.stop();
  }
}

function escapeRegex(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// Starts Xvfb on a display number it picks itself (-displayfd), so that test files can run side
// by side.
export async function startDisplay({ windowManager = false } = {}) {
  const xvfb = new Child('Xvfb', 'Xvfb', ['-displayfd', '3', '-screen', '0', SCREEN, '-nolisten', 'tcp', '-noreset'], {
    extraFds: 1,
  });
  await xvfb.spawned;
  const number = await firstLine(xvfb, xvfb.process.stdio[3], 'Xvfb to report its display');
  const display = new Display(xvfb, `:${number}`);
  try {
    await display.startBus();
    if (windowManager) await display.startWindowManager();
  } catch (error) {
    await display.stop();
    throw error;
  }
  return display;
}
