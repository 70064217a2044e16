// What the X server shows of a window: the picture a user sees, whatever the web view says of its
// page. Before the page's first picture a WebKitGTK window shows the web view's white; the app's
// pages are drawn dark (the theme's ink and surfaces, #070b18 to #12203e, and their glows) with
// light text on them. The pictures are read by window_glance (tests/e2e/window_glance.c, built
// with the tests; VELMORA_WINDOW_GLANCE names it), a few milliseconds each.
import readline from 'node:readline';
import { Child } from './processes.mjs';

// Luma (0 to 255) below which a pixel is the dark of a page, and from which one is light text: main
// text #ccd4e8, ember #e0aa44, the dim #4a5878 and what antialiasing makes of them.
const DARK_LUMA = 40;
const TEXT_LUMA = 60;
// A page is drawn when most of the window is dark and some of it is text, not the dark of a page
// still without its content.
const DARK_SHARE = 0.5;
const TEXT_PIXELS = 200;

// Whether a reading ({ width, height, dark, light }) shows a page of the theme with its text.
export function showsDarkPageWithText({ width, height, dark, light }) {
  return dark / (width * height) >= DARK_SHARE && light >= TEXT_PIXELS;
}

// Reads the windows of one display, one picture at a time; stop() when done.
export class WindowGlance {
  #child;
  #lines;
  #queue = Promise.resolve();

  constructor(display) {
    const binary = process.env.VELMORA_WINDOW_GLANCE;
    if (!binary) throw new Error('VELMORA_WINDOW_GLANCE must name the built window_glance');
    this.#child = new Child('window_glance', binary, [String(DARK_LUMA), String(TEXT_LUMA)], {
      env: { ...process.env, ...display.env },
      stdin: true,
    });
    this.#lines = readline.createInterface({ input: this.#child.process.stdout })[Symbol.asyncIterator]();
  }

  // What window `windowId` shows now: { width, height, dark, light, drawn }, where drawn tells
  // whether that is a page of the theme with its text; null while the window cannot be read.
  read(windowId) {
    const reading = this.#queue.then(async () => {
      this.#child.process.stdin.write(`${windowId}\n`);
      const { value, done } = await this.#lines.next();
      if (done) throw new Error(`window_glance ended\n${this.#child.describe()}`);
      if (value === 'none') return null;
      const [width, height, dark, light] = value.split(' ').map(Number);
      const figures = { width, height, dark, light };
      return { ...figures, drawn: showsDarkPageWithText(figures) };
    });
    this.#queue = reading.catch(() => undefined);
    return reading;
  }

  stop() {
    return this.#child.stop();
  }
}
