import assert from 'node:assert/strict';
import https from 'node:https';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';
import { start } from './client.mjs';

const CLIENT_ID = 'Vx7yQ2mL9pR4tN8wK3zB6cD1fG5hJ0aSeUiOoPq2';
const DEVICE_GRANT = 'urn:ietf:params:oauth:grant-type:device_code';
const SCOPE = 'openid profile email offline_access';

// One HTTPS request that trusts only the stand-in's CA.
function request(ca, url, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = https.request(url, { method, headers, ca, agent: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve({
        status: res.statusCode,
        headers: res.headers,
        text,
        json: text === '' ? undefined : JSON.parse(text),
      }));
    });
    req.on('error', reject);
    req.on('response', (res) => res.on('error', reject));
    req.end(body);
  });
}

function form(fields) {
  return {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
  };
}

function json(method, value) {
  return { method, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) };
}

function bearer(token, options = {}) {
  return { ...options, headers: { ...options.headers, Authorization: `Bearer ${token}` } };
}

// The app's side of the sign-in, driven step by step.
function provider(standin, ca) {
  const call = (url, options) => request(ca, url, options);
  return {
    async discover() {
      return (await call(`${standin.providerBase}.well-known/openid-configuration`)).json;
    },
    async startDevice(endpoints, clientId = CLIENT_ID) {
      return call(endpoints.device_authorization_endpoint, form({ client_id: clientId, scope: SCOPE }));
    },
    poll(endpoints, deviceCode) {
      return call(endpoints.token_endpoint, form({ grant_type: DEVICE_GRANT, client_id: CLIENT_ID, device_code: deviceCode }));
    },
    refresh(endpoints, refreshToken) {
      return call(endpoints.token_endpoint, form({ grant_type: 'refresh_token', client_id: CLIENT_ID, refresh_token: refreshToken }));
    },
  };
}

async function signIn(standin, ca) {
  const idp = provider(standin, ca);
  const endpoints = await idp.discover();
  const device = (await idp.startDevice(endpoints)).json;
  await standin.approve();
  const tokens = (await idp.poll(endpoints, device.device_code)).json;
  return { idp, endpoints, tokens };
}

describe('stand-in with a fixed client id', () => {
  let standin;
  let ca;
  before(async () => {
    standin = await start({ clientId: CLIENT_ID });
    ca = await standin.ca();
  });
  after(() => standin.stop());

  test('device flow: pending, slow-down, approval, then the ID token opens the API', async () => {
    const idp = provider(standin, ca);
    const endpoints = await idp.discover();
    const signinOrigin = `https://${standin.signinHost}`;
    assert.equal(endpoints.issuer, `${signinOrigin}/application/o/velmora-cli/`);
    assert.ok(endpoints.device_authorization_endpoint.startsWith(`${signinOrigin}/application/o/`));
    assert.ok(endpoints.token_endpoint.startsWith(`${signinOrigin}/application/o/`));

    assert.deepEqual((await idp.startDevice(endpoints, 'A'.repeat(40))).json, { error: 'invalid_client' });
    const started = await idp.startDevice(endpoints);
    assert.equal(started.status, 200);
    const device = started.json;
    assert.match(device.user_code, /^[B-DF-HJ-NP-TV-XZ]{4}-[B-DF-HJ-NP-TV-XZ]{4}$/);
    assert.equal(device.verification_uri_complete, `${device.verification_uri}?code=${device.user_code}`);
    assert.ok(device.verification_uri.startsWith(signinOrigin));
    assert.equal(device.expires_in, 600);
    assert.equal(device.interval, 5);

    const pending = await idp.poll(endpoints, device.device_code);
    assert.deepEqual([pending.status, pending.json], [400, { error: 'authorization_pending' }]);
    await standin.slowDown(1);
    assert.deepEqual((await idp.poll(endpoints, device.device_code)).json, { error: 'slow_down' });
    assert.deepEqual((await idp.poll(endpoints, device.device_code)).json, { error: 'authorization_pending' });

    assert.deepEqual(await standin.approve(), { user_code: device.user_code });
    const granted = await idp.poll(endpoints, device.device_code);
    assert.equal(granted.status, 200);
    const tokens = granted.json;
    for (const key of ['access_token', 'id_token', 'refresh_token']) assert.equal(typeof tokens[key], 'string');
    assert.equal(tokens.id_token.split('.').length, 3);
    assert.equal(tokens.token_type, 'Bearer');
    assert.ok(tokens.expires_in > 0);
    assert.deepEqual((await idp.poll(endpoints, device.device_code)).json, { error: 'invalid_grant' },
      'a device code yields its tokens once');

    const apiMe = `${standin.apiBase}/me`;
    const me = await request(ca, apiMe, bearer(tokens.id_token));
    assert.equal(me.status, 200);
    assert.equal(me.json.username, 'demo');
    assert.equal((await request(ca, apiMe, bearer(tokens.access_token))).status, 200);
    assert.equal((await request(ca, apiMe)).status, 401);
    assert.equal((await request(ca, apiMe, bearer('not-issued'))).status, 401);

    const recorded = await standin.requests((r) => r.port === 'signin' && r.method === 'POST');
    assert.equal(recorded[1].body, `client_id=${CLIENT_ID}&scope=openid+profile+email+offline_access`);
    assert.equal(recorded[1].headers['content-type'], 'application/x-www-form-urlencoded');
    const apiCalls = await standin.requests((r) => r.port === 'api');
    assert.equal(apiCalls[0].headers.authorization, `Bearer ${tokens.id_token}`);
    assert.equal(apiCalls[0].headers.host, standin.apiHost);
  });

  test('a denied code and an expired code fail their next poll', async () => {
    const idp = provider(standin, ca);
    const endpoints = await idp.discover();
    for (const [script, error] of [
      [() => standin.deny(), 'access_denied'],
      [() => standin.expireDeviceCode(), 'expired_token'],
    ]) {
      const device = (await idp.startDevice(endpoints)).json;
      assert.deepEqual((await idp.poll(endpoints, device.device_code)).json, { error: 'authorization_pending' });
      await script();
      const answer = await idp.poll(endpoints, device.device_code);
      assert.deepEqual([answer.status, answer.json], [400, { error }]);
      await assert.rejects(standin.approve({ waitMs: 0 }), /409/, 'a settled code can no longer be approved');
    }
  });

  test('a code given a short lifetime expires on its own clock, and a reset restores the lifetime', async () => {
    const idp = provider(standin, ca);
    const endpoints = await idp.discover();
    await standin.setDeviceCodeLifetime(1);
    const issued = Date.now();
    const device = (await idp.startDevice(endpoints)).json;
    assert.equal(device.expires_in, 1);
    // Polled as a client would, a tenth of a second apart, for at most five seconds.
    let answer = await idp.poll(endpoints, device.device_code);
    while (answer.json.error === 'authorization_pending' && Date.now() - issued < 5000) {
      await delay(100);
      answer = await idp.poll(endpoints, device.device_code);
    }
    assert.deepEqual([answer.status, answer.json], [400, { error: 'expired_token' }]);
    assert.ok(Date.now() - issued >= 1000, 'not before its lifetime');
    await assert.rejects(standin.setDeviceCodeLifetime(0), /400/);

    await standin.reset();
    assert.equal((await idp.startDevice(endpoints)).json.expires_in, 600);
  });

  test('REST round trip over the night paths', async () => {
    await standin.reset();
    const { tokens } = await signIn(standin, ca);
    const api = (route, options) => request(ca, `${standin.apiBase}${route}`, bearer(tokens.id_token, options));

    const created = await api('/sleep', json('POST', { medication_at: '2024-03-15T21:30:00.000Z' }));
    assert.equal(created.status, 201);
    const { id } = created.json;
    assert.deepEqual(created.json, {
      id,
      medication_at: '2024-03-15T21:30:00.000Z',
      sleep_at: null,
      wake_at: null,
      notes: null,
      wake_events: [],
      device_session: null,
      effective_sleep_at: null,
      effective_duration_minutes: null,
      effective_latency_minutes: null,
      effective_source: 'manual',
      sleep_duration_minutes: null,
    });

    const before = Date.now();
    const asleep = await api(`/sleep/${id}/sleep`, { method: 'PATCH' });
    assert.equal(asleep.status, 200);
    assert.ok(Date.parse(asleep.json.sleep_at) >= before - 1000, 'the server stamps the time');

    await api(`/sleep/${id}/wakes`, json('POST', { woke_at: '2024-03-16T01:00:00+01:00' }));
    const woke = await api(`/sleep/${id}/wakes`, json('POST', { woke_at: '2024-03-15T23:10:00.000Z', notes: '' }));
    assert.equal(woke.status, 201);
    assert.deepEqual(woke.json.wake_events.map(({ woke_at, notes }) => [woke_at, notes]),
      [['2024-03-15T23:10:00.000Z', ''], ['2024-03-16T00:00:00.000Z', null]]);

    const edited = await api(`/sleep/${id}`, json('PATCH', {
      medication_at: '2024-03-15T21:30:00.000Z',
      notes: '改过',
      sleep_at: '2024-03-15T22:05:30.000Z',
      wake_at: '2024-03-16T06:00:00.000Z',
    }));
    assert.equal(edited.status, 200);
    assert.deepEqual(
      [edited.json.notes, edited.json.effective_sleep_at, edited.json.effective_latency_minutes,
        edited.json.effective_duration_minutes, edited.json.sleep_duration_minutes],
      ['改过', '2024-03-15T22:05:30.000Z', 35, 474, 474],
    );

    const newer = (await api('/sleep', json('POST', { medication_at: '2024-03-16T21:00:00.000Z', notes: '' }))).json;
    const list = await api('/sleep');
    assert.deepEqual(list.json.map((night) => night.id), [newer.id, id], 'newest night first');

    const cleared = await api(`/sleep/${id}`, json('PATCH', { clear_wake_at: true }));
    assert.deepEqual([cleared.json.wake_at, cleared.json.sleep_duration_minutes, cleared.json.notes], [null, null, '改过']);

    for (const [route, options, status] of [
      ['/sleep', json('POST', { medication_at: 'yesterday' }), 400],
      ['/sleep', json('POST', { medication_at: '2024-03-15T21:30:00.000Z', mood: 'ok' }), 400],
      [`/sleep/${id}`, json('PATCH', { wake_at: '2024-03-16T06:00:00.000Z', clear_wake_at: true }), 400],
      [`/sleep/${id}/wake`, json('PATCH', { wake_at: '2024-03-16T06:00:00.000Z' }), 400],
      [`/sleep/${id}/wakes`, json('POST', { notes: 'no time' }), 400],
      ['/sleep', { method: 'POST', body: '{"medication_at":"2024-03-15T21:30:00.000Z"}' }, 415],
      ['/sleep', { method: 'PUT' }, 405],
      ['/sleep/99999', {}, 404],
      ['/sleep/99999/wake', { method: 'PATCH' }, 404],
    ]) {
      assert.equal((await api(route, options)).status, status, `${options.method ?? 'GET'} ${route}`);
    }

    const deleted = await api(`/sleep/${id}`, { method: 'DELETE' });
    assert.deepEqual([deleted.status, deleted.text], [204, '']);
    assert.equal((await api(`/sleep/${id}`)).status, 404);
  });

  test('a seeded watch session gives the effective figures', async () => {
    await standin.reset();
    const [night] = await standin.seed([{
      medication_at: '2024-03-15T21:00:00.000Z',
      sleep_at: '2024-03-15T21:40:00.000Z',
      wake_at: '2024-03-16T05:40:00.000Z',
      device_session: {
        device_model: 'Band 3',
        start_at: '2024-03-15T21:50:00.000Z',
        end_at: '2024-03-16T05:50:00.000Z',
        stage_minutes: { deep: 90, rem: 100, light: 230, awake: 40 },
      },
    }]);
    assert.deepEqual(night.device_session, {
      device_model: 'Band 3',
      origin_package: null,
      source: null,
      asleep_minutes: 420,
      duration_minutes: 480,
      start_at: '2024-03-15T21:50:00.000Z',
      end_at: '2024-03-16T05:50:00.000Z',
      stage_minutes: { deep: 90, rem: 100, light: 230, awake: 40 },
    });
    assert.deepEqual(
      [night.effective_source, night.effective_sleep_at, night.effective_duration_minutes,
        night.effective_latency_minutes, night.sleep_duration_minutes],
      ['device', '2024-03-15T21:50:00.000Z', 420, 50, 480],
    );
    assert.deepEqual(await standin.records(), [night]);
    await assert.rejects(standin.seed([{ effective_source: 'device' }]), /400/);
  });

  test('a scripted failure answers only the matching requests, as often as asked', async () => {
    const { tokens } = await signIn(standin, ca);
    const api = (route) => request(ca, `${standin.apiBase}${route}`, bearer(tokens.id_token));

    await standin.failNext({ method: 'GET', path: '/api/sleep', status: 500, count: 2 });
    await standin.clearRequests();
    assert.equal((await api('/me')).status, 200, 'another path is not hit');
    assert.equal((await api('/sleep/1')).status, 500, 'a path below the rule is hit');
    assert.equal((await api('/sleep')).status, 500);
    assert.equal((await api('/sleep')).status, 200, 'the rule is used up');
    assert.deepEqual((await standin.requests()).map((r) => r.path), ['/api/me', '/api/sleep/1', '/api/sleep', '/api/sleep']);

    await standin.failNext({ path: '/application/o/velmora-cli/', status: 404 });
    const discovery = `${standin.providerBase}.well-known/openid-configuration`;
    assert.equal((await request(ca, discovery)).status, 404, 'the sign-in port is scripted alike');
    assert.equal((await request(ca, discovery)).status, 200);

    await standin.failNext({ method: 'GET', path: '/api/sleep', status: 200, claimedLength: 100_000_000_000_000 });
    await assert.rejects(api('/sleep'), /aborted/, 'an answer cut short after its head');
    assert.equal((await api('/sleep')).status, 200);
    await assert.rejects(standin.failNext({ path: '/api/sleep', status: 200, claimedLength: 3 }), /400/);
  });

  test('a held request waits for its release, and one its client gives up on shows as closed', async () => {
    await standin.reset();
    const { tokens } = await signIn(standin, ca);
    const api = (route) => request(ca, `${standin.apiBase}${route}`, bearer(tokens.id_token));
    // Polls the held requests until `check` holds for them.
    const heldUntil = async (check) => {
      for (const deadline = Date.now() + 10000; ; await delay(20)) {
        const held = await standin.held();
        if (check(held)) return held;
        if (Date.now() >= deadline) assert.fail(`held requests stayed ${JSON.stringify(held)}`);
      }
    };

    await standin.holdNext({ method: 'GET', path: '/api/sleep' });
    const answered = api('/sleep');
    await heldUntil((held) => held.length === 1);
    assert.equal((await api('/me')).status, 200, 'another path is not held');
    assert.equal((await api('/sleep/1')).status, 404, 'the rule holds one request only');
    assert.deepEqual(await standin.held(), [{ method: 'GET', path: '/api/sleep', state: 'waiting' }]);
    assert.deepEqual(await standin.release(), { released: 1 });
    assert.equal((await answered).status, 200);
    assert.deepEqual(await standin.held(), [{ method: 'GET', path: '/api/sleep', state: 'released' }]);

    await standin.holdNext({ path: '/api/me' });
    const abandoned = https.request(`${standin.apiBase}/me`, { ca, agent: false, ...bearer(tokens.id_token) });
    abandoned.on('error', () => undefined);
    abandoned.end();
    await heldUntil((held) => held.length === 2);
    abandoned.destroy();
    await heldUntil((held) => held[1].state === 'closed');
    assert.deepEqual(await standin.release(), { released: 0 });
    await assert.rejects(standin.holdNext({ path: 'api/me' }), /400/);
  });

  test('expired tokens answer 401; the refresh token renews them once, and revoked ones fail', async () => {
    const { idp, endpoints, tokens } = await signIn(standin, ca);
    const me = (token) => request(ca, `${standin.apiBase}/me`, bearer(token));
    assert.equal((await me(tokens.id_token)).status, 200);

    await standin.expireTokens();
    const expired = await me(tokens.id_token);
    assert.equal(expired.status, 401);
    assert.match(expired.headers['www-authenticate'], /^Bearer/);
    assert.equal((await me(tokens.access_token)).status, 401);

    const renewed = await idp.refresh(endpoints, tokens.refresh_token);
    assert.equal(renewed.status, 200);
    assert.notEqual(renewed.json.id_token, tokens.id_token);
    assert.equal((await me(renewed.json.id_token)).status, 200);
    assert.equal((await me(tokens.id_token)).status, 401, 'the old token stays expired');
    assert.deepEqual((await idp.refresh(endpoints, tokens.refresh_token)).json, { error: 'invalid_grant' },
      'a refresh token is spent by its use');

    await standin.revokeRefresh();
    const revoked = await idp.refresh(endpoints, renewed.json.refresh_token);
    assert.deepEqual([revoked.status, revoked.json], [400, { error: 'invalid_grant' }]);
    assert.equal((await me(renewed.json.id_token)).status, 200, 'revoking refresh tokens leaves access tokens');
  });
});

test('auto-approve mode approves a code about two seconds after its first poll', async () => {
  const standin = await start({ autoApprove: true, interval: 1 });
  try {
    const ca = await standin.ca();
    const idp = provider(standin, ca);
    const endpoints = await idp.discover();
    const device = (await idp.startDevice(endpoints, 'z'.repeat(40))).json;
    assert.equal(device.interval, 1);
    const firstPoll = Date.now();
    let answer = await request(ca, endpoints.token_endpoint,
      form({ grant_type: DEVICE_GRANT, client_id: 'z'.repeat(40), device_code: device.device_code }));
    while (answer.json.error === 'authorization_pending' && Date.now() - firstPoll < 10000) {
      await new Promise((resolve) => { setTimeout(resolve, 200); });
      answer = await request(ca, endpoints.token_endpoint,
        form({ grant_type: DEVICE_GRANT, client_id: 'z'.repeat(40), device_code: device.device_code }));
    }
    assert.equal(answer.status, 200);
    assert.ok(Date.now() - firstPoll >= 1500, 'not approved before its time');
  } finally {
    await standin.stop();
  }
});

test('a restart reuses the certificates and SIGTERM ends the server cleanly', async () => {
  const stateDir = await mkdtemp(path.join(tmpdir(), 'standin-state-'));
  try {
    const first = await start({ stateDir });
    const ca = await readFile(path.join(stateDir, 'ca.pem'), 'utf8');
    const serverCert = await readFile(path.join(stateDir, 'server.pem'), 'utf8');
    const exit = new Promise((resolve) => first.child.once('exit', (code, signal) => resolve({ code, signal })));
    await first.stop();
    assert.deepEqual(await exit, { code: 0, signal: null });

    const second = await start({ stateDir });
    try {
      assert.equal(await readFile(path.join(stateDir, 'ca.pem'), 'utf8'), ca);
      assert.equal(await readFile(path.join(stateDir, 'server.pem'), 'utf8'), serverCert);
      const discovery = await request(ca, `${second.providerBase}.well-known/openid-configuration`);
      assert.equal(discovery.status, 200);
    } finally {
      await second.stop();
    }
  } finally {
    await rm(stateDir, { recursive: true, force: true });
  }
});

test('the web-font service answers a face for each family and weight asked for, and only where it is asked for', async () => {
  const plain = await start();
  const fonts = await start({ fontsPort: 0 });
  try {
    assert.equal(plain.fontsOrigin, null);
    const get = async (route) => {
      const res = await fetch(`${fonts.fontsOrigin}${route}`);
      return { status: res.status, type: res.headers.get('content-type'), text: await res.text() };
    };
    const faces = (sheet) => [...sheet.matchAll(/font-family: '([^']+)';[^}]*font-weight: (\d+);\s*font-display: (\w+);/g)]
      .map(([, family, weight, display]) => `${family} ${weight} ${display}`);

    const sheet = await get('/css2?family=Noto+Serif+SC:wght@400;500;600&family=Space+Mono&display=swap');
    assert.equal(sheet.status, 200);
    assert.equal(sheet.type, 'text/css; charset=utf-8');
    assert.deepEqual(faces(sheet.text),
      ['Noto Serif SC 400 swap', 'Noto Serif SC 500 swap', 'Noto Serif SC 600 swap', 'Space Mono 400 swap']);
    assert.match(sheet.text, new RegExp(`src: url\\(${fonts.fontsOrigin}/s/space-mono/400\\.woff2\\) format\\('woff2'\\)`));
    assert.deepEqual(faces((await get('/css2?family=Space+Mono:wght@700')).text), ['Space Mono 700 auto']);
    for (const [route, status] of [
      ['/css2', 400],
      ['/css2?family=Space+Mono:wght@bold', 400],
      ['/css2?family=Space+Mono&display=sometimes', 400],
      ['/s/space-mono/400.woff2', 404],
    ]) {
      assert.equal((await get(route)).status, status, route);
    }

    const recorded = await fonts.requests((r) => r.port === 'fonts');
    assert.equal(recorded[0].path, '/css2?family=Noto+Serif+SC:wght@400;500;600&family=Space+Mono&display=swap');
    assert.ok(recorded.every((r, i) => Number.isInteger(r.at) && r.at >= (recorded[i - 1]?.at ?? 0)), 'in order of arrival');

    await fonts.holdNext({ path: '/css2' });
    const late = get('/css2?family=Space+Mono');
    for (const deadline = Date.now() + 10000; (await fonts.held()).length === 0; await delay(20)) {
      assert.ok(Date.now() < deadline, 'the style sheet request was not held');
    }
    await fonts.failNext({ path: '/css2', status: 503 });
    assert.equal((await get('/css2?family=Space+Mono')).status, 503);
    await fonts.release();
    assert.deepEqual(faces((await late).text), ['Space Mono 400 auto']);
  } finally {
    await Promise.all([plain.stop(), fonts.stop()]);
  }
});
