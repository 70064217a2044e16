// Device authorisations in progress (RFC 8628) and the outcomes that tests
// script for their polls.
import { randomBytes, randomInt } from 'node:crypto';

// The RFC's user-code alphabet: consonants only, so no code spells a word.
const USER_CODE_LETTERS = 'BCDFGHJKLMNPQRSTVWXZ';

function userCode() {
  let code = '';
  for (let i = 0; i < 8; i++) code += USER_CODE_LETTERS[randomInt(USER_CODE_LETTERS.length)];
  return `${code.slice(0, 4)}-${code.slice(4)}`;
}

export class DeviceAuthorizations {
  #grants = new Map(); // device code -> grant
  #timers = new Set();
  #slowDowns = 0;
  #interval;
  #startingExpiresIn;
  #expiresIn;
  #autoApproveMs;

  // autoApproveMs: null to wait for a test's approval, else the delay after a
  // code's first poll at which it is approved by itself.
  constructor({ interval, expiresIn, autoApproveMs }) {
    this.#interval = interval;
    this.#startingExpiresIn = expiresIn;
    this.#expiresIn = expiresIn;
    this.#autoApproveMs = autoApproveMs;
  }

  start(clientId, scope) {
    const grant = {
      deviceCode: randomBytes(24).toString('base64url'),
      userCode: userCode(),
      clientId,
      scope,
      expiresAt: Date.now() + this.#expiresIn * 1000,
      state: 'pending', // pending | approved | denied | expired | used
      polled: false,
    };
    this.#grants.set(grant.deviceCode, grant);
    return { ...grant, expiresIn: this.#expiresIn, interval: this.#interval };
  }

  // One of: pending, slow_down, access_denied, expired_token, invalid_grant, approved.
  // "approved" consumes the code; the caller issues the tokens.
  poll(deviceCode, clientId) {
    const grant = this.#grants.get(deviceCode);
    if (!grant || grant.clientId !== clientId || grant.state === 'used') return { outcome: 'invalid_grant' };
    if (!grant.polled) {
      grant.polled = true;
      this.#scheduleAutoApproval(grant);
    }
    if (grant.state === 'expired' || Date.now() >= grant.expiresAt) {
      grant.state = 'expired';
      return { outcome: 'expired_token' };
    }
    if (grant.state === 'denied') return { outcome: 'access_denied' };
    if (this.#slowDowns > 0) {
      this.#slowDowns--;
      return { outcome: 'slow_down' };
    }
    if (grant.state === 'approved') {
      grant.state = 'used';
      return { outcome: 'approved', grant };
    }
    return { outcome: 'pending' };
  }

  #scheduleAutoApproval(grant) {
    if (this.#autoApproveMs === null) return;
    const timer = setTimeout(() => {
      this.#timers.delete(timer);
      if (grant.state === 'pending' && Date.now() < grant.expiresAt) grant.state = 'approved';
    }, this.#autoApproveMs);
    timer.unref();
    this.#timers.add(timer);
  }

  // The newest pending grant, or the one with the given user code.
  #pending(code) {
    const pending = [...this.#grants.values()]
      .filter((grant) => grant.state === 'pending' && Date.now() < grant.expiresAt);
    if (code) return pending.find((grant) => grant.userCode === code.toUpperCase()) ?? null;
    return pending.at(-1) ?? null;
  }

  #settle(code, state) {
    const grant = this.#pending(code);
    if (grant) grant.state = state;
    return grant;
  }

  approve(code) {
    return this.#settle(code, 'approved');
  }

  deny(code) {
    return this.#settle(code, 'denied');
  }

  slowDown(count) {
    this.#slowDowns += count;
  }

  // The lifetime of codes issued from now on, until clear(); codes issued before keep theirs.
  setLifetime(seconds) {
    this.#expiresIn = seconds;
  }

  expirePending() {
    let expired = 0;
    for (const grant of this.#grants.values()) {
      if (grant.state === 'pending' || grant.state === 'approved') {
        grant.state = 'expired';
        expired++;
      }
    }
    return expired;
  }

  clear() {
    for (const timer of this.#timers) clearTimeout(timer);
    this.#timers.clear();
    this.#grants.clear();
    this.#slowDowns = 0;
    this.#expiresIn = this.#startingExpiresIn;
  }
}
