// A private X display for one test file: Xvfb on a free display number, optionally with the
// openbox window manager (needed to close windows the way a user does).
import { Child, run } from './processes.mjs';
import { waitFor, within } from './wait.mjs';

const SCREEN = '1600x1200x24';

export class Display {
  constructor(xvfb, name) {
    this.xvfb = xvfb;
    this.name = name; // e.g. ":3"
    this.windowManager = null;
  }

  // Environment entries that send X clients to this display.
  get env() {
    return { DISPLAY: this.name };
  }

  // Starts openbox on this display and waits until it manages windows.
  async startWindowManager() {
    const env = { ...process.env, DISPLAY: this.name };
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
  const number = await within(
    new Promise((resolve, reject) => {
      let text = '';
      const fd = xvfb.process.stdio[3];
      fd.setEncoding('utf8');
      fd.on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.trim());
      });
      xvfb.exited.then(() => reject(new Error(`Xvfb ended before it was ready\n${xvfb.describe()}`)));
    }),
    { what: 'Xvfb to report its display' },
  );
  const display = new Display(xvfb, `:${number}`);
  if (windowManager) {
    try {
      await display.startWindowManager();
    } catch (error) {
      await display.stop();
      throw error;
    }
  }
  return display;
}
