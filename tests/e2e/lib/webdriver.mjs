// A small W3C WebDriver client over fetch, for WebKitWebDriver driving the app's web view.
import { Child, processEnded } from './processes.mjs';
import { freePort } from './ports.mjs';
import { saveArtifact } from './artifacts.mjs';
import { waitFor } from './wait.mjs';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const SCRIPT_TIMEOUT_MS = 30000;
const SESSION_START_TIMEOUT_MS = 60000;
// No command may hang a test (or its cleanup) for good when the app stops answering.
const COMMAND_TIMEOUT_MS = 60000;
const QUIT_TIMEOUT_MS = 15000;

export class WebDriverError extends Error {
  constructor(method, route, error, message) {
    super(`${method} ${route}: ${error}: ${message}`);
    this.error = error;
  }
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }

  #route(suffix) {
    return `/element/${this.id}${suffix}`;
  }

  click() {
    return this.session.command('POST', this.#route('/click'), {});
  }

  text() {
    return this.session.command('GET', this.#route('/text'));
  }

  attribute(name) {
    return this.session.command('GET', this.#route(`/attribute/${encodeURIComponent(name)}`));
  }

  sendKeys(text) {
    return this.session.command('POST', this.#route('/value'), { text });
  }
}

export class Session {
  constructor(driver, base, id) {
    this.driver = driver;
    this.base = base;
    this.id = id;
  }

  // Sends one WebDriver command of this session and returns its value.
  async command(method, route, body) {
    return request(method, `${this.base}/session/${this.id}${route}`, body);
  }

  title() {
    return this.command('GET', '/title');
  }

  url() {
    return this.command('GET', '/url');
  }

  navigate(url) {
    return this.command('POST', '/url', { url });
  }

  // Runs `script` (a function body; `arguments` holds args) in the page and returns its result.
  execute(script, ...args) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  // Like execute, but the result is what the script passes to its last argument, the callback.
  executeAsync(script, ...args) {
    return this.command('POST', '/execute/async', { script, args });
  }

  // Calls window.__VELMORA__.invoke in the page. Returns { resolved: value } or
  // { rejected: value, type }; an ArrayBuffer result comes back as { byteLength, bytes } with
  // the bytes as an array only when it has at most 64 of them.
  invoke(key, args) {
    return this.executeAsync(
      `const [key, args, done] = arguments;
       const bridge = window.__VELMORA__;
       if (!bridge) { done({ missing: true }); return; }
       const describe = (value) => value instanceof ArrayBuffer
         ? { byteLength: value.byteLength, bytes: value.byteLength <= 64 ? Array.from(new Uint8Array(value)) : null }
         : value;
       bridge.invoke(key, args).then(
         (value) => done({ resolved: describe(value) }),
         (error) => done({ rejected: error instanceof Error ? String(error) : error, type: typeof error }));`,
      key,
      args,
    );
  }

  // Sends later commands to the page's frame number `index`; null goes back to the top.
  switchToFrame(index) {
    return this.command('POST', '/frame', { id: index });
  }

  async find(css) {
    const value = await this.command('POST', '/element', { using: 'css selector', value: css });
    return new Element(this, value[ELEMENT_KEY]);
  }

  async findAll(css) {
    const values = await this.command('POST', '/elements', { using: 'css selector', value: css });
    return values.map((value) => new Element(this, value[ELEMENT_KEY]));
  }

  // Waits until an element matches `css` and returns it.
  waitForElement(css, options = {}) {
    return waitFor(() => this.find(css), { what: `an element matching ${css}`, ...options });
  }

  // Waits until the document's title is `title`.
  waitForTitle(title, options = {}) {
    return waitFor(async () => (await this.title()) === title, { what: `the document title "${title}"`, ...options });
  }

  windowRect() {
    return this.command('GET', '/window/rect');
  }

  setWindowRect(rect) {
    return this.command('POST', '/window/rect', rect);
  }

  // A PNG of the page. With the DMA-BUF renderer off, WebKitGTK answers the screenshot command
  // only after it has drawn one more frame, which a still page never does: a transparent pixel
  // moves each frame until the picture has been taken.
  async screenshot() {
    await this.execute(`
      const dot = document.createElement('div');
      dot.setAttribute('data-velmora-repaint', '');
      dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;background:transparent;';
      document.documentElement.appendChild(dot);
      let frame = 0;
      const move = () => {
        if (!dot.isConnected) return;
        dot.style.transform = 'translateX(' + (frame++ % 2) + 'px)';
        requestAnimationFrame(move);
      };
      requestAnimationFrame(move);`);
    try {
      return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
    } finally {
      await this.execute(`for (const dot of document.querySelectorAll('[data-velmora-repaint]')) dot.remove();`);
    }
  }

  // Keeps a screenshot of the page as the PNG artifact `name` and returns its path.
  async saveScreenshot(name) {
    return saveArtifact(name.endsWith('.png') ? name : `${name}.png`, await this.screenshot());
  }

  // Ends the app, then the session, then the driver. The app is asked to end as its user's
  // desktop would ask it (SIGTERM: it closes its window, waits for WebKit to write its web
  // storage and exits) and waited for: at the end of a session WebKitWebDriver kills a browser
  // that still runs with SIGKILL, right after it has closed its windows.
  async quit() {
    try {
      await this.#endApp();
    } finally {
      try {
        await request('DELETE', `${this.base}/session/${this.id}`, undefined, QUIT_TIMEOUT_MS);
      } finally {
        await this.driver.stop();
      }
    }
  }

  // What WebKitWebDriver started: the app, or the launcher in its place.
  async #endApp() {
    const started = this.driver.children();
    for (const pid of started) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // It has just ended by itself.
      }
    }
    await waitFor(() => started.every(processEnded), { timeout: QUIT_TIMEOUT_MS, what: 'the app to exit' });
  }
}

async function request(method, url, body, timeout = COMMAND_TIMEOUT_MS) {
  let response;
  try {
    response = await fetch(url, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeout),
    });
  } catch (error) {
    throw new WebDriverError(method, url, 'no answer', error.message);
  }
  const text = await response.text();
  let payload;
  try {
    payload = JSON.parse(text);
  } catch {
    throw new WebDriverError(method, url, 'unreadable answer', `${response.status} ${text}`);
  }
  const value = payload?.value;
  if (!response.ok || (value && typeof value === 'object' && 'error' in value && response.status >= 400)) {
    throw new WebDriverError(method, url, value?.error ?? response.status, value?.message ?? text);
  }
  return value;
}

// Starts WebKitWebDriver on a free port with `env` (which the app inherits) and opens a session
// that launches `binary` with --automation.
export async function startWebDriverSession({ binary, env, args = [] }) {
  const port = await freePort();
  const driver = new Child('WebKitWebDriver', 'WebKitWebDriver', [`--port=${port}`], { env });
  const base = `http://127.0.0.1:${port}`;
  try {
    await driver.spawned;
    await waitFor(
      async () => {
        if (!driver.running) throw new Error(`WebKitWebDriver exited ${JSON.stringify(driver.exitStatus)}`);
        return (await request('GET', `${base}/status`)).ready;
      },
      { what: 'WebKitWebDriver to be ready' },
    );
    const capabilities = {
      alwaysMatch: {
        browserName: 'velmora',
        'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
      },
    };
    const created = await request('POST', `${base}/session`, { capabilities }, SESSION_START_TIMEOUT_MS);
    const session = new Session(driver, base, created.sessionId);
    await session.command('POST', '/timeouts', { script: SCRIPT_TIMEOUT_MS });
    return session;
  } catch (error) {
    await driver.stop();
    throw new Error(`${error.message}\n${driver.describe()}`, { cause: error });
  }
}
