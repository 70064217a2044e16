// Small helpers shared by the three listeners: reading a whole body and
// writing JSON, form-error and empty answers.

const MAX_BODY_BYTES = 1024 * 1024;

export class HttpError extends Error {
  constructor(status, body, headers = {}) {
    super(typeof body === 'string' ? body : JSON.stringify(body));
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

export function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(new HttpError(413, { error: 'body too large' }));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

export function sendJson(res, status, value, headers = {}) {
  const text = JSON.stringify(value);
  res.writeHead(status, {
    'Content-Type': 'application/json',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
    ...headers,
  });
  res.end(text);
}

export function sendText(res, status, text, contentType, headers = {}) {
  res.writeHead(status, {
    'Content-Type': contentType,
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
    ...headers,
  });
  res.end(text);
}

export function sendEmpty(res, status, headers = {}) {
  res.writeHead(status, headers);
  res.end();
}

export function sendError(res, err) {
  if (!(err instanceof HttpError)) throw err;
  if (err.status === 204 || err.body === undefined) {
    sendEmpty(res, err.status, err.headers);
  } else if (typeof err.body === 'string') {
    sendText(res, err.status, err.body, 'text/plain; charset=utf-8', err.headers);
  } else {
    sendJson(res, err.status, err.body, err.headers);
  }
}

export function methodNotAllowed(allowed) {
  return new HttpError(405, { error: 'method not allowed' }, { Allow: allowed.join(', ') });
}

export function mediaType(req) {
  return (req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
}

// JSON body of a request; `required` false lets an empty body through as
// undefined, `anyType` accepts it whatever its declared content type.
export function parseJsonBody(req, text, { required, anyType = false }) {
  if (text === '') {
    if (required) throw new HttpError(400, { error: 'a JSON body is required' });
    return undefined;
  }
  if (!anyType && mediaType(req) !== 'application/json') {
    throw new HttpError(415, { error: 'the body must be sent as application/json' });
  }
  try {
    return JSON.parse(text);
  } catch {
    throw new HttpError(400, { error: 'the body is not valid JSON' });
  }
}
