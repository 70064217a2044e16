// A page at rest: loaded, every style sheet it links arrived or failed (the web fonts' is linked
// only after the load event, and its arrival restyles the text), no font loading and nothing
// animating, and still so one frame later, after the work that frame's style and layout started.
// The web view draws such a page no new frame until something moves it.
import { waitFor } from './wait.mjs';

const AT_REST = `
  const done = arguments[arguments.length - 1];
  const still = () =>
    document.readyState === 'complete' &&
    [...document.querySelectorAll('link[rel="stylesheet"]')].every((link) => link.sheet !== null) &&
    document.fonts.status === 'loaded' &&
    document.getAnimations().length === 0;
  if (!still()) done(false);
  else requestAnimationFrame(() => requestAnimationFrame(() => done(still())));`;

// Whether the session's page is at rest now.
export function isPageAtRest(session) {
  return session.executeAsync(AT_REST);
}

// Waits until the session's page is at rest.
export function pageAtRest(session, options = {}) {
  return waitFor(() => isPageAtRest(session), { what: 'the page to be at rest', ...options });
}
