// A private per-user environment for one run of the app: its own XDG data and cache homes, so
// that stored tokens and web storage never leak between runs. Reuse a profile to restart the
// app with what it stored. A profile lasts as long as the test process: the app and its WebKit
// helpers write into it until they are gone, which only the end of the process makes sure of.
import { mkdtemp, mkdir, readdir, readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { removeAtExit } from './processes.mjs';

export class Profile {
  constructor(root) {
    this.root = root;
    this.dataHome = path.join(root, 'data');
    this.cacheHome = path.join(root, 'cache');
    this.configHome = path.join(root, 'config');
  }

  get env() {
    return {
      XDG_DATA_HOME: this.dataHome,
      XDG_CACHE_HOME: this.cacheHome,
      XDG_CONFIG_HOME: this.configHome,
    };
  }

  // Whether `value` has reached the web storage files on disk (in whichever text encoding the
  // engine keeps it). WebKitWebDriver ends the app abruptly when a session closes, so a test that
  // restarts on stored state waits for this first.
  async storedOnDisk(value) {
    const needles = [Buffer.from(value, 'utf8'), Buffer.from(value, 'utf16le')];
    const files = await readdir(this.dataHome, { recursive: true, withFileTypes: true }).catch(() => []);
    for (const file of files) {
      if (!file.isFile()) continue;
      const bytes = await readFile(path.join(file.parentPath ?? file.path, file.name)).catch(() => null);
      if (bytes && needles.some((needle) => bytes.includes(needle))) return true;
    }
    return false;
  }
}

export async function makeProfile() {
  const profile = new Profile(await mkdtemp(path.join(tmpdir(), 'velmora-e2e-')));
  removeAtExit(profile.root);
  await Promise.all([profile.dataHome, profile.cacheHome, profile.configHome].map((dir) => mkdir(dir)));
  return profile;
}
