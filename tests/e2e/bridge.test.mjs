// The script bridge as the page sees it: the exact refusal texts for our own page, and nothing at
// all for pages of any other origin, top-level or framed.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, test } from 'node:test';
import { makeProfile, startDisplay, startSession } from './lib/harness.mjs';

const PAGE_TITLE = 'Velmora · 澜夜手札';
const TIMEOUT = { timeout: 120000 };
// How long a page waits for an answer that must never come. Where one must come, it waits for it
// as long as the script may run: a loaded machine answers late.
const NO_ANSWER_MS = 1500;

let display;
let profile;
let session;
let foreign; // a loopback http origin

before(async () => {
  display = await startDisplay();
  profile = await makeProfile();
  foreign = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end('<!doctype html><title>foreign</title><p>a page of another origin</p>');
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  session = await startSession({ display, profile });
  await session.waitForTitle(PAGE_TITLE);
});

after(async () => {
  await session?.quit();
  foreign?.closeAllConnections();
  foreign?.close();
  await display?.stop();
});

const foreignUrl = () => `http://127.0.0.1:${foreign.address().port}/`;

async function backHome() {
  if (!(await session.url()).startsWith('velmora://localhost/')) await session.navigate('velmora://localhost/');
  await session.switchToFrame(null);
  await session.waitForTitle(PAGE_TITLE);
}

// What the page sees of the bridge, and whether a call sent straight to the relay is answered
// (within NO_ANSWER_MS where the probe's first argument is true).
const PROBE = `
  const [answerMustNotCome, done] = arguments;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const seen = {
    bridge: typeof window.__VELMORA__,
    handler: typeof (handlers && handlers.velmora),
  };
  let timer;
  const answered = (event) => {
    if (typeof event.detail !== 'string' || !event.detail.startsWith('probe:')) return;
    clearTimeout(timer);
    done({ ...seen, relayAnswer: event.detail.slice('probe:'.length) });
  };
  window.addEventListener('velmora-bridge:reply', answered);
  if (answerMustNotCome) timer = setTimeout(() => done({ ...seen, relayAnswer: null }), ${NO_ANSWER_MS});
  window.dispatchEvent(new CustomEvent('velmora-bridge:call', {
    detail: 'probe:' + JSON.stringify({ key: 'plugin:window|title', args: {} }),
  }));`;

test('our page gets the refusal texts as plain strings', TIMEOUT, async () => {
  await backHome();
  const cases = [
    ['plugin:window|title', 'Command title not found'],
    ['plugin:window|set_size', 'Command plugin:window|set_size not allowed by ACL'],
    ['plugin:log|log', 'Command plugin:log|log not allowed by ACL'],
    ['not a key', 'Command not a key not allowed by ACL'],
  ];
  for (const [key, text] of cases) {
    assert.deepEqual(await session.invoke(key, {}), { rejected: text, type: 'string' }, key);
  }
});

test('the page cannot replace the bridge object', TIMEOUT, async () => {
  await backHome();
  const outcome = await session.execute(`
    const original = window.__VELMORA__;
    try { window.__VELMORA__ = { invoke: () => Promise.resolve('forged') }; } catch {}
    try { delete window.__VELMORA__; } catch {}
    try { original.invoke = () => Promise.resolve('forged'); } catch {}
    return window.__VELMORA__ === original && Object.isFrozen(original);`);
  assert.equal(outcome, true);
  assert.deepEqual(await session.invoke('plugin:window|title', {}), {
    rejected: 'Command title not found',
    type: 'string',
  });
});

test('the relay answers our own top-level page', TIMEOUT, async () => {
  await backHome();
  const seen = await session.executeAsync(PROBE, false);
  assert.deepEqual(
    { ...seen, relayAnswer: JSON.parse(seen.relayAnswer) },
    { bridge: 'object', handler: 'undefined', relayAnswer: { error: 'Command title not found' } },
  );
});

test('a page of a loopback http origin has no bridge and no way to the handler', TIMEOUT, async () => {
  await session.navigate(foreignUrl());
  await session.waitForTitle('foreign');
  assert.deepEqual(await session.executeAsync(PROBE, true), { bridge: 'undefined', handler: 'undefined', relayAnswer: null });
  await backHome();
});

test('a cross-origin frame inside our page gets nothing', TIMEOUT, async () => {
  await backHome();
  await session.executeAsync(
    `const [url, done] = arguments;
     const frame = document.createElement('iframe');
     frame.src = url;
     frame.onload = () => done();
     document.body.appendChild(frame);`,
    foreignUrl(),
  );
  await session.switchToFrame(0);
  try {
    assert.equal(await session.execute('return document.title;'), 'foreign');
    assert.deepEqual(await session.executeAsync(PROBE, true), { bridge: 'undefined', handler: 'undefined', relayAnswer: null });
    const reach = await session.execute(`
      const attempts = {
        parentBridge: () => window.parent.__VELMORA__,
        parentEvent: () => window.parent.dispatchEvent(new CustomEvent('velmora-bridge:call', { detail: '1:{}' })),
      };
      const outcome = {};
      for (const [name, attempt] of Object.entries(attempts)) {
        try { attempt(); outcome[name] = 'reached'; } catch (error) { outcome[name] = error.name; }
      }
      return outcome;`);
    assert.deepEqual(reach, { parentBridge: 'SecurityError', parentEvent: 'SecurityError' });
  } finally {
    await session.switchToFrame(null);
  }
});
