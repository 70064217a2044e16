// A client for tests: starts the stand-in as a child process, waits for its
// ready line and scripts it through the control API.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as delay } from 'node:timers/promises';

const SERVER = path.join(path.dirname(fileURLToPath(import.meta.url)), 'server.mjs');
const READY_TIMEOUT_MS = 20000;
const STOP_TIMEOUT_MS = 5000;
const APPROVE_WAIT_MS = 10000;
const APPROVE_RETRY_MS = 50;

export class ControlError extends Error {
  constructor(method, route, status, body) {
    super(`${method} ${route} answered ${status}: ${body}`);
    this.status = status;
  }
}

// Talks to a running stand-in; `ready` is its parsed ready line.
export class Standin {
  constructor(ready, { child = null, ownedStateDir = null } = {}) {
    this.apiHost = ready.apiHost;
    this.signinHost = ready.signinHost;
    this.control = ready.control;
    this.fontsOrigin = ready.fonts ?? null;
    this.caPath = ready.ca;
    this.apiBase = `https://${ready.apiHost}/api`;
    this.providerBase = `https://${ready.signinHost}/application/o/velmora-cli/`;
    this.child = child;
    this.ownedStateDir = ownedStateDir;
  }

  async call(method, route, body) {
    const res = await fetch(`${this.control}${route}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new ControlError(method, route, res.status, text);
    return text === '' ? undefined : JSON.parse(text);
  }

  ca() {
    return readFile(this.caPath, 'utf8');
  }

  // Approves the newest pending device code (or the one with userCode),
  // waiting up to waitMs for the app to have asked for one.
  async approve({ userCode, waitMs = APPROVE_WAIT_MS } = {}) {
    return this.#settle('/control/approve', userCode, waitMs);
  }

  async deny({ userCode, waitMs = APPROVE_WAIT_MS } = {}) {
    return this.#settle('/control/deny', userCode, waitMs);
  }

  async #settle(route, userCode, waitMs) {
    const body = userCode === undefined ? {} : { user_code: userCode };
    const deadline = Date.now() + waitMs;
    for (;;) {
      try {
        return await this.call('POST', route, body);
      } catch (err) {
        if (!(err instanceof ControlError) || err.status !== 409 || Date.now() >= deadline) throw err;
      }
      await delay(APPROVE_RETRY_MS);
    }
  }

  slowDown(count = 1) {
    return this.call('POST', '/control/slow-down', { count });
  }

  expireDeviceCode() {
    return this.call('POST', '/control/expire-device-code', {});
  }

  // Codes issued from now on expire after `seconds`, on the stand-in's own clock, until reset().
  setDeviceCodeLifetime(seconds) {
    return this.call('POST', '/control/device-code-lifetime', { expires_in: seconds });
  }

  // rule: { path, status, method?, count?, body? }
  failNext(rule) {
    return this.call('POST', '/control/fail-next', rule);
  }

  // rule: { path, method?, count? }: the next matching requests wait unanswered until release().
  holdNext(rule) {
    return this.call('POST', '/control/hold-next', rule);
  }

  // The requests held so far: [{ method, path, state: 'waiting' | 'released' | 'closed' }].
  held() {
    return this.call('GET', '/control/held');
  }

  release() {
    return this.call('POST', '/control/release', {});
  }

  expireTokens() {
    return this.call('POST', '/control/expire-tokens', {});
  }

  revokeRefresh() {
    return this.call('POST', '/control/revoke-refresh', {});
  }

  // A fresh token answer without going through the device flow.
  issueTokens(options = {}) {
    return this.call('POST', '/control/tokens', options);
  }

  async seed(records) {
    return (await this.call('POST', '/control/seed', { records })).records;
  }

  reset() {
    return this.call('POST', '/control/reset', {});
  }

  records() {
    return this.call('GET', '/control/records');
  }

  // Recorded requests, optionally only those for which filter(entry) holds.
  async requests(filter = () => true) {
    return (await this.call('GET', '/control/requests')).filter(filter);
  }

  clearRequests() {
    return this.call('DELETE', '/control/requests');
  }

  async stop() {
    const child = this.child;
    if (child && child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
      await exited;
      clearTimeout(timer);
    }
    if (this.ownedStateDir) await rm(this.ownedStateDir, { recursive: true, force: true });
  }
}

function optionArgs(options) {
  const args = [];
  const value = (flag, v) => { if (v !== undefined) args.push(flag, String(v)); };
  value('--api-port', options.apiPort ?? 0);
  value('--signin-port', options.signinPort ?? 0);
  value('--control-port', options.controlPort ?? 0);
  value('--fonts-port', options.fontsPort);
  value('--client-id', options.clientId);
  value('--seed', options.seed);
  value('--interval', options.interval);
  value('--expires-in', options.expiresIn);
  if (options.autoApprove) args.push('--auto-approve');
  return args;
}

// Starts a stand-in. Ports default to 0 (free ones); without stateDir a
// temporary one is made and removed again by stop().
export async function start(options = {}) {
  const ownedStateDir = options.stateDir ? null : await mkdtemp(path.join(tmpdir(), 'velmora-standin-'));
  const stateDir = options.stateDir ?? ownedStateDir;
  const child = spawn(process.execPath, [SERVER, '--state-dir', stateDir, ...optionArgs(options)], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
    if (options.stderr) options.stderr.write(chunk);
  });

  const ready = await new Promise((resolve, reject) => {
    let stdout = '';
    const fail = (why) => {
      clearTimeout(timer);
      child.kill('SIGKILL');
      reject(new Error(`stand-in did not start: ${why}\n${stderr}`));
    };
    const timer = setTimeout(() => fail('no ready line in time'), READY_TIMEOUT_MS);
    child.once('exit', (code, signal) => fail(`exited with ${signal ?? code}`));
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const end = stdout.indexOf('\n');
      if (end < 0) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      try {
        resolve(JSON.parse(stdout.slice(0, end)));
      } catch {
        fail(`unreadable ready line ${stdout.slice(0, end)}`);
      }
    });
  }).catch(async (err) => {
    if (ownedStateDir) await rm(ownedStateDir, { recursive: true, force: true });
    throw err;
  });
  child.stdout.resume();
  return new Standin(ready, { child, ownedStateDir });
}
