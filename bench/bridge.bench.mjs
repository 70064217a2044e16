// Page-level figures of the script bridge in the real window (it reports; it never fails on a time):
//   - 1,000 round trips of "plugin:health-connect|availability" against 1,000 fetches of a small
//     loopback HTTP answer by the web view itself (target: the bridge's p50 at most half);
//   - a 1 MiB GET through the HTTP bridge (loopback HTTPS on the API host) against the web view's
//     own fetch of the same 1 MiB (target: at most 1.5 times).
// The web view trusts only the system's roots, not the private CA that the bridge is given through
// SSL_CERT_FILE, so its own fetch reads the same body over loopback HTTP, which spares it TLS.
//
//   VELMORA_BINARY=build/src/velmora VELMORA_API_HOST=localhost:47801 node bench/bridge.bench.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { makeProfile, startDisplay, startSession, waitFor } from '../tests/e2e/lib/harness.mjs';

const ROUND_TRIPS = 1000;
const BODY_RUNS = 30;
const MEBIBYTE = Buffer.alloc(1 << 20, 0x5a);

function makeCertificates(dir) {
  const at = (name) => path.join(dir, name);
  const openssl = (args) => execFileSync('openssl', args, { stdio: 'ignore' });
  const key = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  writeFileSync(at('server.ext'), 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n');
  openssl(['req', '-x509', ...key, '-days', '1', '-subj', '/CN=Velmora bench CA', '-keyout', at('ca-key.pem'),
    '-out', at('ca.pem'), '-addext', 'basicConstraints=critical,CA:TRUE']);
  openssl(['req', ...key, '-subj', '/CN=localhost', '-keyout', at('server-key.pem'), '-out', at('server.csr')]);
  openssl(['x509', '-req', '-in', at('server.csr'), '-CA', at('ca.pem'), '-CAkey', at('ca-key.pem'),
    '-CAcreateserial', '-days', '1', '-extfile', at('server.ext'), '-out', at('server.pem')]);
}

// The same two answers over HTTPS (for the bridge) and HTTP (for the web view).
function answer(req, res) {
  const headers = { 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' };
  if (req.url.startsWith('/bench/mebibyte')) {
    res.writeHead(200, { ...headers, 'Content-Type': 'application/octet-stream', 'Content-Length': MEBIBYTE.length });
    res.end(MEBIBYTE);
  } else {
    res.writeHead(200, { ...headers, 'Content-Type': 'application/json' });
    res.end('{"status":"ok"}');
  }
}

function listen(server, port) {
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server.address().port)));
}

// Runs in the page: times `count` calls of the named measurement, in batches of `batch` calls
// since the page's clock is coarse (about a millisecond), and returns the p50 and p95 of the
// per-call times in ms.
const IN_PAGE = `
  const [which, count, batch, target, done] = arguments;
  const bridge = window.__VELMORA__;
  const once = {
    availability: () => bridge.invoke('plugin:health-connect|availability', {}),
    pageFetch: () => fetch(target, { cache: 'no-store' }).then((r) => r.arrayBuffer()),
    bridgeFetch: async () => {
      const rid = await bridge.invoke('plugin:http|fetch', { method: 'GET', url: target, headers: [], body: null });
      const head = await bridge.invoke('plugin:http|fetch_send', { rid });
      const body = await bridge.invoke('plugin:http|fetch_read_body', { rid: head.bodyRid });
      if (!(body instanceof ArrayBuffer)) throw new Error('no bytes');
      return body;
    },
  }[which];
  (async () => {
    const times = [];
    let bytes = 0;
    await once();
    for (let i = 0; i < count; i += batch) {
      const start = performance.now();
      for (let j = 0; j < batch; j++) {
        const result = await once();
        bytes = result && result.byteLength !== undefined ? result.byteLength : 0;
      }
      times.push((performance.now() - start) / batch);
    }
    times.sort((a, b) => a - b);
    done({ p50: times[Math.floor(times.length / 2)], p95: times[Math.min(times.length - 1, Math.floor(times.length * 0.95))], bytes });
  })().catch((error) => done({ error: String(error) }));
`;

function line(what, figures) {
  if (figures.error) return `${what.padEnd(52)} failed: ${figures.error}`;
  return `${what.padEnd(52)} p50 ${figures.p50.toFixed(3).padStart(8)} ms   p95 ${figures.p95.toFixed(3).padStart(8)} ms`;
}

function ratio(what, value, target) {
  return `${what.padEnd(52)} ${Number.isFinite(value) ? value.toFixed(2) : 'n/a'} (target at most ${target})`;
}

const apiHost = process.env.VELMORA_API_HOST;
if (!apiHost || !/:\d+$/.test(apiHost)) throw new Error('VELMORA_API_HOST must name the built host with its port');
const certDir = mkdtempSync(path.join(tmpdir(), 'velmora-bench-'));
const cleanups = [() => rmSync(certDir, { recursive: true, force: true })];
try {
  makeCertificates(certDir);
  const secure = https.createServer({ cert: readFileSync(path.join(certDir, 'server.pem')), key: readFileSync(path.join(certDir, 'server-key.pem')) }, answer);
  await listen(secure, Number(apiHost.split(':').pop()));
  cleanups.push(() => secure.close());
  const plain = http.createServer(answer);
  const plainPort = await listen(plain, 0);
  cleanups.push(() => plain.close());

  const display = await startDisplay({ windowManager: true });
  cleanups.push(() => display.stop());
  const profile = await makeProfile();
  const session = await startSession({ display, profile, env: { SSL_CERT_FILE: path.join(certDir, 'ca.pem'), no_proxy: '127.0.0.1,localhost' } });
  cleanups.push(() => session.quit());
  await waitFor(() => session.execute('return Boolean(window.__VELMORA__)'), { what: 'the bridge in the page' });

  const plainBase = `http://127.0.0.1:${plainPort}`;
  const secureBase = `https://${apiHost}`;
  const measure = (which, count, batch, target) => session.executeAsync(IN_PAGE, which, count, batch, target);

  const availability = await measure('availability', ROUND_TRIPS, 10, '');
  const pageSmall = await measure('pageFetch', ROUND_TRIPS, 10, `${plainBase}/bench/small`);
  const bridgeBody = await measure('bridgeFetch', BODY_RUNS, 1, `${secureBase}/bench/mebibyte`);
  const pageBody = await measure('pageFetch', BODY_RUNS, 1, `${plainBase}/bench/mebibyte`);
  for (const figures of [bridgeBody, pageBody]) {
    if (!figures.error && figures.bytes !== MEBIBYTE.length) figures.error = `read ${figures.bytes} bytes`;
  }

  console.log('Script bridge in the real window');
  console.log(line(`availability round trip (${ROUND_TRIPS})`, availability));
  console.log(line(`web view fetch, small loopback HTTP (${ROUND_TRIPS})`, pageSmall));
  console.log(line(`1 MiB through the HTTP bridge, HTTPS (${BODY_RUNS})`, bridgeBody));
  console.log(line(`1 MiB by the web view's fetch, HTTP (${BODY_RUNS})`, pageBody));
  console.log(ratio('round trip p50 / web view fetch p50', availability.p50 / pageSmall.p50, 0.5));
  console.log(ratio('bridge 1 MiB p50 / web view 1 MiB p50', bridgeBody.p50 / pageBody.p50, 1.5));
} finally {
  for (const cleanup of cleanups.reverse()) {
    try {
      await cleanup();
    } catch {
      // Tearing down after a failed step: what is left goes with the process.
    }
  }
}
