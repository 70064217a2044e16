// The plain-HTTP control listener through which tests script the stand-in.
import { parseSeedRecord } from './bodies.mjs';
import { parseRule } from './faults.mjs';
import { parseHoldRule } from './holds.mjs';
import { HttpError, methodNotAllowed, parseJsonBody, sendEmpty, sendJson } from './http-util.mjs';

const FULL_SCOPE = 'openid profile email offline_access';

function object(body) {
  if (body === undefined) return {};
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    throw new HttpError(400, { error: 'the body must be a JSON object' });
  }
  return body;
}

function userCodeOf(body) {
  const { user_code: code } = object(body);
  if (code !== undefined && typeof code !== 'string') throw new HttpError(400, { error: 'user_code must be text' });
  return code;
}

function settled(grant) {
  if (!grant) throw new HttpError(409, { error: 'no pending device code' });
  return { user_code: grant.userCode };
}

export function createControl({ store, tokens, devices, faults, holds, log, clientId, acceptsClient, reset }) {
  const actions = {
    'POST /control/approve': (body) => settled(devices.approve(userCodeOf(body))),
    'POST /control/deny': (body) => settled(devices.deny(userCodeOf(body))),
    'POST /control/slow-down': (body) => {
      const { count = 1 } = object(body);
      if (!Number.isInteger(count) || count < 1) throw new HttpError(400, { error: 'count must be a positive integer' });
      devices.slowDown(count);
      return {};
    },
    'POST /control/expire-device-code': () => ({ expired: devices.expirePending() }),
    'POST /control/device-code-lifetime': (body) => {
      const { expires_in: seconds } = object(body);
      if (!Number.isInteger(seconds) || seconds < 1) throw new HttpError(400, { error: 'expires_in must be a positive integer' });
      devices.setLifetime(seconds);
      return {};
    },
    'POST /control/fail-next': (body) => {
      faults.add(parseRule(body));
      return {};
    },
    'POST /control/hold-next': (body) => {
      holds.add(parseHoldRule(body));
      return {};
    },
    'GET /control/held': () => holds.list(),
    'POST /control/release': () => ({ released: holds.release() }),
    'POST /control/expire-tokens': () => {
      tokens.expireBearers();
      return {};
    },
    'POST /control/revoke-refresh': () => {
      tokens.revokeRefreshTokens();
      return {};
    },
    'POST /control/tokens': (body) => {
      const { client_id: client = clientId, scope = FULL_SCOPE } = object(body);
      if (!acceptsClient(client)) {
        throw new HttpError(400, { error: 'a valid client_id is required (the one the app sends when no --client-id was given)' });
      }
      if (typeof scope !== 'string') throw new HttpError(400, { error: 'scope must be text' });
      return tokens.issue(client, scope);
    },
    'POST /control/seed': (body) => {
      const { records } = object(body);
      if (!Array.isArray(records)) throw new HttpError(400, { error: 'records must be an array' });
      const now = new Date();
      return { records: store.seed(records.map((record) => parseSeedRecord(record, now))) };
    },
    'POST /control/reset': () => {
      reset();
      return {};
    },
    'GET /control/records': () => store.list(),
    'GET /control/requests': () => log.entries(),
    'DELETE /control/requests': () => {
      log.clear();
      return undefined;
    },
  };
  const knownPaths = new Set(Object.keys(actions).map((key) => key.split(' ')[1]));

  return function handle(req, res, text) {
    const { pathname } = new URL(req.url, 'http://control.invalid');
    const action = actions[`${req.method} ${pathname}`];
    if (!action) {
      if (!knownPaths.has(pathname)) throw new HttpError(404, { error: 'not found' });
      const allowed = Object.keys(actions).filter((key) => key.endsWith(` ${pathname}`)).map((key) => key.split(' ')[0]);
      throw methodNotAllowed(allowed);
    }
    const answer = action(parseJsonBody(req, text, { required: false, anyType: true }));
    if (answer === undefined) return sendEmpty(res, 204);
    return sendJson(res, 200, answer);
  };
}
