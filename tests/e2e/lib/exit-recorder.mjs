// WebKitWebDriver starts the app itself and tells no one how it ended. A launcher put in the
// app's place starts the app as its own child and keeps the app's pid, its standard error, then its
// exit status, in files of the profile, so that a test can signal the app and see how it ended.
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './wait.mjs';

const LAUNCHER = path.join(path.dirname(fileURLToPath(import.meta.url)), 'exit-recording-launcher.mjs');

// Quotes `text` for a POSIX shell: one argument, nothing expanded.
function shellQuoted(text) {
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

async function readIfThere(file) {
  try {
    return await readFile(file, 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') return null;
    throw error;
  }
}

export class ExitRecorder {
  constructor(binary, folder) {
    this.binary = binary; // what WebKitWebDriver is to start in place of the app
    this.pidFile = path.join(folder, 'app.pid');
    this.exitFile = path.join(folder, 'app.exit');
    this.stderrFile = path.join(folder, 'app.stderr');
  }

  // The app's pid, once the launcher has started it.
  async pid(options = {}) {
    const text = await waitFor(() => readIfThere(this.pidFile), { what: 'the launcher to start the app', ...options });
    return Number(text);
  }

  async signal(signal) {
    process.kill(await this.pid(), signal);
  }

  // Waits for the app to end and returns { code, signal }.
  async wait(options = {}) {
    return JSON.parse(await waitFor(() => readIfThere(this.exitFile), { what: 'the app to exit', ...options }));
  }

  // What the app (with the WebKit helpers it started) wrote to standard error, once it has exited:
  // its own, where WebKitWebDriver's output mixes it with the driver's.
  async stderr(options = {}) {
    await this.wait(options);
    return readFile(this.stderrFile, 'utf8');
  }
}

// Writes the launcher for `binary` into `profile` (start the session with `binary: recorder.binary`).
export async function installExitRecorder(profile, binary) {
  const folder = path.join(profile.root, 'exit-record');
  await mkdir(folder, { recursive: true });
  const program = path.join(profile.root, 'velmora-exit-recorded');
  const command = [process.execPath, LAUNCHER, folder, binary].map(shellQuoted).join(' ');
  await writeFile(program, `#!/bin/sh\nexec ${command} "$@"\n`);
  await chmod(program, 0o755);
  return new ExitRecorder(program, folder);
}
