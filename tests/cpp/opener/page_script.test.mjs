// The opener's page script, run against a stand-in window: which clicks it hands to open_url.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';

const script = fs.readFileSync(process.env.VELMORA_OPENER_PAGE_SCRIPT, 'utf8');

function loadPage() {
  const listeners = [];
  const invoked = [];
  const window = {
    addEventListener: (type, listener) => listeners.push({ type, listener }),
    __VELMORA__: {
      invoke: (key, args) => {
        invoked.push({ key, args });
        return Promise.resolve(null);
      },
    },
  };
  new Function('window', script)(window);
  const click = (path, options = {}) => {
    const event = {
      defaultPrevented: false,
      button: 0,
      metaKey: false,
      altKey: false,
      ctrlKey: false,
      shiftKey: false,
      ...options,
      composedPath: () => path,
      preventDefault() {
        this.prevented = true;
      },
    };
    for (const { listener } of listeners) listener(event);
    return event;
  };
  return { listeners, invoked, click };
}

const link = (href, target = '') => ({ nodeName: 'A', href, target });
const span = { nodeName: 'SPAN' };

test('listens for clicks once, on the window', () => {
  const page = loadPage();
  assert.deepEqual(page.listeners.map((l) => l.type), ['click']);
});

test('hands a new-window link of the four schemes to open_url', () => {
  const page = loadPage();
  const cases = [
    [[span, link('https://example.com/a b', '_blank')], {}, 'https://example.com/a%20b'],
    [[link('http://example.com', '_blank')], {}, 'http://example.com/'],
    [[link('mailto:someone@example.com')], { ctrlKey: true }, 'mailto:someone@example.com'],
    [[link('tel:+861234')], { shiftKey: true }, 'tel:+861234'],
  ];
  for (const [path, options, url] of cases) {
    const event = page.click(path, options);
    assert.equal(event.prevented, true, url);
  }
  assert.deepEqual(
    page.invoked,
    cases.map(([, , url]) => ({ key: 'plugin:opener|open_url', args: { url } })),
  );
});

test('leaves every other click to the web view', () => {
  const page = loadPage();
  const ignored = [
    [[link('https://example.com/')], {}],
    [[link('https://example.com/', '_self')], {}],
    [[link('javascript:alert(1)', '_blank')], {}],
    [[link('file:///etc/passwd', '_blank')], { ctrlKey: true }],
    [[link('https://example.com/', '_blank')], { altKey: true }],
    [[link('https://example.com/', '_blank')], { metaKey: true }],
    [[link('https://example.com/', '_blank')], { button: 1 }],
    [[link('https://example.com/', '_blank')], { defaultPrevented: true }],
    [[link('', '_blank')], {}],
    [[link('not a url', '_blank')], {}],
    [[span], { ctrlKey: true }],
  ];
  for (const [path, options] of ignored) assert.equal(page.click(path, options).prevented, undefined);
  assert.deepEqual(page.invoked, []);
});

test('takes the first link on the composed path', () => {
  const page = loadPage();
  page.click([span, link('https://inner.example/', '_blank'), link('https://outer.example/', '_blank')]);
  assert.deepEqual(page.invoked.map((call) => call.args.url), ['https://inner.example/']);
});
