import { computed, ref } from 'vue'
import { inHost } from '../api/bridge'
import {
  numberField,
  openInBrowser,
  pollDeviceToken,
  startDeviceAuthorization,
  textField,
  type TokenPair,
} from '../api/identity'
import { clearTokens, getToken, setRefreshToken, setToken } from '../api/tokens'
import { pushSyncConfig } from './healthSync'

export type SignInStatus = 'idle' | 'starting' | 'pending' | 'success' | 'error'

const DEFAULT_INTERVAL_SECONDS = 5
const SLOW_DOWN_STEP_SECONDS = 5
const DEFAULT_EXPIRY_SECONDS = 600

const LOGIN_FAILED = '登录失败，请重试'
const LOGIN_TIMED_OUT = '登录超时，请重试'

// One sign-in state for the whole front end. `token` is the in-memory copy: it changes at start, on
// sign-in and on sign-out only, never on a token refresh.
const token = ref(getToken())
const status = ref<SignInStatus>('idle')
const userCode = ref('')
const verificationUri = ref('')
const verificationUriComplete = ref('')
const errorMsg = ref('')
const needsLogin = computed(() => inHost && token.value === '')

// Not reactive: checked before anything else so a double click starts one login.
let running = false

// A missing, zero or negative number of seconds takes the default.
function secondsOr(seconds: number, fallback: number): number {
  return seconds > 0 ? seconds : fallback
}

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms))
}

// Storing the tokens starts the hand-off to the plugin (see healthSync).
function signedIn(tokens: TokenPair): void {
  setToken(tokens.idToken)
  setRefreshToken(tokens.refreshToken)
  token.value = tokens.idToken
  status.value = 'success'
}

function fail(message: string): void {
  errorMsg.value = message
  status.value = 'error'
}

/** Runs the device-code sign-in; never fails outward, every failure ends in state `error`. */
export async function login(): Promise<void> {
  if (running) return
  running = true
  status.value = 'starting'
  errorMsg.value = ''
  userCode.value = ''
  verificationUri.value = ''
  verificationUriComplete.value = ''
  try {
    const { device, endpoints } = await startDeviceAuthorization()
    userCode.value = textField(device, 'user_code')
    verificationUri.value = textField(device, 'verification_uri')
    verificationUriComplete.value = textField(device, 'verification_uri_complete') || verificationUri.value
    status.value = 'pending'

    // The code stays on the page and can be reopened by hand when the browser hand-off fails.
    await openInBrowser(verificationUriComplete.value).catch(() => undefined)

    const tokenEndpoint = textField(endpoints, 'token_endpoint')
    const deviceCode = textField(device, 'device_code')
    let intervalMs = secondsOr(numberField(device, 'interval'), DEFAULT_INTERVAL_SECONDS) * 1000
    const deadline = Date.now() + secondsOr(numberField(device, 'expires_in'), DEFAULT_EXPIRY_SECONDS) * 1000
    // The deadline is checked before each wait only, so the poll after the last wait is still made.
    while (Date.now() < deadline) {
      await wait(intervalMs)
      const outcome = await pollDeviceToken(tokenEndpoint, deviceCode)
      if (outcome.kind === 'tokens') {
        signedIn(outcome.tokens)
        return
      }
      // A provider expires the code on its own clock, which starts before the deadline's: that is
      // the same timeout, told by the provider.
      if (outcome.kind === 'expired') break
      if (outcome.kind === 'slow_down') intervalMs += SLOW_DOWN_STEP_SECONDS * 1000
    }
    fail(LOGIN_TIMED_OUT)
  } catch {
    fail(LOGIN_FAILED)
  } finally {
    running = false
  }
}

/** Signs out: both stored tokens go, the sign-in page returns. A running login is not stopped. */
export function forceSignOut(): void {
  clearTokens()
  token.value = ''
  status.value = 'idle'
  // Made here, not on the store's notice: a failed refresh also clears the store and hands over nothing.
  void pushSyncConfig()
}

export const logout = forceSignOut

export function useSignIn() {
  return {
    inHost,
    token,
    needsLogin,
    status,
    userCode,
    verificationUri,
    verificationUriComplete,
    errorMsg,
    login,
    logout,
  }
}
