// Failures that tests script: the next matching requests are answered with a
// given status instead of being handled, or with a head that announces a body
// the connection then does not carry.
import { HttpError } from './http-util.mjs';

// A head with `status` that announces `length` body bytes; three of them are
// sent, then the connection ends.
export class CutShortAnswer {
  constructor(status, length) {
    this.status = status;
    this.length = length;
  }

  send(res) {
    res.writeHead(this.status, { 'Content-Type': 'application/json', 'Content-Length': String(this.length) });
    res.write('[{"', () => res.destroy());
  }
}

// A rule's path matches itself and everything below it ("/api/sleep" matches
// "/api/sleep/3" but not "/api/sleepy").
export function pathMatches(rulePath, requestPath) {
  if (requestPath === rulePath) return true;
  return requestPath.startsWith(rulePath.endsWith('/') ? rulePath : `${rulePath}/`);
}

export function parseRule(body) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    throw new HttpError(400, { error: 'the rule must be a JSON object' });
  }
  const { method, path, status, count = 1, claimedLength } = body;
  if (typeof path !== 'string' || !path.startsWith('/')) throw new HttpError(400, { error: 'path must start with "/"' });
  if (!Number.isInteger(status) || status < 100 || status > 599) throw new HttpError(400, { error: 'status must be an HTTP status' });
  if (!Number.isInteger(count) || count < 1) throw new HttpError(400, { error: 'count must be a positive integer' });
  if (method !== undefined && typeof method !== 'string') throw new HttpError(400, { error: 'method must be text' });
  if (claimedLength !== undefined) {
    if (!Number.isSafeInteger(claimedLength) || claimedLength < 4) {
      throw new HttpError(400, { error: 'claimedLength must be an integer above 3' });
    }
    return { method: method?.toUpperCase(), path, status, count, claimedLength };
  }
  if (!('body' in body)) {
    return { method: method?.toUpperCase(), path, status, count, body: status === 204 ? undefined : { error: 'scripted failure' } };
  }
  return { method: method?.toUpperCase(), path, status, count, body: body.body };
}

export class Faults {
  #rules = [];

  add(rule) {
    this.#rules.push(rule);
  }

  // The failure to answer this request with (an HttpError or a CutShortAnswer), or
  // null; uses up one of the rule's count.
  take(method, requestPath) {
    const rule = this.#rules.find((r) => (!r.method || r.method === method) && pathMatches(r.path, requestPath));
    if (!rule) return null;
    rule.count--;
    if (rule.count === 0) this.#rules.splice(this.#rules.indexOf(rule), 1);
    if (rule.claimedLength !== undefined) return new CutShortAnswer(rule.status, rule.claimedLength);
    const headers = rule.status === 401 ? { 'WWW-Authenticate': 'Bearer error="invalid_token"' } : {};
    return new HttpError(rule.status, rule.body, headers);
  }

  clear() {
    this.#rules.length = 0;
  }
}
