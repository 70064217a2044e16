// The loopback HTTPS server of the HTTP bridge's tests and benchmark.
//
//   node test_server.mjs CERT_DIR
// serves with CERT_DIR/server.pem (signed by the test CA) on one port and with CERT_DIR/wrong.pem
// (signed by a CA nobody trusts) on another, and prints {"port": N, "wrongPort": M} on one line.
import https from 'node:https';
import fs from 'node:fs';
import path from 'node:path';

const certDir = process.argv[2];
const read = (name) => fs.readFileSync(path.join(certDir, name));

const seen = new Map(); // request target -> how often it was asked for
const hung = new Map(); // id -> true once the client closed the connection
let barrier = [];

function pairs(raw) {
  const out = [];
  for (let i = 0; i < raw.length; i += 2) out.push([raw[i], raw[i + 1]]);
  return out;
}

function json(res, status, value, reason) {
  const body = JSON.stringify(value);
  res.writeHead(status, reason, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

function route(req, res, body) {
  const url = new URL(req.url, 'https://' + req.headers.host);
  const q = (name) => url.searchParams.get(name);
  seen.set(req.url, (seen.get(req.url) ?? 0) + 1);

  switch (url.pathname) {
    case '/echo':
      return json(res, 200, { method: req.method, path: req.url, headers: pairs(req.rawHeaders), body });
    case '/status': {
      const status = Number(q('code'));
      res.writeHead(status, { 'Content-Type': 'text/plain' });
      return res.end(status === 204 ? undefined : q('body') ?? '');
    }
    case '/fields':
      res.writeHead(200, 'Very Fine', ['X-B', '1', 'X-A', '2', 'X-B', '3', 'Content-Length', '2']);
      return res.end('ok');
    case '/redirect':
      res.writeHead(Number(q('status') ?? 302), { Location: q('to') });
      return res.end('moved');
    case '/chain': {
      const left = Number(q('n'));
      res.writeHead(302, { Location: left > 0 ? `/chain?n=${left - 1}` : '/echo' });
      return res.end();
    }
    case '/cookie':
      res.writeHead(200, { 'Set-Cookie': `${q('name')}=${q('value')}; Path=/; Max-Age=3600; Secure` });
      return res.end();
    case '/bytes': {
      const n = Number(q('n'));
      const bytes = Buffer.alloc(n);
      for (let i = 0; i < n; i++) bytes[i] = i % 251;
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': n });
      return res.end(bytes);
    }
    case '/claims-length':
      // A head that announces `length` bytes, three bytes, and the end of the connection.
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': q('length') });
      return res.write('abc', () => res.destroy());
    case '/cookie-cut':
      // A cookie in the head of an answer whose body never arrives whole.
      res.writeHead(200, {
        'Set-Cookie': `${q('name')}=${q('value')}; Path=/; Max-Age=3600; Secure`,
        'Content-Length': 1000,
      });
      return res.write('partial', () => res.destroy());
    case '/stream': {
      // `n` bytes in pieces, with no length announced.
      let left = Number(q('n'));
      const piece = Buffer.alloc(1 << 20, 0x61);
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      res.on('close', () => (left = 0));
      const pump = () => {
        while (left > 0) {
          const next = left >= piece.length ? piece : piece.subarray(0, left);
          left -= next.length;
          if (!res.write(next)) return res.once('drain', pump);
        }
        res.end();
      };
      return pump();
    }
    case '/hang': {
      const id = q('id');
      hung.set(id, false);
      res.on('close', () => hung.set(id, true));
      return; // never answered
    }
    case '/hung':
      return json(res, 200, { seen: hung.has(q('id')), closed: hung.get(q('id')) === true });
    case '/seen':
      return json(res, 200, { count: seen.get(q('target')) ?? 0 });
    case '/barrier': {
      // Answers nobody until `n` requests wait here at once.
      barrier.push({ res, i: q('i') });
      if (barrier.length >= Number(q('n'))) {
        for (const waiting of barrier) json(waiting.res, 200, { i: waiting.i });
        barrier = [];
      }
      return;
    }
    default:
      return json(res, 404, { error: 'no such route' });
  }
}

function serve(cert, key) {
  const server = https.createServer({ cert: read(cert), key: read(key) }, (req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => route(req, res, Buffer.concat(chunks).toString('utf8')));
  });
  server.keepAliveTimeout = 60_000;
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

const port = await serve('server.pem', 'server-key.pem');
const wrongPort = await serve('wrong.pem', 'wrong-key.pem');
process.stdout.write(JSON.stringify({ port, wrongPort }) + '\n');
// The test that started the server ends it; a closed standard input ends it too.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
