// The record pages in the real window against the stand-in server: entering a past night by
// hand, the history list, the night detail with its actions, the edit form, the watch card, each
// page's failure text, and pictures of every page wide and narrow.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import {
  animationsAtRest,
  makeProfile,
  startDisplay,
  startSession,
  startStandin,
  waitFor,
  storeIssuedTokens,
} from './lib/harness.mjs';

const ORIGIN = 'velmora://localhost';
// UTC+8 all year round, so local form values convert with a fixed offset here.
const ZONE = 'Asia/Shanghai';
const OFFSET_MS = 8 * 60 * 60_000;
const WIDE = { width: 1120, height: 780 };
const NARROW = { width: 400, height: 800 };
const MINUTE = 60_000;
const DAY_MS = 24 * 60 * MINUTE;

/** The local form value (YYYY-MM-DDTHH:mm) of an instant in the app's zone. */
const localInput = (ms) => new Date(ms + OFFSET_MS).toISOString().slice(0, 16);
/** The instant of a local form value, as the app sends it. */
const isoOf = (local) => new Date(Date.parse(`${local}:00.000Z`) - OFFSET_MS).toISOString();
const dateText = (iso) =>
  new Intl.DateTimeFormat('zh-CN', { month: 'short', day: 'numeric', weekday: 'short', timeZone: ZONE }).format(new Date(iso));
const stampText = (iso) =>
  new Intl.DateTimeFormat('zh-CN', {
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
    timeZone: ZONE,
  }).format(new Date(iso));
const at = (ms) => new Date(ms).toISOString();

describe('record pages', () => {
  let display;
  let profile;
  let standin;
  let session;
  // Seeded nights, by role.
  let watchNight;
  let doomedNight;

  // The manual night of the first test, used by the ones after it.
  const manual = {
    medication: `${localInput(Date.now() - 3 * DAY_MS).slice(0, 10)}T22:10`,
    sleep: `${localInput(Date.now() - 3 * DAY_MS).slice(0, 10)}T22:45`,
    notes: '手动补录的一夜',
    id: null,
  };

  // Helpers over the page, all polling for a condition.
  const textOf = (css) =>
    session.execute('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null;', css);
  const textsOf = (css) =>
    session.execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());', css);
  const exists = (css) => session.execute('return document.querySelector(arguments[0]) !== null;', css);
  const valueOf = (css) => session.execute('return document.querySelector(arguments[0]).value;', css);
  const path = () => session.execute('return location.pathname;');
  const waitForText = (css, expected) =>
    waitFor(
      async () => {
        const text = await textOf(css);
        return (expected instanceof RegExp ? expected.test(text ?? '') : text === expected) && text;
      },
      { what: `${css} to read ${expected}` },
    );
  const waitForPath = (expected) => waitFor(async () => (await path()) === expected, { what: `the path ${expected}` });
  const waitForElement = (css) => waitFor(() => exists(css), { what: `an element matching ${css}` });
  const apiLog = () => standin.requests((r) => r.port === 'api');
  const recordOf = async (id) => (await standin.records()).find((r) => r.id === id);

  async function press(css) {
    await waitFor(
      () => session.execute('const e = document.querySelector(arguments[0]); return e !== null && !e.disabled;', css),
      { what: `${css} to be enabled` },
    );
    await (await session.find(css)).click();
  }

  // A date-and-time field takes its value as the web view's picker would set it.
  async function setValue(css, value) {
    await waitForElement(css);
    await session.execute(
      `const e = document.querySelector(arguments[0]);
       e.value = arguments[1];
       e.dispatchEvent(new Event('input', { bubbles: true }));`,
      css,
      value,
    );
  }

  // Text is typed with the keyboard, after emptying the field.
  async function type(css, text) {
    await setValue(css, '');
    if (text !== '') await (await session.find(css)).sendKeys(text);
    await waitFor(async () => (await valueOf(css)) === text, { what: `${css} to hold ${text}` });
  }

  async function resize({ width, height }) {
    await session.setWindowRect({ width, height });
    await waitFor(async () => (await session.execute('return window.innerWidth;')) === width, {
      what: `a viewport ${width} px wide`,
    });
  }

  // Opens a page by its path as a fresh load of the entry page.
  async function open(route, ready) {
    await session.navigate(`${ORIGIN}${route}`);
    await waitForPath(route);
    await waitForElement(ready);
  }

  // Pictures are taken once the entrances have played and left, with only endless animations
  // running; returns those.
  async function picture(name) {
    const animations = await animationsAtRest(session);
    await session.saveScreenshot(`pages-${name}`);
    return animations;
  }

  // A night in progress: its figure breathes and the timeline's "now" node pulses.
  const NIGHT_IN_PROGRESS = ['breathe@div.figure.mono.running', 'nowpulse@span.node.now.pulse::before'];

  before(async () => {
    display = await startDisplay();
    profile = await makeProfile();
    standin = await startStandin();
    const now = Date.now();
    // A finished night yesterday stays the newest, so that the night entered by hand is history.
    const yesterday = now - DAY_MS;
    const yesterdayNight = {
      medication_at: at(yesterday),
      sleep_at: at(yesterday + 30 * MINUTE),
      wake_at: at(yesterday + 510 * MINUTE),
    };
    const watch = now - 4 * DAY_MS;
    const watchRecord = {
      medication_at: at(watch),
      sleep_at: at(watch + 30 * MINUTE),
      wake_at: at(watch + 442 * MINUTE),
      device_session: {
        device_model: 'Stand-in Watch',
        origin_package: 'com.example.sleeptracker',
        source: 'health_connect',
        asleep_minutes: 400,
        duration_minutes: 485,
        start_at: at(watch + 25 * MINUTE),
        end_at: at(watch + 510 * MINUTE),
        stage_minutes: { deep: 60, light: 180, awake: 20 },
      },
    };
    const doomed = now - 6 * DAY_MS;
    const doomedRecord = { medication_at: at(doomed), sleep_at: at(doomed + 20 * MINUTE), wake_at: at(doomed + 400 * MINUTE) };
    [, watchNight, doomedNight] = await standin.seed([yesterdayNight, watchRecord, doomedRecord]);

    session = await startSession({ display, profile, standin, env: { TZ: ZONE } });
    await session.waitForTitle('Velmora · 澜夜手札');
    await resize(WIDE);

    // Signed in with issued tokens, then the page started anew.
    await storeIssuedTokens(session, standin);
    await open('/', 'aside.sidebar');
  });

  after(async () => {
    await session?.quit().catch(() => undefined);
    await standin?.stop();
    await display?.stop();
  });

  it('enters a past night by hand and lands on the home page', async () => {
    await press('aside.sidebar .nav-item');
    await waitForPath('/sleep');
    await waitForElement('.card');
    await press('.header .link:last-child');
    await waitForPath('/sleep/new');
    await waitForText('.title', '记录夜晚');
    // Both fields start at the present minute.
    const prefilled = await valueOf('#new-medication');
    assert.match(prefilled, /^\d{4}-\d\d-\d\dT\d\d:\d\d$/);
    assert.equal(await valueOf('#new-sleep'), prefilled);
    assert.deepEqual(await picture('new-wide'), []);

    await setValue('#new-medication', manual.medication);
    await setValue('#new-sleep', manual.sleep);
    await type('#new-notes', manual.notes);
    await standin.clearRequests();
    await press('button.submit');
    await waitForPath('/');

    const [created] = (await apiLog()).filter((r) => r.method === 'POST');
    assert.equal(
      created.body,
      JSON.stringify({ medication_at: isoOf(manual.medication), sleep_at: isoOf(manual.sleep), notes: manual.notes }),
    );
    const stored = (await standin.records()).find((r) => r.medication_at === isoOf(manual.medication));
    assert.equal(stored.sleep_at, isoOf(manual.sleep));
    assert.equal(stored.wake_at, null);
    manual.id = stored.id;
  });

  it('lists the night with its date, time, duration and latency', async () => {
    await press('aside.sidebar .nav-item');
    await waitForPath('/sleep');
    await waitForElement('.card');
    const cards = await session.execute(
      `return [...document.querySelectorAll('.card')].map((c) => [
         c.querySelector('.card-date').textContent.trim(),
         c.querySelector('.card-line').textContent.trim(),
         c.querySelector('.card-latency').textContent.trim()]);`,
    );
    assert.equal(cards.length, 4);
    assert.deepEqual(cards[1], [dateText(isoOf(manual.sleep)), `${manual.sleep.slice(11)}·—`, '延迟 35m']);
    // The watch night carries the tag and the watch's figures.
    assert.deepEqual(cards[2].slice(1), [`${localInput(Date.parse(watchNight.device_session.start_at)).slice(11)}·6h 40m表`, '延迟 25m']);
    assert.equal(await exists('.active-banner'), false);
    assert.deepEqual(await picture('list-wide'), []);
  });

  it('records a wake with a note and saves the notes on the detail page', async () => {
    await (await session.findAll('.card'))[1].click();
    await waitForPath(`/sleep/${manual.id}`);
    await waitForText('.hero .eyebrow', '正在睡眠');
    assert.deepEqual(await textsOf('.timeline .tag'), ['服药', '入睡']);
    assert.equal(await textOf('.notes-text'), manual.notes);

    await press('.actions .btn.ghost');
    await waitForText('.wake-caption', '记录中途醒来');
    const wokeAt = `${manual.sleep.slice(0, 10)}T23:50`;
    await setValue('.wake-form input[type="datetime-local"]', wokeAt);
    await type('.wake-form input[type="text"]', '做了个梦');
    await press('.wake-form .btn.go');
    await waitFor(async () => (await textsOf('.timeline .row-note')).includes('做了个梦'), { what: 'the wake in the timeline' });
    // The form closes once the reload is in, and leaves the page two frames later, as every element
    // of a <Transition> does.
    await waitFor(async () => !(await exists('.wake-form')), { what: 'the wake form closed' });
    assert.deepEqual((await recordOf(manual.id)).wake_events.map((w) => [w.woke_at, w.notes]), [[isoOf(wokeAt), '做了个梦']]);
    assert.deepEqual(await textsOf('.timeline .time'), [isoOf(manual.medication), isoOf(manual.sleep), isoOf(wokeAt)].map(stampText));

    await press('.notes-toggle');
    await type('.notes textarea', '改过的备注');
    await press('.notes .btn.go');
    await waitForText('.notes-text', '改过的备注');
    assert.equal((await recordOf(manual.id)).notes, '改过的备注');
    assert.deepEqual(await picture('detail-sleeping-wide'), NIGHT_IN_PROGRESS);
  });

  it('adds a wake time on the edit form, then clears and re-adds it and saves', async () => {
    await press('.edit-link');
    await waitForPath(`/sleep/${manual.id}/edit`);
    await waitForText('.title', '修改夜晚');
    assert.equal(await valueOf('#edit-medication'), manual.medication);
    assert.equal(await valueOf('#edit-sleep'), manual.sleep);
    await waitForText('.field:nth-child(5) .unset', '未记录');
    await press('.field:nth-child(5) .toggle');
    // A night without a wake time offers the medication time first.
    assert.equal(await valueOf('#edit-wake'), manual.medication);
    const wake = `${localInput(Date.parse(isoOf(manual.sleep)) + DAY_MS).slice(0, 10)}T06:30`;
    await setValue('#edit-wake', wake);
    assert.deepEqual(await picture('edit-wide'), []);
    await press('button.submit');
    await waitForPath(`/sleep/${manual.id}`);
    await waitForText('.hero .eyebrow', dateText(isoOf(manual.sleep)));
    assert.equal((await recordOf(manual.id)).wake_at, isoOf(wake));

    await press('.edit-link');
    await waitForPath(`/sleep/${manual.id}/edit`);
    await waitForText('.field:nth-child(5) .toggle', '清除');
    await press('.field:nth-child(5) .toggle');
    await waitForText('.field:nth-child(5) .unset', '未记录');
    await press('.field:nth-child(5) .toggle');
    assert.equal(await valueOf('#edit-wake'), wake);
    await standin.clearRequests();
    await press('button.submit');
    await waitForPath(`/sleep/${manual.id}`);
    const [patch] = (await apiLog()).filter((r) => r.method === 'PATCH');
    assert.equal(
      patch.body,
      JSON.stringify({
        medication_at: isoOf(manual.medication),
        notes: '改过的备注',
        sleep_at: isoOf(manual.sleep),
        wake_at: isoOf(wake),
      }),
    );
    // 22:45 to 06:30 the next morning.
    await waitForText('.figure', '7h 45m');
    assert.equal(await exists('.actions'), false);
    assert.deepEqual(await picture('detail-done-wide'), []);
  });

  it('marks an open night asleep and awake', async () => {
    const [night] = await standin.seed([{ medication_at: at(Date.now() - 30 * MINUTE) }]);
    await open(`/sleep/${night.id}`, '.hero');
    await waitForText('.hero .eyebrow', '等待入睡');
    assert.equal(await textOf('.timeline .pill'), '待入睡');
    assert.deepEqual(await picture('detail-medicated-wide'), NIGHT_IN_PROGRESS);

    await press('.actions .btn.start');
    await waitForText('.hero .eyebrow', '正在睡眠');
    assert.equal(await textOf('.timeline .pill'), '睡眠中');
    assert.notEqual((await recordOf(night.id)).sleep_at, null);

    await press('.actions .btn.go');
    await waitForText('.hero .eyebrow', dateText((await recordOf(night.id)).sleep_at));
    assert.deepEqual(await textsOf('.timeline .tag'), ['服药', '入睡', '醒来']);
    await waitFor(async () => !(await exists('.actions')), { what: 'the actions of a night in progress gone' });
    assert.notEqual((await recordOf(night.id)).wake_at, null);
  });

  it('shows the watch card of a night with a watch session', async () => {
    await open(`/sleep/${watchNight.id}`, '.device-card');
    assert.equal(await textOf('.caption'), '睡眠时长 · 手表实测');
    assert.equal(await textOf('.head-source'), 'Stand-in Watch');
    assert.deepEqual(await textsOf('.device-card .figure-caption'), ['净睡眠', '卧床 8h 5m']);
    assert.deepEqual(
      await session.execute(
        `return [...document.querySelectorAll('.legend-item')].map((i) => i.textContent.trim());`,
      ),
      ['深睡1h 0m', '浅睡3h 0m', '清醒20m'],
    );
    const widths = await session.execute(
      `const bar = document.querySelector('.bar').getBoundingClientRect().width;
       return [...document.querySelectorAll('.segment')].map((s) => s.getBoundingClientRect().width / bar);`,
    );
    [60 / 260, 180 / 260, 20 / 260].forEach((share, i) => assert.ok(Math.abs(widths[i] - share) < 0.01, `${widths}`));
    assert.equal(await textOf('.compare'), '比手动记录 少 -12m');
    await picture('detail-watch-wide');
  });

  it('deletes a night after the confirmation and returns to the list', async () => {
    await open(`/sleep/${doomedNight.id}`, '.delete-link');
    await press('.delete-link');
    await waitForText('.confirm-text', '确定要删除这条记录吗？此操作无法撤销。');
    await picture('detail-delete-wide');
    await press('.delete-zone .btn.destroy');
    await waitForPath('/sleep');
    await waitForElement('.card');
    assert.equal(await recordOf(doomedNight.id), undefined);
  });

  describe('failing requests show each page its own text', () => {
    // Each case: the page, what it shows once open, the request that fails, the presses that send
    // it after the page has loaded (none: the page's own load fails), and where the text appears.
    const failures = [
      { name: 'list', route: () => '/sleep', ready: '.state', method: 'GET', path: () => '/api/sleep', shown: '.state', text: '加载失败' },
      {
        name: 'new',
        route: () => '/sleep/new',
        ready: 'button.submit',
        method: 'POST',
        path: () => '/api/sleep',
        presses: ['button.submit'],
        shown: '.error-box',
        text: '提交失败，请重试',
      },
      {
        name: 'detail-load',
        route: () => `/sleep/${watchNight.id}`,
        ready: '.state',
        method: 'GET',
        path: () => `/api/sleep/${watchNight.id}`,
        shown: '.state',
        text: '加载失败',
      },
      {
        name: 'detail-notes',
        route: () => `/sleep/${manual.id}`,
        ready: '.notes-toggle',
        method: 'PATCH',
        path: () => `/api/sleep/${manual.id}`,
        presses: ['.notes-toggle', '.notes .btn.go'],
        shown: '.state',
        text: '操作失败，请重试',
      },
      {
        name: 'detail-delete',
        route: () => `/sleep/${manual.id}`,
        ready: '.delete-link',
        method: 'DELETE',
        path: () => `/api/sleep/${manual.id}`,
        presses: ['.delete-link', '.delete-zone .btn.destroy'],
        shown: '.state',
        text: '删除失败，请重试',
      },
      {
        name: 'edit-load',
        route: () => `/sleep/${manual.id}/edit`,
        ready: '.state',
        method: 'GET',
        path: () => `/api/sleep/${manual.id}`,
        shown: '.state',
        text: '加载失败，请返回重试',
      },
      {
        name: 'edit-save',
        route: () => `/sleep/${manual.id}/edit`,
        ready: 'button.submit',
        method: 'PATCH',
        path: () => `/api/sleep/${manual.id}`,
        presses: ['button.submit'],
        shown: '.error-box',
        text: '保存失败，请重试',
      },
    ];

    for (const failure of failures) {
      it(`${failure.name}: ${failure.text}`, async () => {
        const rule = { method: failure.method, path: failure.path(), status: 500 };
        if (!failure.presses) await standin.failNext(rule);
        await open(failure.route(), failure.ready);
        if (failure.presses) {
          await standin.failNext(rule);
          for (const css of failure.presses) await press(css);
        }
        await waitForText(failure.shown, failure.text);
        await picture(`failure-${failure.name}-wide`);
      });
    }

    it('a detail load that stays 401 after the refresh shows "加载失败" and signs nobody out', async () => {
      await standin.failNext({ method: 'GET', path: `/api/sleep/${watchNight.id}`, status: 401, count: 2 });
      await open(`/sleep/${watchNight.id}`, '.state');
      await waitForText('.state', '加载失败');
      assert.equal(await exists('aside.sidebar'), true);
      assert.notEqual(await session.execute("return localStorage.getItem('velmora-token');"), null);
    });

    // The host keeps an answer's body until the page reads or releases it, and a failed load never
    // reads it: unreleased, every such body would stay in the host for as long as it runs.
    it(
      'failed loads leave no body behind in the host',
      { skip: process.env.ASAN_OPTIONS ? "AddressSanitizer's quarantine keeps freed memory" : false },
      async () => {
        const BODY_BYTES = 256 * 1024;
        const WARM_UP_LOADS = 40;
        const FAILED_LOADS = 160;
        const [app] = session.driver.children();
        const residentKiB = () => Number(/^VmRSS:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${app}/status`, 'utf8'))[1]);
        const isLoad = (r) => r.port === 'api' && r.method === 'GET' && r.path === '/api/sleep';
        const loads = async () => (await standin.requests(isLoad)).length;
        // Home and history each load the nights when shown; a round ends once the history has settled.
        const loadUntil = async (count) => {
          while ((await loads()) < count) {
            for (const css of ['.sidebar .brand', '.sidebar .nav-item']) {
              const before = await loads();
              await press(css);
              await waitFor(async () => (await loads()) > before, { what: `a load after pressing ${css}` });
            }
            await waitFor(async () => (await exists('.state.err')) || (await exists('.cards')), { what: 'the history to settle' });
          }
          return Math.min(await loads(), FAILED_LOADS);
        };

        await open('/sleep', '.card');
        await standin.clearRequests();
        await standin.failNext({ method: 'GET', path: '/api/sleep', status: 500, count: FAILED_LOADS, body: { detail: 'x'.repeat(BODY_BYTES) } });
        const loadsBefore = await loadUntil(WARM_UP_LOADS);
        const before = residentKiB();
        const failed = (await loadUntil(FAILED_LOADS)) - loadsBefore;
        const grownKiB = residentKiB() - before;
        const keptKiB = (failed * BODY_BYTES) / 1024;
        console.log(`host memory after ${failed} failed loads of ${BODY_BYTES / 1024} kB: ${grownKiB} kB more`);
        assert.ok(grownKiB < keptKiB / 3, `the host grew by ${grownKiB} kB; keeping the bodies would be ${keptKiB} kB`);
        await open('/sleep', '.card');
      },
    );

    it('an answer that announces far more than it brings fails the list load, and the next load works', async () => {
      await standin.failNext({ method: 'GET', path: '/api/sleep', status: 200, claimedLength: 100_000_000_000_000 });
      await open('/sleep', '.state');
      await waitForText('.state', '加载失败');
      await open('/sleep', '.card');
    });
  });

  it('shows every page in the narrow layout', async () => {
    await resize(NARROW);
    await open('/sleep', '.card');
    assert.deepEqual(await textsOf('.header button'), ['‹ 首页', '手动补录']);
    await picture('list-narrow');
    await open('/sleep/new', 'button.submit');
    await picture('new-narrow');
    await open(`/sleep/${manual.id}`, '.hero');
    await picture('detail-narrow');
    await open(`/sleep/${watchNight.id}`, '.device-card');
    await picture('detail-watch-narrow');
    await open(`/sleep/${manual.id}/edit`, 'button.submit');
    await picture('edit-narrow');
    await resize(WIDE);
  });
});
