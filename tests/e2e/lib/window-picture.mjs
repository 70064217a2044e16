// What the X server shows of a window, read with xwd: the picture a user sees, whatever the web
// view says of its page. Before the page's first picture a WebKitGTK window shows the web view's
// white; the app's pages are drawn dark (the theme's ink and surfaces, #070b18 to #12203e, and
// their glows) with light text on them.
import { execFile } from 'node:child_process';

// Luma (0 to 255) below which a pixel is the dark of a page, and from which one is light text: main
// text #ccd4e8, ember #e0aa44, the dim #4a5878 and what antialiasing makes of them.
const DARK_LUMA = 40;
const TEXT_LUMA = 60;
// A page is drawn when most of the window is dark and some of it is text, not the dark of a page
// still without its content.
const DARK_SHARE = 0.5;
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

// Reads a 32-bit TrueColor xwd dump (what Xvfb's 24-bit screen gives) into { width, height, rgb },
// rgb holding three bytes a pixel, row after row.
export function parseXwd(dump) {
  const header = Object.fromEntries(HEADER_FIELDS.map((name, i) => [name, dump.readUInt32BE(i * 4)]));
  if (header.pixmapFormat !== Z_PIXMAP || header.visualClass !== TRUE_COLOR || header.bitsPerPixel !== 32) {
    throw new Error(`an xwd dump of a kind not read here: ${JSON.stringify(header)}`);
  }
  const start = header.headerSize + header.ncolors * XWD_COLOR_BYTES;
  const { pixmapWidth: width, pixmapHeight: height, bytesPerLine } = header;
  if (dump.length < start + bytesPerLine * height) throw new Error('a short xwd dump');
  const [red, green, blue] = [header.redMask, header.greenMask, header.blueMask].map((mask) => ({ mask, shift: Math.log2(mask & -mask) }));
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = start + y * bytesPerLine + x * 4;
      const pixel = header.byteOrder === 0 ? dump.readUInt32LE(at) : dump.readUInt32BE(at);
      const i = (y * width + x) * 3;
      rgb[i] = (pixel & red.mask) >>> red.shift;
      rgb[i + 1] = (pixel & green.mask) >>> green.shift;
      rgb[i + 2] = (pixel & blue.mask) >>> blue.shift;
    }
  }
  return { width, height, rgb };
}

// How much of the picture is dark, and how many of its pixels are light text.
export function describePicture({ width, height, rgb }) {
  let dark = 0;
  let text = 0;
  for (let i = 0; i < rgb.length; i += 3) {
    const luma = 0.299 * rgb[i] + 0.587 * rgb[i + 1] + 0.114 * rgb[i + 2];
    if (luma < DARK_LUMA) dark += 1;
    else if (luma >= TEXT_LUMA) text += 1;
  }
  return { darkShare: dark / (width * height), textPixels: text };
}

export function showsDarkPageWithText(summary) {
  return summary.darkShare >= DARK_SHARE && summary.textPixels >= TEXT_PIXELS;
}

// What the window with X id `windowId` shows now: { darkShare, textPixels, drawn }; drawn tells
// whether that is a page of the theme with its text. A window being unmapped fails (xwd says so).
export async function windowPicture(display, windowId) {
  const summary = describePicture(parseXwd(await xwd(display, windowId)));
  return { ...summary, drawn: showsDarkPageWithText(summary) };
}
