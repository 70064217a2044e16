// A private certificate authority and one loopback server certificate, made
// with the openssl command line and kept in the state directory so that a
// client which already trusts ca.pem keeps trusting later runs.
import { execFile } from 'node:child_process';
import { X509Certificate, createPrivateKey } from 'node:crypto';
import { promisify } from 'node:util';
import { mkdir, readFile, rename, rm, writeFile, chmod } from 'node:fs/promises';
import path from 'node:path';

const run = promisify(execFile);

// Renew a little before the end so that a long test run never meets an expiry.
const RENEW_MARGIN_MS = 7 * 24 * 3600 * 1000;
const CA_DAYS = 3650;
const SERVER_DAYS = 397;

const SERVER_EXTENSIONS = [
  'basicConstraints = critical, CA:FALSE',
  'keyUsage = critical, digitalSignature',
  'extendedKeyUsage = serverAuth',
  'subjectAltName = DNS:localhost, IP:127.0.0.1, IP:::1',
  'subjectKeyIdentifier = hash',
  'authorityKeyIdentifier = keyid, issuer',
  '',
].join('\n');

async function openssl(args) {
  try {
    await run('openssl', args);
  } catch (err) {
    throw new Error(`openssl ${args[0]} failed: ${err.stderr || err.message}`);
  }
}

async function readIfPresent(file) {
  try {
    return await readFile(file, 'utf8');
  } catch (err) {
    if (err.code === 'ENOENT') return null;
    throw err;
  }
}

function stillValid(cert) {
  const now = Date.now();
  return Date.parse(cert.validFrom) <= now && Date.parse(cert.validTo) - RENEW_MARGIN_MS > now;
}

function usableCa(caPem, caKeyPem) {
  if (!caPem || !caKeyPem) return false;
  try {
    const ca = new X509Certificate(caPem);
    return ca.ca && stillValid(ca) && ca.checkPrivateKey(createPrivateKey(caKeyPem));
  } catch {
    return false;
  }
}

function usableServer(serverPem, keyPem, caPem) {
  if (!serverPem || !keyPem) return false;
  try {
    const cert = new X509Certificate(serverPem);
    const ca = new X509Certificate(caPem);
    return stillValid(cert)
      && cert.verify(ca.publicKey)
      && cert.checkPrivateKey(createPrivateKey(keyPem))
      && cert.checkHost('localhost') !== undefined
      && cert.checkIP('127.0.0.1') !== undefined
      && cert.checkIP('::1') !== undefined;
  } catch {
    return false;
  }
}

// Files are written under temporary names and renamed into place, so a run
// that dies half-way never leaves a key beside a certificate it does not match.
async function makeCa(dir) {
  const key = path.join(dir, 'ca-key.pem.tmp');
  const cert = path.join(dir, 'ca.pem.tmp');
  await openssl([
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', String(CA_DAYS), '-sha256',
    '-subj', '/CN=Velmora stand-in CA',
    '-addext', 'basicConstraints = critical, CA:TRUE, pathlen:0',
    '-addext', 'keyUsage = critical, keyCertSign, cRLSign',
  ]);
  await chmod(key, 0o600);
  await rename(key, path.join(dir, 'ca-key.pem'));
  await rename(cert, path.join(dir, 'ca.pem'));
}

async function makeServer(dir) {
  const key = path.join(dir, 'server-key.pem.tmp');
  const csr = path.join(dir, 'server.csr.tmp');
  const ext = path.join(dir, 'server-ext.cnf.tmp');
  const cert = path.join(dir, 'server.pem.tmp');
  try {
    await openssl([
      'req', '-new', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', key, '-out', csr, '-subj', '/CN=localhost',
    ]);
    await writeFile(ext, SERVER_EXTENSIONS);
    await openssl([
      'x509', '-req', '-in', csr, '-CA', path.join(dir, 'ca.pem'), '-CAkey', path.join(dir, 'ca-key.pem'),
      '-set_serial', `0x${Date.now().toString(16)}${Math.floor(Math.random() * 0xffff).toString(16)}`,
      '-days', String(SERVER_DAYS), '-sha256', '-extfile', ext, '-out', cert,
    ]);
    await chmod(key, 0o600);
    await rename(key, path.join(dir, 'server-key.pem'));
    await rename(cert, path.join(dir, 'server.pem'));
  } finally {
    await Promise.all([csr, ext, key, cert].map((f) => rm(f, { force: true })));
  }
}

// Returns the PEM texts and the path of the CA certificate; makes or renews
// whatever is missing, expiring or does not fit together.
export async function ensureCertificates(dir) {
  await mkdir(dir, { recursive: true });
  const file = (name) => path.join(dir, name);

  let caPem = await readIfPresent(file('ca.pem'));
  let renewServer = false;
  if (!usableCa(caPem, await readIfPresent(file('ca-key.pem')))) {
    await makeCa(dir);
    caPem = await readFile(file('ca.pem'), 'utf8');
    renewServer = true;
  }
  if (renewServer || !usableServer(await readIfPresent(file('server.pem')),
    await readIfPresent(file('server-key.pem')), caPem)) {
    await makeServer(dir);
  }
  return {
    caPath: file('ca.pem'),
    ca: caPem,
    cert: await readFile(file('server.pem'), 'utf8'),
    key: await readFile(file('server-key.pem'), 'utf8'),
  };
}
