// The app started directly, without WebDriver: for what a user does to the window itself
// (closing it) and for signals sent to the process.
import { Child } from './processes.mjs';
import { waitFor } from './wait.mjs';

export class AppProcess {
  constructor(child, display) {
    this.child = child;
    this.display = display;
  }

  // Waits until a visible top-level window titled `title` exists.
  waitForWindow(title = 'Velmora', options = {}) {
    return waitFor(
      async () => {
        if (!this.child.running) throw new Error(`the app exited ${JSON.stringify(this.child.exitStatus)}`);
        return (await this.display.windowsTitled(title)).length > 0;
      },
      { what: `a window titled "${title}"\n${this.child.describe()}`, ...options },
    );
  }

  // Closes the window as its close button does (needs the display's window manager).
  closeWindow(title = 'Velmora') {
    return this.display.closeWindow(title);
  }

  signal(signal) {
    this.child.signal(signal);
  }

  // Waits for the app to end by itself; returns { code, signal }.
  wait(options) {
    return this.child.wait(options);
  }

  get output() {
    return this.child.output;
  }

  // Ends the app if it still runs (cleanup after a failed test).
  stop() {
    return this.child.stop();
  }
}

export async function startAppProcess({ binary, env, args = [], display }) {
  const child = new Child('velmora', binary, args, { env });
  await child.spawned;
  return new AppProcess(child, display);
}
