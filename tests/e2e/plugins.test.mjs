// The plugins as our page reaches them in the real window: health-connect's desktop answers and
// its argument texts, the HTTP bridge against the stand-in and its scope, and links handed to the
// desktop's browser by the opener.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import {
  installRecordingBrowser,
  makeProfile,
  startDisplay,
  startSession,
  startStandin,
} from './lib/harness.mjs';

const PAGE_TITLE = 'Velmora · 澜夜手札';
const HOME = 'velmora://localhost/';
const TIMEOUT = { timeout: 120000 };

let display;
let standin;
let profile;
let browser;
let session;
let plain; // a loopback http server that counts the connections it gets
let plainConnections = 0;

before(async () => {
  display = await startDisplay();
  standin = await startStandin();
  profile = await makeProfile();
  browser = await installRecordingBrowser(profile);
  plain = http.createServer((request, response) => response.end('plain'));
  plain.on('connection', () => {
    plainConnections += 1;
  });
  await new Promise((resolve) => plain.listen(0, '127.0.0.1', resolve));
  session = await startSession({ display, profile, standin });
  await session.waitForTitle(PAGE_TITLE);
});

after(async () => {
  await session?.quit();
  plain?.close();
  await standin?.stop();
  await display?.stop();
});

const portOf = (host) => Number(new URL(`https://${host}`).port);

describe('health-connect', () => {
  test('answers as the desktop backend, and switching background sync on changes nothing', TIMEOUT, async () => {
    assert.deepEqual(await session.invoke('plugin:health-connect|availability', {}), { resolved: { status: 'not_android' } });
    assert.deepEqual(await session.invoke('plugin:health-connect|set_background_sync', { enabled: true }), {
      resolved: { enabled: false },
    });
    assert.deepEqual(await session.invoke('plugin:health-connect|background_sync_status', {}), {
      resolved: {
        supported: false,
        background_granted: false,
        enabled: false,
        configured: false,
        interval_hours: 0,
        last_run_at: 0,
        last_status: '',
        last_upserted: 0,
        last_linked: 0,
      },
    });
  });

  test('rejects a malformed call with the invalid-arguments text', TIMEOUT, async () => {
    const prefix = 'invalid args `enabled` for command `set_background_sync`: ';
    const cases = [
      [{}, 'command set_background_sync missing required key enabled'],
      [{ enabled: null }, 'invalid type: null, expected a boolean'],
      [{ enabled: 'true' }, 'invalid type: string "true", expected a boolean'],
    ];
    for (const [args, cause] of cases) {
      assert.deepEqual(
        await session.invoke('plugin:health-connect|set_background_sync', args),
        { rejected: prefix + cause, type: 'string' },
        JSON.stringify(args),
      );
    }
  });
});

describe('http', () => {
  // fetch, fetch_send and fetch_read_body from the page, then a second read of the spent body.
  const FETCH = `
    const [url, done] = arguments;
    const invoke = window.__VELMORA__.invoke;
    (async () => {
      const rid = await invoke('plugin:http|fetch', { method: 'GET', url, headers: [['Accept', 'application/json']], body: null });
      const head = await invoke('plugin:http|fetch_send', { rid });
      const body = await invoke('plugin:http|fetch_read_body', { rid: head.bodyRid });
      const again = await invoke('plugin:http|fetch_read_body', { rid: head.bodyRid }).then(
        () => 'read twice', (error) => typeof error);
      done({ rid: typeof rid, head, arrayBuffer: body instanceof ArrayBuffer, bytes: Array.from(new Uint8Array(body)), again });
    })().catch((error) => done({ failed: String(error) }));`;

  // The same URL fetched by the test itself, trusting the stand-in's CA.
  async function fetchDirectly(url) {
    const ca = await standin.ca();
    return new Promise((resolve, reject) => {
      https
        .get(url, { ca }, (response) => {
          const chunks = [];
          response.on('data', (chunk) => chunks.push(chunk));
          response.on('end', () => resolve(Buffer.concat(chunks)));
        })
        .on('error', reject);
    });
  }

  test('a fetch from the page reads the stand-in through the bridge, bytes as an ArrayBuffer', TIMEOUT, async () => {
    const url = `${standin.providerBase}.well-known/openid-configuration`;
    await standin.clearRequests();
    const outcome = await session.executeAsync(FETCH, url);
    assert.equal(outcome.failed, undefined, outcome.failed);
    assert.equal(outcome.rid, 'number');
    assert.equal(outcome.head.status, 200);
    assert.equal(outcome.head.url, url);
    assert.equal(typeof outcome.head.bodyRid, 'number');
    const contentType = outcome.head.headers.find(([name]) => name.toLowerCase() === 'content-type');
    assert.match(contentType?.[1] ?? '', /^application\/json/);
    assert.equal(outcome.arrayBuffer, true);
    assert.deepEqual(Buffer.from(outcome.bytes), await fetchDirectly(url));
    assert.equal(outcome.again, 'string', 'the body is released after its read');

    const [sent] = await standin.requests((r) => r.port === 'signin');
    assert.equal(sent.headers.accept, 'application/json');
  });

  test('a fetch outside the scope is refused before anything is sent', TIMEOUT, async () => {
    const apiPort = portOf(standin.apiHost);
    const signinPort = portOf(standin.signinHost);
    const urls = [
      `http://${standin.apiHost}/api/me`,
      `http://127.0.0.1:${plain.address().port}/`,
      'https://example.com/',
      // Each stand-in listener under the other host's name: it would answer if asked.
      `https://localhost:${signinPort}/application/o/velmora-cli/.well-known/openid-configuration`,
      `https://127.0.0.1:${apiPort}/api/me`,
    ];
    await standin.clearRequests();
    for (const url of urls) {
      assert.deepEqual(
        await session.invoke('plugin:http|fetch', { method: 'GET', url, headers: [], body: null }),
        { rejected: `url not allowed on the configured scope: ${url}`, type: 'string' },
        url,
      );
    }
    // Anything the refused fetches had sent would have been sent before this one is.
    const allowed = `${standin.providerBase}.well-known/openid-configuration`;
    const outcome = await session.executeAsync(FETCH, allowed);
    assert.equal(outcome.head?.status, 200, outcome.failed);
    assert.equal(plainConnections, 0);
    // The page's own web fonts may still be on their way; they are no fetch of the page's.
    const sent = await standin.requests((r) => r.port !== 'fonts');
    assert.deepEqual(sent.map((r) => `${r.method} ${r.port} ${r.path}`), [
      `GET signin ${new URL(allowed).pathname}`,
    ]);
  });
});

describe('opener', () => {
  // Puts a link on top of the page and clicks it as a user does.
  async function clickLink(href, target = '_blank') {
    await session.execute(
      `const [href, target] = arguments;
       document.getElementById('velmora-e2e-link')?.remove();
       const link = document.createElement('a');
       link.id = 'velmora-e2e-link';
       link.href = href;
       link.target = target;
       link.textContent = 'a link';
       link.style.cssText = 'position:fixed;left:20px;top:20px;z-index:2147483647;padding:8px;background:#fff;';
       document.body.appendChild(link);`,
      href,
      target,
    );
    await (await session.find('#velmora-e2e-link')).click();
  }

  const windowHandles = () => session.command('GET', '/window/handles');

  async function expectStillHome() {
    assert.equal((await windowHandles()).length, 1, 'no second window');
    assert.equal(await session.url(), HOME);
    assert.equal((await display.windowsTitled('Velmora')).length, 1);
  }

  before(async () => {
    if ((await session.url()) !== HOME) await session.navigate(HOME);
    await session.waitForTitle(PAGE_TITLE);
  });

  test('a target "_blank" https link goes to the default browser and opens no window', TIMEOUT, async () => {
    const before = await browser.opened();
    const url = 'https://example.com/sleep?from=velmora&night=1#top';
    await clickLink(url);
    assert.deepEqual(await browser.waitForOpened(before.length + 1), [...before, url]);
    await expectStillHome();
  });

  test('file: and javascript: links are left to the web view and reach no browser', TIMEOUT, async () => {
    const page = path.join(profile.root, 'local-page.html');
    await writeFile(page, '<!doctype html><title>local page</title>');
    const before = await browser.opened();

    await clickLink(pathToFileURL(page).href);
    await clickLink('javascript:void(0)');
    await expectStillHome();

    // Anything handed over by the clicks above would be recorded before this link's URL is.
    const last = 'https://example.com/after';
    await clickLink(last);
    assert.deepEqual(await browser.waitForOpened(before.length + 1), [...before, last]);
    await expectStillHome();
  });
});
