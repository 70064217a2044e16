// A stand-in for the public web-font service: GET /css2 answers, as the service does, a style
// sheet with one @font-face rule for each family and weight that the query asks for, with the
// query's font-display; their font files live below /s/ here, and since the stand-in carries no
// font data, each of them answers 404 and the fallback fonts stay.
import { HttpError, methodNotAllowed, sendText } from './http-util.mjs';

const FAMILY = /^([A-Za-z0-9 ]+)(?::wght@(\d{3}(?:;\d{3})*))?$/;
const DISPLAYS = new Set(['auto', 'block', 'swap', 'fallback', 'optional']);

const slug = (name) => name.toLowerCase().replace(/ /g, '-');

// The faces a css2 query asks for, [{ family, weight }] in its order, and its font-display.
export function parseCss2Query(searchParams) {
  const families = searchParams.getAll('family');
  if (families.length === 0) throw new HttpError(400, 'Missing font family');
  const faces = families.flatMap((text) => {
    const match = FAMILY.exec(text);
    if (!match) throw new HttpError(400, `Invalid family: ${text}`);
    const [, family, weights = '400'] = match;
    return weights.split(';').map((weight) => ({ family, weight: Number(weight) }));
  });
  const display = searchParams.get('display') ?? 'auto';
  if (!DISPLAYS.has(display)) throw new HttpError(400, `Invalid display: ${display}`);
  return { faces, display };
}

export function createWebFontService({ origin }) {
  return function handle(req, res) {
    const { pathname, searchParams } = new URL(req.url, origin);
    if (pathname !== '/css2') throw new HttpError(404, 'Not found');
    if (req.method !== 'GET') throw methodNotAllowed(['GET']);
    const { faces, display } = parseCss2Query(searchParams);
    const sheet = faces.map(({ family, weight }) => `@font-face {
  font-family: '${family}';
  font-style: normal;
  font-weight: ${weight};
  font-display: ${display};
  src: url(${origin}/s/${slug(family)}/${weight}.woff2) format('woff2');
}
`).join('');
    return sendText(res, 200, sheet, 'text/css; charset=utf-8', { 'Access-Control-Allow-Origin': '*' });
  };
}
