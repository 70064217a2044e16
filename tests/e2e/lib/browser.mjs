// A recording "default browser" for one profile: a desktop entry in the profile's XDG data home
// that takes https, http and mailto links (and, like a browser, HTML files), made the default in
// its XDG config home, whose program appends each URL it is given to a file, one a line. Whatever
// the app hands to the desktop's default handler (GIO reads these folders) lands in that file
// instead of a real browser.
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { waitFor } from './wait.mjs';

const DESKTOP_ID = 'velmora-recording-browser.desktop';
const TYPES = [...['https', 'http', 'mailto'].map((scheme) => `x-scheme-handler/${scheme}`), 'text/html'];

// Quotes `text` for a POSIX shell: one argument, nothing expanded.
function shellQuoted(text) {
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

// Quotes `text` as one argument of a desktop entry's Exec key: the argument quoting first, then
// the escapes of the key's string value, and "%" doubled so that it is no field code.
function execQuoted(text) {
  const quoted = `"${text.replace(/["`$\\]/g, '\\$&')}"`;
  return quoted.replaceAll('\\', '\\\\').replaceAll('%', '%%');
}

export class RecordingBrowser {
  constructor(log) {
    this.log = log;
  }

  // The URLs opened so far, in order (a line still being written is left out).
  async opened() {
    let text;
    try {
      text = await readFile(this.log, 'utf8');
    } catch (error) {
      if (error.code === 'ENOENT') return [];
      throw error;
    }
    const lines = text.split('\n');
    lines.pop();
    return lines;
  }

  // Waits until at least `count` URLs were opened and returns all of them.
  waitForOpened(count = 1, options = {}) {
    return waitFor(
      async () => {
        const urls = await this.opened();
        return urls.length >= count && urls;
      },
      { what: `${count} URL(s) opened in the recording browser`, ...options },
    );
  }
}

// Installs the recording browser in `profile`, whose XDG homes the app gets anyway. Install it
// before the app starts: GIO reads its folders once.
export async function installRecordingBrowser(profile) {
  const applications = path.join(profile.dataHome, 'applications');
  const program = path.join(profile.root, 'recording-browser');
  const log = path.join(profile.root, 'opened-urls.log');
  await mkdir(applications, { recursive: true });
  await mkdir(profile.configHome, { recursive: true });

  await writeFile(program, `#!/bin/sh\nfor url in "$@"; do printf '%s\\n' "$url"; done >> ${shellQuoted(log)}\n`);
  await chmod(program, 0o755);
  await writeFile(
    path.join(applications, DESKTOP_ID),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Recording browser',
      `Exec=${execQuoted(program)} %u`,
      `MimeType=${TYPES.map((type) => `${type};`).join('')}`,
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  await writeFile(
    path.join(profile.configHome, 'mimeapps.list'),
    ['[Default Applications]', ...TYPES.map((type) => `${type}=${DESKTOP_ID}`), ''].join('\n'),
  );
  return new RecordingBrowser(log);
}
