// What the X server shows of a window, read with xwd: the picture a user sees, whatever the web
// view says of its page. Before the page's first picture a WebKitGTK window shows the web view's
// white; the app's pages are drawn on the theme's ink with light text on it.
import { execFile } from 'node:child_process';

const INK = [0x07, 0x0b, 0x18];
const INK_TOLERANCE = 6;
// Text of the theme is light on the ink: main text #ccd4e8, ember #e0aa44, the dim #4a5878 and
// what antialiasing makes of them. Background pixels stay far below this.
const TEXT_LUMA = 60;
// A page is drawn when most of the window is ink and some of it is text, not the ink of a page
// still without its content.
const INK_SHARE = 0.5;
const TEXT_PIXELS = 200;

// The header of an xwd dump: 25 unsigned 32-bit fields in network order (XWDFileHeader).
const HEADER_FIELDS = [
  'headerSize', 'fileVersion', 'pixmapFormat', 'pixmapDepth', 'pixmapWidth', 'pixmapHeight', 'xoffset',
  'byteOrder', 'bitmapUnit', 'bitmapBitOrder', 'bitmapPad', 'bitsPerPixel', 'bytesPerLine', 'visualClass',
  'redMask', 'greenMask', 'blueMask', 'bitsPerRgb', 'colormapEntries', 'ncolors',
];
const XWD_COLOR_BYTES = 12;
const Z_PIXMAP = 2;
const TRUE_COLOR = 4;

function xwd(display, windowId) {
  return new Promise((resolve, reject) => {
    execFile('xwd', ['-silent', '-id', windowId], { env: { ...process.env, ...display.env }, encoding: 'buffer', maxBuffer: 64 << 20 },
      (error, stdout, stderr) => (error ? reject(new Error(`xwd: ${stderr.toString().trim() || error.message}`)) : resolve(stdout)));
  });
}

// Reads a 32-bit TrueColor xwd dump (what Xvfb's 24-bit screen gives) into { width, height, rgb }.
export function parseXwd(dump) {
  const header = Object.fromEntries(HEADER_FIELDS.map((name, i) => [name, dump.readUInt32BE(i * 4)]));
  if (header.pixmapFormat !== Z_PIXMAP || header.visualClass !== TRUE_COLOR || header.bitsPerPixel !== 32) {
    throw new Error(`an xwd dump of a kind not read here: ${JSON.stringify(header)}`);
  }
  const start = header.headerSize + header.ncolors * XWD_COLOR_BYTES;
  const { pixmapWidth: width, pixmapHeight: height, bytesPerLine } = header;
  if (dump.length < start + bytesPerLine * height) throw new Error('a short xwd dump');
  const channel = (mask) => ({ mask, shift: Math.log2(mask & -mask) });
  const channels = [header.redMask, header.greenMask, header.blueMask].map(channel);
  const read = header.byteOrder === 0 ? (at) => dump.readUInt32LE(at) : (at) => dump.readUInt32BE(at);
  const rgb = (x, y) => {
    const pixel = read(start + y * bytesPerLine + x * 4);
    return channels.map(({ mask, shift }) => (pixel & mask) >>> shift);
  };
  return { width, height, rgb };
}

// How much of the picture is the theme's ink, and how many pixels are light text.
export function describePicture({ width, height, rgb }) {
  let ink = 0;
  let text = 0;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const [r, g, b] = rgb(x, y);
      if (Math.abs(r - INK[0]) <= INK_TOLERANCE && Math.abs(g - INK[1]) <= INK_TOLERANCE && Math.abs(b - INK[2]) <= INK_TOLERANCE) {
        ink += 1;
      } else if (0.299 * r + 0.587 * g + 0.114 * b >= TEXT_LUMA) {
        text += 1;
      }
    }
  }
  return { inkShare: ink / (width * height), textPixels: text };
}

export function showsDarkPageWithText(summary) {
  return summary.inkShare >= INK_SHARE && summary.textPixels >= TEXT_PIXELS;
}

// What the window with X id `windowId` shows now: { inkShare, textPixels, drawn }; drawn tells
// whether that is a page of the theme with its text. A window being unmapped fails (xwd says so).
export async function windowPicture(display, windowId) {
  const summary = describePicture(parseXwd(await xwd(display, windowId)));
  return { ...summary, drawn: showsDarkPageWithText(summary) };
}
