// The application server's REST interface under /api on the API listener.
import { parseCreate, parsePatch, parseWake } from './bodies.mjs';
import { HttpError, methodNotAllowed, parseJsonBody, sendEmpty, sendJson } from './http-util.mjs';
import { USER } from './user.mjs';

const NIGHT_PATH = /^\/api\/sleep\/(\d+)(?:\/(sleep|wake|wakes))?$/;

function unauthorized(reason) {
  return new HttpError(401, { error: reason }, { 'WWW-Authenticate': 'Bearer error="invalid_token"' });
}

function notFound() {
  return new HttpError(404, { error: 'not found' });
}

function allow(req, methods) {
  if (!methods.includes(req.method)) throw methodNotAllowed(methods);
}

// The server stamps these times itself, so a body is a client fault.
function requireNoBody(text) {
  if (text !== '') throw new HttpError(400, { error: 'this request takes no body' });
}

function found(view) {
  if (view === null) throw notFound();
  return view;
}

export function createRestApi({ store, tokens }) {
  function authorize(req) {
    const header = req.headers.authorization;
    if (header === undefined) throw unauthorized('missing bearer token');
    const match = /^Bearer (\S+)$/.exec(header);
    if (!match) throw unauthorized('malformed Authorization header');
    if (!tokens.bearerValid(match[1])) throw unauthorized('invalid or expired token');
  }

  function sleepCollection(req, res, text) {
    allow(req, ['GET', 'POST']);
    if (req.method === 'GET') return sendJson(res, 200, store.list());
    const fields = parseCreate(parseJsonBody(req, text, { required: true }), new Date());
    return sendJson(res, 201, store.create(fields));
  }

  function night(req, res, text, id) {
    allow(req, ['GET', 'PATCH', 'DELETE']);
    if (req.method === 'GET') return sendJson(res, 200, found(store.get(id)));
    if (req.method === 'PATCH') {
      const change = parsePatch(parseJsonBody(req, text, { required: true }));
      return sendJson(res, 200, found(store.update(id, change)));
    }
    if (!store.delete(id)) throw notFound();
    return sendEmpty(res, 204);
  }

  function stamp(req, res, text, id, field) {
    allow(req, ['PATCH']);
    requireNoBody(text);
    return sendJson(res, 200, found(store.update(id, { [field]: new Date().toISOString() })));
  }

  function wakes(req, res, text, id) {
    allow(req, ['POST']);
    const wake = parseWake(parseJsonBody(req, text, { required: true }));
    return sendJson(res, 201, found(store.addWake(id, wake)));
  }

  return function handle(req, res, text) {
    const { pathname } = new URL(req.url, 'https://api.invalid');
    if (pathname !== '/api' && !pathname.startsWith('/api/')) throw notFound();
    authorize(req);
    if (pathname === '/api/me') {
      allow(req, ['GET']);
      return sendJson(res, 200, USER);
    }
    if (pathname === '/api/sleep') return sleepCollection(req, res, text);
    const match = NIGHT_PATH.exec(pathname);
    if (!match) throw notFound();
    const id = Number(match[1]);
    switch (match[2]) {
      case undefined: return night(req, res, text, id);
      case 'sleep': return stamp(req, res, text, id, 'sleep_at');
      case 'wake': return stamp(req, res, text, id, 'wake_at');
      default: return wakes(req, res, text, id);
    }
  };
}
