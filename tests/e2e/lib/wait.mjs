// Waiting for conditions: poll until a check holds or a deadline passes, never a fixed sleep.
import { setTimeout as delay } from 'node:timers/promises';

export const DEFAULT_TIMEOUT_MS = 20000;
const POLL_INTERVAL_MS = 50;

// Calls `check` until it returns something other than undefined, null or false, and returns
// that. Errors thrown by `check` count as "not yet"; the last one is reported at the deadline.
export async function waitFor(check, { timeout = DEFAULT_TIMEOUT_MS, interval = POLL_INTERVAL_MS, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value !== undefined && value !== null && value !== false) return value;
      lastError = undefined;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() >= deadline) {
      const cause = lastError ? `: ${lastError.message ?? lastError}` : '';
      throw new Error(`timed out after ${timeout} ms waiting for ${what}${cause}`, { cause: lastError });
    }
    await delay(interval);
  }
}

// Resolves with `promise`, or rejects when it takes longer than `timeout`.
export async function within(promise, { timeout = DEFAULT_TIMEOUT_MS, what = 'operation' } = {}) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${timeout} ms waiting for ${what}`)), timeout);
  });
  try {
    return await Promise.race([promise, expired]);
  } finally {
    clearTimeout(timer);
  }
}
