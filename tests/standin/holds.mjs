// Requests that tests hold open: the next requests matching a rule get no answer until the test
// releases them, and what became of each (still waiting, released, or closed by its client) can be
// asked, so that a test sees a client give up on a request.
import { pathMatches } from './faults.mjs';
import { HttpError } from './http-util.mjs';

export function parseHoldRule(body) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    throw new HttpError(400, { error: 'the rule must be a JSON object' });
  }
  const { method, path, count = 1 } = body;
  if (typeof path !== 'string' || !path.startsWith('/')) throw new HttpError(400, { error: 'path must start with "/"' });
  if (!Number.isInteger(count) || count < 1) throw new HttpError(400, { error: 'count must be a positive integer' });
  if (method !== undefined && typeof method !== 'string') throw new HttpError(400, { error: 'method must be text' });
  return { method: method?.toUpperCase(), path, count };
}

export class Holds {
  #rules = [];
  #held = [];

  add(rule) {
    this.#rules.push(rule);
  }

  // For a request that a rule holds (using up one of its count): a promise that settles once it
  // is released; null for any other request.
  hold(method, requestPath, res) {
    const rule = this.#rules.find((r) => (!r.method || r.method === method) && pathMatches(r.path, requestPath));
    if (!rule) return null;
    rule.count--;
    if (rule.count === 0) this.#rules.splice(this.#rules.indexOf(rule), 1);
    const entry = { method, path: requestPath, state: 'waiting', release: null };
    this.#held.push(entry);
    res.once('close', () => {
      if (entry.state === 'waiting') entry.state = 'closed';
    });
    return new Promise((resolve) => {
      entry.release = resolve;
    });
  }

  // Lets every waiting request go on to its answer; how many there were.
  release() {
    const waiting = this.#held.filter((entry) => entry.state === 'waiting');
    for (const entry of waiting) {
      entry.state = 'released';
      entry.release();
    }
    return waiting.length;
  }

  // Every request held so far, in order: { method, path, state: 'waiting' | 'released' | 'closed' }.
  list() {
    return this.#held.map(({ method, path, state }) => ({ method, path, state }));
  }

  clear() {
    this.release();
    this.#rules.length = 0;
    this.#held.length = 0;
  }
}
