// The end-to-end harness: the real app under a private X display, driven through
// WebKitWebDriver or started directly. See tests/e2e/README.md for how a test uses it.
import { startAppProcess } from './app.mjs';
import { makeProfile } from './profile.mjs';
import { waitFor } from './wait.mjs';
import { startWebDriverSession } from './webdriver.mjs';

export { waitFor, within } from './wait.mjs';
export { animationsAtRest, describeAnimations } from './animations.mjs';
export { isPageAtRest, pageAtRest } from './page-at-rest.mjs';
export { startDisplay } from './display.mjs';
export { makeProfile } from './profile.mjs';
export { artifactsDir, saveArtifact } from './artifacts.mjs';
export { installRecordingBrowser } from './browser.mjs';
export { installExitRecorder } from './exit-recorder.mjs';

// The app under test, as the build names it.
export function appBinary() {
  const binary = process.env.VELMORA_BINARY;
  if (!binary) throw new Error('VELMORA_BINARY must name the built app');
  return binary;
}

// The environment the app runs in: the display, the profile's XDG homes, the stand-in's CA when
// there is one, then `env` on top.
export function appEnv({ display, profile, standin, env = {} }) {
  const base = { ...process.env };
  delete base.WAYLAND_DISPLAY;
  return {
    ...base,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    ...display.env,
    ...profile.env,
    ...(standin ? { SSL_CERT_FILE: standin.caPath } : {}),
    ...env,
  };
}

// Starts the app through WebKitWebDriver and returns the WebDriver session (see webdriver.mjs).
// Options: display, profile (required); standin, env, args; binary, to start something else in
// the app's place (an exit recorder's launcher).
export function startSession(options) {
  return startWebDriverSession({ binary: options.binary ?? appBinary(), env: appEnv(options), args: options.args });
}

// Starts the app directly and returns an AppProcess (see app.mjs).
export function startApp(options) {
  return startAppProcess({ binary: appBinary(), env: appEnv(options), args: options.args, display: options.display });
}

function portOf(host) {
  const match = /:(\d+)$/.exec(host ?? '');
  return match ? Number(match[1]) : 0;
}

// The port of the stand-in's web-font service that the build links, or undefined where the build
// links another service.
export function fontsPortOfBuild() {
  const url = URL.parse(process.env.VELMORA_FONT_URL ?? '');
  return url?.protocol === 'http:' && url.hostname === '127.0.0.1' ? Number(url.port) : undefined;
}

// Starts the stand-in server on the ports the build's VELMORA_API_HOST and VELMORA_SIGNIN_HOST
// name (the app only talks to those), with the web-font service where VELMORA_FONT_URL names it,
// accepting the build's VELMORA_CLIENT_ID. `options` go to tests/standin/client.mjs's start() and
// win over these defaults. Pass the result as `standin` to startSession/startApp so that the app
// trusts its CA.
export async function startStandin(options = {}) {
  const { start } = await import('../../standin/client.mjs');
  return start({
    apiPort: portOf(process.env.VELMORA_API_HOST),
    signinPort: portOf(process.env.VELMORA_SIGNIN_HOST),
    fontsPort: fontsPortOfBuild(),
    clientId: process.env.VELMORA_CLIENT_ID || undefined,
    ...options,
  });
}

// Signs the page in without the device flow: tokens issued by the stand-in go where a sign-in keeps
// them. The page reads them when it next starts (the caller navigates). Returns the tokens. The
// title stands in the entry page before its scripts have run, so the page is let load first: the
// one showing has read the empty store by then, and makes no signed-in requests of its own.
export async function storeIssuedTokens(session, standin, tokens) {
  await waitFor(() => session.execute('return document.readyState === "complete";'), { what: 'the page to load' });
  const issued = tokens ?? (await standin.issueTokens());
  await session.execute(
    `localStorage.setItem('velmora-token', arguments[0]);
     localStorage.setItem('velmora-refresh-token', arguments[1]);`,
    issued.id_token,
    issued.refresh_token,
  );
  return issued;
}

// A profile that the stand-in has signed in, as a sign-in leaves it: the app started on it once,
// given tokens the stand-in issued, and ended. An app started on it later starts signed in.
export async function makeSignedInProfile({ display, standin }) {
  const profile = await makeProfile();
  const session = await startSession({ display, profile, standin });
  try {
    await storeIssuedTokens(session, standin);
  } finally {
    await session.quit();
  }
  return profile;
}
