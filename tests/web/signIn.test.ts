import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { watch } from 'vue'
import { bridge, json, type HttpReply } from './fakeBridge'
import { API, CLIENT_ID, DEVICE_URL, DISCOVERY_URL, NOT_OBJECTS, TOKEN_URL, discovery, pending, slowDown } from './idp'

const DEVICE = {
  device_code: 'dev-code',
  user_code: 'WDJB-MJHT',
  verification_uri: 'https://signin.velmora.invalid/device',
  verification_uri_complete: 'https://signin.velmora.invalid/device?code=WDJB-MJHT',
  interval: 5,
  expires_in: 600,
}
const TOKENS = json(200, { id_token: 'id-1', refresh_token: 'refresh-1' })

async function start(storedToken?: string) {
  if (storedToken !== undefined) localStorage.setItem('velmora-token', storedToken)
  vi.resetModules()
  const module = await import('@/composables/useSignIn')
  return { ...module, state: module.useSignIn() }
}

function script(device: object, ...polls: HttpReply[]) {
  bridge
    .route('GET', DISCOVERY_URL, discovery)
    .route('POST', DEVICE_URL, json(200, device))
    .route('POST', TOKEN_URL, ...polls)
}

const pollTimes = () => bridge.requestsTo(TOKEN_URL).map((r) => r.at)
const flush = () => vi.advanceTimersByTimeAsync(0)

beforeEach(() => {
  vi.useFakeTimers({ now: 0 })
})

afterEach(() => {
  vi.useRealTimers()
})

describe('login timing', () => {
  it('waits 5, 10 and 15 s after two slow-downs, counted from the browser hand-off', async () => {
    const { login, state } = await start()
    script(DEVICE, slowDown, slowDown, pending, TOKENS)
    bridge.command('plugin:opener|open_url', () => new Promise((resolve) => setTimeout(() => resolve(null), 1000)))

    void login()
    await vi.advanceTimersByTimeAsync(60_000)
    expect(pollTimes()).toEqual([6_000, 16_000, 31_000, 46_000])
    expect(bridge.requestsTo(TOKEN_URL)[0]?.body).toBe(
      `grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=${CLIENT_ID}&device_code=dev-code`,
    )
    expect(state.status.value).toBe('success')
    expect(state.token.value).toBe('id-1')
    expect(state.needsLogin.value).toBe(false)
    expect([localStorage.getItem('velmora-token'), localStorage.getItem('velmora-refresh-token')]).toEqual(['id-1', 'refresh-1'])
  })

  it.each([
    ['missing', { ...DEVICE, interval: undefined, expires_in: undefined }],
    ['zero', { ...DEVICE, interval: 0, expires_in: 0 }],
    ['negative', { ...DEVICE, interval: -5, expires_in: -600 }],
  ])('with interval and expiry %s polls every 5 s up to 600 s, then times out', async (_name, device) => {
    const { login, state } = await start()
    script(device, pending)
    void login()
    await vi.advanceTimersByTimeAsync(700_000)
    const times = pollTimes()
    expect(times).toHaveLength(120)
    expect([times[0], times[1], times.at(-1)]).toEqual([5_000, 10_000, 600_000])
    expect(state.status.value).toBe('error')
    expect(state.errorMsg.value).toBe('登录超时，请重试')
  })

  it('makes the poll that falls after the deadline before timing out', async () => {
    const { login, state } = await start()
    script({ ...DEVICE, interval: 7, expires_in: 20 }, pending)
    void login()
    await vi.advanceTimersByTimeAsync(20_500)
    expect(state.status.value).toBe('pending')
    await vi.advanceTimersByTimeAsync(10_000)
    expect(pollTimes()).toEqual([7_000, 14_000, 21_000])
    expect(state.errorMsg.value).toBe('登录超时，请重试')
  })

  it('a double click sends one device request; a click while pending is ignored', async () => {
    const { login, state } = await start()
    script(DEVICE, pending)
    void login()
    void login()
    await flush()
    expect(state.status.value).toBe('pending')
    void login()
    await flush()
    expect(bridge.requestsTo(DEVICE_URL)).toHaveLength(1)
  })
})

const LOGIN_FAILED = '登录失败，请重试'
const LOGIN_TIMED_OUT = '登录超时，请重试'

describe('login outcomes', () => {
  it.each([
    ['a failed discovery', () => bridge.route('GET', DISCOVERY_URL, { status: 500 }), LOGIN_FAILED],
    ['a failed device request', () => bridge.route('GET', DISCOVERY_URL, discovery).route('POST', DEVICE_URL, { fail: 'connection refused' }), LOGIN_FAILED],
    ['a denial', () => script(DEVICE, pending, json(400, { error: 'access_denied' })), LOGIN_FAILED],
    ['a spent code', () => script(DEVICE, pending, json(400, { error: 'invalid_grant' })), LOGIN_FAILED],
    ['a poll that is not JSON', () => script(DEVICE, { status: 502, body: '<html>' }), LOGIN_FAILED],
    // JSON without an error code and without a token: no sign-in, however it is worded.
    ['a poll answered 200 {}', () => script(DEVICE, pending, json(200, {})), LOGIN_FAILED],
    ['a poll answered 502 null', () => script(DEVICE, pending, { status: 502, body: 'null' }), LOGIN_FAILED],
    ['a poll answered 400 {"error":""}', () => script(DEVICE, pending, json(400, { error: '' })), LOGIN_FAILED],
    ['a poll answered 200 []', () => script(DEVICE, pending, json(200, [])), LOGIN_FAILED],
    ['a poll with a refresh token only', () => script(DEVICE, pending, json(200, { refresh_token: 'r' })), LOGIN_FAILED],
    // The provider's clock started before ours, so its expiry comes well before our deadline.
    ['a code the provider expired', () => script(DEVICE, pending, json(400, { error: 'expired_token' })), LOGIN_TIMED_OUT],
  ])('%s ends in error, stores nothing, stops polling, and a new login starts afresh', async (_name, arrange, message) => {
    const { login, state } = await start()
    const statuses: string[] = []
    watch(state.status, (status) => statuses.push(status), { flush: 'sync' })
    arrange()
    void login()
    await vi.advanceTimersByTimeAsync(20_000)
    expect(statuses).not.toContain('success')
    expect(state.status.value).toBe('error')
    expect(state.errorMsg.value).toBe(message)
    expect([state.token.value, state.needsLogin.value]).toEqual(['', true])
    expect([localStorage.getItem('velmora-token'), localStorage.getItem('velmora-refresh-token')]).toEqual([null, null])
    expect(bridge.callsOf('plugin:health-connect|set_sync_config')).toEqual([])
    const polls = pollTimes().length
    await vi.advanceTimersByTimeAsync(60_000)
    expect(pollTimes()).toHaveLength(polls)

    bridge.reset()
    bridge.route('GET', DISCOVERY_URL, discovery).route('POST', DEVICE_URL, () => new Promise(() => undefined))
    void login()
    await flush()
    expect(state.status.value).toBe('starting')
    expect([state.errorMsg.value, state.userCode.value, state.verificationUri.value]).toEqual(['', '', ''])
    expect(bridge.requestsTo(DEVICE_URL)).toHaveLength(1)
  })

  it('opens verification_uri when the complete address is missing, and polls on when the browser fails', async () => {
    const { login, state } = await start()
    script({ ...DEVICE, verification_uri_complete: '' }, pending)
    bridge.command('plugin:opener|open_url', () => Promise.reject('no browser'))
    void login()
    await vi.advanceTimersByTimeAsync(11_000)
    expect(bridge.callsOf('plugin:opener|open_url')).toEqual([{ url: DEVICE.verification_uri }])
    expect([state.status.value, state.userCode.value, state.verificationUri.value]).toEqual(['pending', 'WDJB-MJHT', DEVICE.verification_uri])
    expect(pollTimes()).toEqual([5_000, 10_000])
  })

  it.each(NOT_OBJECTS)('a device answer %s shows an empty code and polls with an empty device code', async (body) => {
    const { login, state } = await start()
    bridge
      .route('GET', DISCOVERY_URL, discovery)
      .route('POST', DEVICE_URL, { status: 200, body })
      .route('POST', TOKEN_URL, pending)
    void login()
    await vi.advanceTimersByTimeAsync(10_000)
    expect([state.status.value, state.userCode.value, state.verificationUri.value, state.verificationUriComplete.value]).toEqual([
      'pending',
      '',
      '',
      '',
    ])
    expect(pollTimes()).toEqual([5_000, 10_000])
    expect(bridge.requestsTo(TOKEN_URL)[0]?.body).toBe(
      `grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=${CLIENT_ID}&device_code=`,
    )
  })

  it('hands the new tokens to the plugin after a sign-in', async () => {
    const { login } = await start()
    script(DEVICE, TOKENS)
    void login()
    await vi.advanceTimersByTimeAsync(5_000)
    expect(bridge.callsOf('plugin:health-connect|set_sync_config')).toEqual([
      { config: { apiBase: API, idToken: 'id-1', refreshToken: 'refresh-1', tokenEndpoint: TOKEN_URL, clientId: CLIENT_ID, days: 7 } },
    ])
  })
})

describe('stored token and sign-out', () => {
  it('a stored token skips the sign-in page without any request', async () => {
    const { state } = await start('stored')
    expect([state.token.value, state.needsLogin.value]).toEqual(['stored', false])
    expect(bridge.calls).toEqual([])
  })

  it('forceSignOut clears both tokens, shows the page in idle and hands over empty settings', async () => {
    localStorage.setItem('velmora-refresh-token', 'r')
    const { forceSignOut, state } = await start('stored')
    forceSignOut()
    expect([localStorage.getItem('velmora-token'), localStorage.getItem('velmora-refresh-token')]).toEqual([null, null])
    expect([state.token.value, state.needsLogin.value, state.status.value]).toEqual(['', true, 'idle'])
    await flush()
    expect(bridge.callsOf('plugin:health-connect|set_sync_config')).toHaveLength(1)
    expect(bridge.requests).toEqual([])
  })
})
