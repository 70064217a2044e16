// Signing in, in the real window against the stand-in: the device-code page and its hand-off to
// the desktop's browser, approval and denial, a code that expires unapproved, a token answer that
// carries no token, a restart that keeps the sign-in, and a token that expires under a signed-in page.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import {
  animationsAtRest,
  installRecordingBrowser,
  makeProfile,
  startDisplay,
  startSession,
  startStandin,
  waitFor,
  storeIssuedTokens,
} from './lib/harness.mjs';

const ORIGIN = 'velmora://localhost';
const PAGE_TITLE = 'Velmora · 澜夜手札';
const TIMEOUT = { timeout: 180000 };
const LOGIN_FAILED = '登录失败，请重试';
const LOGIN_TIMED_OUT = '登录超时，请重试';
const TOKEN_PATH = '/application/o/token/';
const DEVICE_CODE_GRANT = 'urn:ietf:params:oauth:grant-type:device_code';

let display;
let standin;

before(async () => {
  display = await startDisplay();
  // Polls once a second, so that an approval shows without the default five-second wait.
  standin = await startStandin({ interval: 1 });
});

after(async () => {
  await standin?.stop();
  await display?.stop();
});

// A fresh profile with the recording browser in it.
async function freshProfile() {
  const profile = await makeProfile();
  return { profile, browser: await installRecordingBrowser(profile) };
}

// Runs `body` with the app started on the profile; the app ends with it, whatever happens.
async function withApp({ profile }, body) {
  const session = await startSession({ display, profile, standin });
  try {
    await session.waitForTitle(PAGE_TITLE);
    return await body(session);
  } finally {
    await session.quit();
  }
}

const textOf = (session, css) =>
  session.execute('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null;', css);
const exists = (session, css) => session.execute('return document.querySelector(arguments[0]) !== null;', css);

function waitForText(session, css, expected) {
  return waitFor(async () => {
    const text = await textOf(session, css);
    return (expected instanceof RegExp ? expected.test(text ?? '') : text === expected) && text;
  }, { what: `${css} to read ${expected}` });
}

const onSignInPage = async (session) =>
  (await textOf(session, 'h1.title')) === '登录' && (await textOf(session, 'button.primary')) === '使用浏览器登录';
const waitForShell = (session) => waitFor(() => exists(session, '.app-shell'), { what: 'the shell' });

// Presses the main button and waits for the pending state; returns what the page shows.
async function startLogin(session) {
  await (await session.waitForElement('button.primary')).click();
  const userCode = await waitForText(session, '.pending .code', /^[A-Z]{4}-[A-Z]{4}$/);
  return { userCode, verificationUri: await textOf(session, '.pending .uri') };
}

async function resize(session, { width, height }) {
  await session.setWindowRect({ width, height });
  await waitFor(
    async () => {
      const [w, h] = await session.execute('return [window.innerWidth, window.innerHeight];');
      return w === width && h === height;
    },
    { what: `a ${width} x ${height} viewport` },
  );
}

// A picture of the page once only its endless animations run.
async function picture(session, name, { width, height }) {
  await animationsAtRest(session);
  const png = await readFile(await session.saveScreenshot(name));
  // The IHDR chunk's width and height.
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [width, height], `${name} size`);
}

const bearerOf = (request) => request.headers.authorization ?? null;
const formField = (request, name) => new URLSearchParams(request.body ?? '').get(name);
const isDevicePoll = (request) =>
  request.port === 'signin' && request.path === TOKEN_PATH && formField(request, 'grant_type') === DEVICE_CODE_GRANT;
const isRefresh = (request) =>
  request.port === 'signin' && request.method === 'POST' && /(^|&)grant_type=refresh_token(&|$)/.test(request.body ?? '');

test('a fresh start signs in through the browser, and a restart stays signed in', TIMEOUT, async () => {
  await standin.reset();
  const fresh = await freshProfile();

  const { token, opened } = await withApp(fresh, async (session) => {
    await waitFor(() => onSignInPage(session), { what: 'the sign-in page' });
    assert.deepEqual(await standin.requests((r) => r.port === 'api'), [], 'nothing asked of the API before a sign-in');

    const { userCode, verificationUri } = await startLogin(session);
    assert.ok(verificationUri.startsWith(`https://${standin.signinHost}/`), verificationUri);
    const complete = `${verificationUri}?code=${userCode}`;
    assert.deepEqual(await fresh.browser.waitForOpened(1), [complete]);
    await (await session.find('.pending button.ghost')).click();
    const handedOver = [complete, complete];
    assert.deepEqual(await fresh.browser.waitForOpened(2), handedOver, 'the page opens it again on request');

    await picture(session, 'signin-pending-1120x780', { width: 1120, height: 780 });
    await resize(session, { width: 400, height: 800 });
    await picture(session, 'signin-pending-400x800', { width: 400, height: 800 });
    await resize(session, { width: 1120, height: 780 });

    assert.deepEqual(await standin.approve({ userCode }), { user_code: userCode });
    await waitForShell(session);
    assert.equal(await onSignInPage(session), false);
    const stored = await session.execute('return localStorage.getItem("velmora-token");');
    assert.ok(stored, 'the token is kept');
    await waitFor(() => fresh.profile.storedOnDisk(stored), { what: 'the token on disk' });
    const me = await waitFor(async () => (await standin.requests((r) => r.path === '/api/me'))[0], { what: 'GET /api/me' });
    assert.equal(bearerOf(me), `Bearer ${stored}`);
    return { token: stored, opened: handedOver };
  });

  await standin.clearRequests();
  await withApp(fresh, async (session) => {
    await waitForShell(session);
    assert.equal(await onSignInPage(session), false);
    await waitFor(async () => (await standin.requests((r) => r.path === '/api/me')).length > 0, { what: 'GET /api/me' });
  });
  const sent = await standin.requests();
  assert.ok(
    sent.every((r) => r.port === 'api' || r.method === 'GET'),
    `no device code or token asked for after the restart: ${sent.map((r) => `${r.method} ${r.path}`).join(', ')}`,
  );
  assert.ok(sent.filter((r) => r.port === 'api').every((r) => bearerOf(r) === `Bearer ${token}`));
  assert.deepEqual(await fresh.browser.opened(), opened, 'nothing opened after the approval');
});

test('a denied sign-in says so and offers the button again', TIMEOUT, async () => {
  await standin.reset();
  await withApp(await freshProfile(), async (session) => {
    const { userCode } = await startLogin(session);
    await standin.deny({ userCode });
    await waitForText(session, '.err', LOGIN_FAILED);
    assert.equal(await textOf(session, 'button.primary'), '使用浏览器登录');
    assert.equal(await exists(session, '.pending'), false);
    assert.equal(await exists(session, '.app-shell'), false);
    assert.equal(await session.execute('return localStorage.getItem("velmora-token");'), null);
  });
});

test('a code the provider lets expire reads as a timeout, its polls stop, and the button starts anew', TIMEOUT, async () => {
  await standin.reset();
  // As a real provider does: the code lapses `expires_in` seconds after it was issued, which is
  // before the app's own deadline (counted from the browser hand-off), so the poll after that
  // deadline is answered expired_token.
  await standin.setDeviceCodeLifetime(3);
  await withApp(await freshProfile(), async (session) => {
    await startLogin(session);
    await waitForText(session, '.err', LOGIN_TIMED_OUT);
    assert.equal(await textOf(session, 'button.primary'), '使用浏览器登录');
    assert.equal(await exists(session, '.pending'), false);
    assert.equal(await session.execute('return localStorage.getItem("velmora-token");'), null);
    const expiredCode = formField((await standin.requests(isDevicePoll))[0], 'device_code');
    const pollsOfExpired = async () =>
      (await standin.requests(isDevicePoll)).filter((r) => formField(r, 'device_code') === expiredCode).length;
    const polled = await pollsOfExpired();

    // The next code lives long enough to be approved. Its first poll comes a whole interval after
    // its hand-off: a loop still polling the expired code would have polled it meanwhile.
    await standin.setDeviceCodeLifetime(600);
    const { userCode } = await startLogin(session);
    assert.equal(await exists(session, '.err'), false);
    await waitFor(
      async () => (await standin.requests(isDevicePoll)).some((r) => formField(r, 'device_code') !== expiredCode),
      { what: 'the first poll of the new code' },
    );
    assert.equal(await pollsOfExpired(), polled, 'the expired code is polled no more');
    await standin.approve({ userCode });
    await waitForShell(session);
  });
});

test('a token answer without a token fails the sign-in, and the button starts a new one', TIMEOUT, async () => {
  await standin.reset();
  await withApp(await freshProfile(), async (session) => {
    const first = await startLogin(session);
    await standin.failNext({ method: 'POST', path: TOKEN_PATH, status: 200, body: {} });
    await waitForText(session, '.err', LOGIN_FAILED);
    assert.equal(await textOf(session, 'button.primary'), '使用浏览器登录');
    assert.equal(await exists(session, '.app-shell'), false);
    assert.deepEqual(
      await session.execute('return [localStorage.getItem("velmora-token"), localStorage.getItem("velmora-refresh-token")];'),
      [null, null],
      'nothing stored',
    );

    const second = await startLogin(session);
    assert.notEqual(second.userCode, first.userCode, 'a new device code');
    assert.equal(await exists(session, '.err'), false);
    await standin.approve({ userCode: second.userCode });
    await waitForShell(session);
    assert.ok(await session.execute('return localStorage.getItem("velmora-token");'), 'the new sign-in is kept');
  });
});

test('an expired token is refreshed on the next 401 and the page carries on', TIMEOUT, async () => {
  await standin.reset();
  await standin.seed([
    { id: 1, medication_at: '2024-03-01T13:30:00.000Z', sleep_at: '2024-03-01T14:00:00.000Z', wake_at: '2024-03-01T22:00:00.000Z' },
  ]);
  const issued = await standin.issueTokens();

  await withApp(await freshProfile(), async (session) => {
    // Signed in with issued tokens, then the page started anew on one that loads no nights: a
    // load still on its way when the token expires would be refused and repeated too (the home
    // page loads them more than once as it picks its layout).
    await storeIssuedTokens(session, standin, issued);
    await session.navigate(`${ORIGIN}/sleep/new`);
    await waitForShell(session);
    await waitFor(() => exists(session, '.sidebar .user-name'), { what: 'the signed-in user in the side bar' });

    await standin.expireTokens();
    await standin.clearRequests();
    await (await session.find('.sidebar .nav-item')).click();
    await waitFor(() => exists(session, '.cards .card'), { what: 'the history list' });
    assert.equal(await exists(session, '.err'), false);
    assert.equal(await onSignInPage(session), false);

    const loads = await standin.requests((r) => r.method === 'GET' && r.path === '/api/sleep');
    assert.equal(loads.length, 2, 'the request is repeated once');
    assert.equal(bearerOf(loads[0]), `Bearer ${issued.id_token}`);
    const refreshes = await standin.requests(isRefresh);
    assert.equal(refreshes.length, 1, 'one refresh');
    assert.ok(refreshes[0].body.includes(`refresh_token=${encodeURIComponent(issued.refresh_token)}`), refreshes[0].body);
    assert.equal(bearerOf(refreshes[0]), null, 'no bearer token to the identity provider');

    const [token, refreshToken] = await session.execute(
      'return [localStorage.getItem("velmora-token"), localStorage.getItem("velmora-refresh-token")];',
    );
    assert.notEqual(token, issued.id_token);
    assert.notEqual(refreshToken, issued.refresh_token);
    assert.equal(bearerOf(loads[1]), `Bearer ${token}`);
  });
});
