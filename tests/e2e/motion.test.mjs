// What moves on the history list once it has shown, in the real window against the stand-in
// server: a year of nights, whose cards cascade in and are all in place within a second, under the
// banner of tonight's night in progress, whose dot pulses.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  animationsAtRest,
  makeProfile,
  startDisplay,
  startSession,
  startStandin,
  storeIssuedTokens,
  waitFor,
} from './lib/harness.mjs';

const ORIGIN = 'velmora://localhost';
const MINUTE = 60_000;
const DAY_MS = 24 * 60 * MINUTE;
const at = (ms) => new Date(ms).toISOString();

// One finished night for each of the `count` days before today.
const finishedNights = (count) =>
  Array.from({ length: count }, (_, i) => {
    const medication = Date.now() - (i + 1) * DAY_MS;
    return { medication_at: at(medication), sleep_at: at(medication + 25 * MINUTE), wake_at: at(medication + 480 * MINUTE) };
  });

// Installed before the list is shown: when the cards arrive, reads each card's entrance (its delay
// and when it ends, in ms after it starts) and whether the last card is hidden until then; once every
// entrance has run, reads whether the last card stands where it belongs at full opacity.
const WATCH_CASCADE = `
  window.__cascade = new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      const cards = [...document.querySelectorAll('.cards > .card-item')];
      if (cards.length === 0) return;
      observer.disconnect();
      const last = cards[cards.length - 1];
      const entrances = cards.map((card) => card.getAnimations()[0] ?? null);
      const timings = entrances.map((a) => (a ? a.effect.getComputedTiming() : { delay: 0, endTime: 0 }));
      const lastHiddenAtFirst = getComputedStyle(last).opacity === '0';
      Promise.all(entrances.map((a) => a?.finished.catch(() => null))).then(() => {
        const style = getComputedStyle(last);
        resolve({
          count: cards.length,
          withEntrance: entrances.filter(Boolean).length,
          largestDelay: Math.max(...timings.map((t) => t.delay)),
          latestEnd: Math.max(...timings.map((t) => t.endTime)),
          lastHiddenAtFirst,
          lastAtRest: { opacity: style.opacity, inPlace: new DOMMatrix(style.transform).isIdentity },
        });
      });
    });
    observer.observe(document.body, { childList: true, subtree: true });
  });`;

describe('motion', () => {
  let display;
  let profile;
  let standin;
  let session;

  const exists = (css) => session.execute('return document.querySelector(arguments[0]) !== null;', css);
  const waitForElement = (css) => waitFor(() => exists(css), { what: `an element matching ${css}` });

  async function open(route, ready) {
    await session.navigate(`${ORIGIN}${route}`);
    await waitForElement(ready);
  }

  before(async () => {
    display = await startDisplay();
    profile = await makeProfile();
    standin = await startStandin();
    // A year of finished nights, and tonight's in progress.
    const tonight = Date.now() - 2 * 60 * MINUTE;
    await standin.seed([...finishedNights(365), { medication_at: at(tonight), sleep_at: at(tonight + 20 * MINUTE) }]);
    session = await startSession({ display, profile, standin });
    await session.waitForTitle('Velmora · 澜夜手札');
    await storeIssuedTokens(session, standin);
    await open('/', 'aside.sidebar');
  });

  after(async () => {
    await session?.quit().catch(() => undefined);
    await standin?.stop();
    await display?.stop();
  });

  it('the list of a night in progress pulses its banner dot and nothing else', async () => {
    await open('/sleep', '.active-banner.sleeping');
    assert.deepEqual(await animationsAtRest(session), ['cardpulse@span.ab-dot.sleeping.pulse::before']);
    await session.saveScreenshot('motion-list-sleeping');
  });

  it('a year of nights cascades in for the first screenful and has every card in place within a second', async () => {
    await open('/', '.tonight');
    await session.execute(WATCH_CASCADE);
    await (await session.find('aside.sidebar .nav-item')).click();
    const cascade = await session.executeAsync('window.__cascade.then(arguments[0]);');

    assert.equal(cascade.count, 365);
    assert.equal(cascade.lastHiddenAtFirst, true, 'the last card waits for its entrance');
    // The twelfth card starts 495 ms in; those after it start with it and take 0.4 s.
    assert.ok(cascade.largestDelay <= 495, `an entrance waits ${cascade.largestDelay} ms`);
    assert.ok(cascade.latestEnd <= 895, `an entrance ends ${cascade.latestEnd} ms after the list shows`);
    assert.deepEqual(cascade.lastAtRest, { opacity: '1', inPlace: true });
    assert.deepEqual(await animationsAtRest(session), ['cardpulse@span.ab-dot.sleeping.pulse::before']);
    await session.execute("document.querySelector('.cards > .card-item:last-child').scrollIntoView();");
    await session.saveScreenshot('motion-list-year-end');
  });
});
