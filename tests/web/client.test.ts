import { flushPromises } from '@vue/test-utils'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge, deferred, json, type HttpReply } from './fakeBridge'
import { API, DISCOVERY_URL, NOT_OBJECTS, TOKEN_URL, discovery } from './idp'

type Client = typeof import('@/api/client')

// Fresh modules per test: the sign-in state reads the stored token once, at start.
async function start(stored: { token?: string; refresh?: string } = {}) {
  if (stored.token !== undefined) localStorage.setItem('velmora-token', stored.token)
  if (stored.refresh !== undefined) localStorage.setItem('velmora-refresh-token', stored.refresh)
  vi.resetModules()
  const client: Client = await import('@/api/client')
  const { useSignIn } = await import('@/composables/useSignIn')
  return { ...client, signIn: useSignIn() }
}

const storedToken = () => localStorage.getItem('velmora-token')
const storedRefresh = () => localStorage.getItem('velmora-refresh-token')
const idpRequests = () => bridge.requests.filter((r) => r.url.startsWith('https://signin.'))
const handOffs = () => bridge.callsOf('plugin:health-connect|set_sync_config')

describe('apiRequest headers and body', () => {
  it.each([
    ['GET without a token', '', (c: Client) => c.apiClient.get('/sleep'), 'GET', '/sleep', [], null],
    ['GET with a token', 'abc', (c: Client) => c.apiClient.get('/me'), 'GET', '/me', [['Authorization', 'Bearer abc']], null],
    [
      'POST keeps key order and UTF-8 text',
      'abc',
      (c: Client) => c.apiClient.post('/sleep', { medication_at: '2024-03-15T14:30:00.000Z', notes: '夜' }),
      'POST',
      '/sleep',
      [['Authorization', 'Bearer abc'], ['Content-Type', 'application/json']],
      '{"medication_at":"2024-03-15T14:30:00.000Z","notes":"夜"}',
    ],
    ['POST of null is a body', '', (c: Client) => c.apiClient.post('/x', null), 'POST', '/x', [['Content-Type', 'application/json']], 'null'],
    ['PATCH without a body', 't', (c: Client) => c.apiClient.patch('/sleep/3/wake'), 'PATCH', '/sleep/3/wake', [['Authorization', 'Bearer t']], null],
    ['PATCH with a body', '', (c: Client) => c.apiClient.patch('/sleep/3', { notes: '' }), 'PATCH', '/sleep/3', [['Content-Type', 'application/json']], '{"notes":""}'],
    ['DELETE', 't', (c: Client) => c.apiClient.delete('/sleep/3'), 'DELETE', '/sleep/3', [['Authorization', 'Bearer t']], null],
  ] as const)('%s', async (_name, token, call, method, path, headers, body) => {
    const client = await start({ token })
    bridge.route(method, API + path, { status: 204 })
    await call(client)
    expect(bridge.requests.map(({ method, url, headers, body }) => ({ method, url, headers, body }))).toEqual([
      { method, url: API + path, headers, body },
    ])
  })
})

describe('apiRequest answers', () => {
  it.each([
    ['204', { status: 204 }, undefined],
    ['200 with an empty body', { status: 200, body: '' }, undefined],
    ['200 with JSON', json(200, [{ id: 1 }]), [{ id: 1 }]],
  ] as [string, HttpReply, unknown][])('%s', async (_name, reply, data) => {
    const { apiClient } = await start()
    bridge.route('GET', `${API}/sleep`, reply)
    expect(await apiClient.get('/sleep')).toEqual({ data })
  })

  it('fails on a 2xx body that is not JSON', async () => {
    const { apiClient } = await start()
    bridge.route('GET', `${API}/sleep`, { status: 200, body: '<html>' })
    await expect(apiClient.get('/sleep')).rejects.toBeInstanceOf(SyntaxError)
  })

  it('fails a 404 with ApiError, unread body and no refresh', async () => {
    const { apiClient, ApiError } = await start({ token: 't', refresh: 'r' })
    bridge.route('GET', `${API}/sleep/9`, json(404, { detail: 'not found' }))
    const error = await apiClient.get('/sleep/9').catch((e: unknown) => e)
    expect(error).toBeInstanceOf(ApiError)
    expect(error).toMatchObject({ name: 'ApiError', message: 'HTTP 404', response: { status: 404 } })
    expect(bridge.callsOf('plugin:http|fetch_read_body')).toEqual([])
    expect(idpRequests()).toEqual([])
  })

  it('passes a bridge failure on without ApiError or refresh', async () => {
    const { apiClient } = await start({ token: 't', refresh: 'r' })
    bridge.route('GET', `${API}/me`, { fail: 'request to https://api.velmora.invalid/api/me failed: connection refused' })
    await expect(apiClient.get('/me')).rejects.toBe('request to https://api.velmora.invalid/api/me failed: connection refused')
    expect(idpRequests()).toEqual([])
  })
})

describe('refresh after 401', () => {
  const refreshed = json(200, { id_token: 'new-id', access_token: 'new-access', refresh_token: 'new-refresh' })

  beforeEach(() => {
    bridge.route('GET', DISCOVERY_URL, discovery)
  })

  it('without a refresh token: nothing sent to the provider, nothing cleared', async () => {
    const { apiClient } = await start({ token: 'old' })
    bridge.route('GET', `${API}/sleep`, { status: 401 })
    await expect(apiClient.get('/sleep')).rejects.toMatchObject({ response: { status: 401 } })
    expect(idpRequests()).toEqual([])
    expect(storedToken()).toBe('old')
  })

  it('repeats once with the new token and keeps the in-memory token', async () => {
    const { apiClient, signIn } = await start({ token: 'old', refresh: 'old-refresh' })
    bridge.route('GET', `${API}/sleep`, { status: 401 }, json(200, [{ id: 7 }]))
    bridge.route('POST', TOKEN_URL, refreshed)

    expect(await apiClient.get('/sleep')).toEqual({ data: [{ id: 7 }] })
    const api = bridge.requestsTo(`${API}/sleep`)
    expect(api.map((r) => r.headers)).toEqual([[['Authorization', 'Bearer old']], [['Authorization', 'Bearer new-id']]])
    expect([storedToken(), storedRefresh()]).toEqual(['new-id', 'new-refresh'])
    expect(signIn.token.value).toBe('old')

    // The refreshed tokens are handed to the plugin afterwards, once for the pair.
    await vi.waitFor(() => expect(handOffs()).toHaveLength(1))
    await flushPromises()
    expect(handOffs()).toMatchObject([{ config: { idToken: 'new-id', refreshToken: 'new-refresh', tokenEndpoint: TOKEN_URL } }])
  })

  it('fails with 401 when the repetition gets 401 again, after one refresh', async () => {
    const { apiClient } = await start({ token: 'old', refresh: 'r' })
    bridge.route('GET', `${API}/sleep`, { status: 401 })
    bridge.route('POST', TOKEN_URL, refreshed)
    await expect(apiClient.get('/sleep')).rejects.toMatchObject({ message: 'HTTP 401' })
    expect(bridge.requestsTo(`${API}/sleep`)).toHaveLength(2)
    expect(bridge.requestsTo(TOKEN_URL)).toHaveLength(1)
  })

  it('shares one refresh between concurrent 401s; each repeats once', async () => {
    const { apiClient } = await start({ token: 'old', refresh: 'r' })
    const release = deferred<HttpReply>()
    bridge.route('GET', `${API}/a`, { status: 401 }, json(200, 'a'))
    bridge.route('GET', `${API}/b`, { status: 401 }, json(200, 'b'))
    bridge.route('POST', TOKEN_URL, () => release.promise)

    const both = Promise.all([apiClient.get('/a'), apiClient.get('/b')])
    await vi.waitFor(() => expect(bridge.requestsTo(TOKEN_URL)).toHaveLength(1))
    await new Promise((r) => setTimeout(r, 0))
    expect(bridge.requestsTo(DISCOVERY_URL)).toHaveLength(1)
    release.resolve(refreshed)

    expect(await both).toEqual([{ data: 'a' }, { data: 'b' }])
    expect(bridge.requestsTo(TOKEN_URL)).toHaveLength(1)
    expect(bridge.requestsTo(`${API}/a`)).toHaveLength(2)
    expect(bridge.requestsTo(`${API}/b`)).toHaveLength(2)
  })

  it('starts a new refresh for a 401 after the last one ended', async () => {
    const { apiClient } = await start({ token: 'old', refresh: 'r' })
    bridge.route('GET', `${API}/sleep`, { status: 401 }, json(200, 1), { status: 401 }, json(200, 2))
    bridge.route('POST', TOKEN_URL, refreshed)
    await apiClient.get('/sleep')
    await apiClient.get('/sleep')
    expect(bridge.requestsTo(TOKEN_URL).map((r) => r.body)).toEqual([
      'grant_type=refresh_token&client_id=velmoraPlaceholderClientId00000000000000&refresh_token=r',
      'grant_type=refresh_token&client_id=velmoraPlaceholderClientId00000000000000&refresh_token=new-refresh',
    ])
  })

  it.each([
    ['a refused refresh', json(400, { error: 'invalid_grant' })],
    ['a refresh answer with an error', json(200, { error: 'invalid_grant' })],
    ['a refresh answer that is not JSON', { status: 200, body: '<html>' }],
    ['a failed bridge call', { fail: 'connection reset' }],
  ] as [string, HttpReply][])('%s clears both tokens, keeps the in-memory token and hands nothing over', async (_name, reply) => {
    const { apiClient, signIn } = await start({ token: 'old', refresh: 'r' })
    bridge.route('GET', `${API}/sleep`, { status: 401 })
    bridge.route('POST', TOKEN_URL, reply)
    await expect(apiClient.get('/sleep')).rejects.toMatchObject({ response: { status: 401 } })
    expect([storedToken(), storedRefresh()]).toEqual([null, null])
    expect(bridge.requestsTo(`${API}/sleep`)).toHaveLength(1)
    expect(signIn.token.value).toBe('old')
    await flushPromises()
    expect(handOffs()).toEqual([])
  })

  it.each(['{"refresh_token":"ignored"}', ...NOT_OBJECTS])('a refresh answer %s without a token stores and clears nothing', async (body) => {
    const { apiClient } = await start({ token: 'old', refresh: 'r' })
    bridge.route('GET', `${API}/sleep`, { status: 401 })
    bridge.route('POST', TOKEN_URL, { status: 200, body })
    await expect(apiClient.get('/sleep')).rejects.toMatchObject({ response: { status: 401 } })
    expect([storedToken(), storedRefresh()]).toEqual(['old', 'r'])
    expect(bridge.requestsTo(`${API}/sleep`)).toHaveLength(1)
  })
})

describe('answer bodies', () => {
  const refreshed = json(200, { id_token: 'new-id', refresh_token: 'new-refresh' })
  const sleep = `${API}/sleep`

  // The body commands sent for each answer, by URL: an answer outside 200-299 is released unread, once.
  it.each([
    ['a 200', [json(200, [1])], null, { [sleep]: [['read']] }],
    ['a 500', [json(500, { detail: 'x'.repeat(65_536) })], null, { [sleep]: [['cancel']] }],
    ['a 404', [json(404, { detail: 'not found' })], null, { [sleep]: [['cancel']] }],
    [
      'a 401 that is refreshed and repeated',
      [{ status: 401, body: 'expired' }, json(200, [1])],
      refreshed,
      // The second discovery is the hand-off of the new tokens to the plugin.
      { [sleep]: [['cancel'], ['read']], [DISCOVERY_URL]: [['read'], ['read']], [TOKEN_URL]: [['read']] },
    ],
    [
      'a 401 whose refresh is refused',
      [{ status: 401, body: 'expired' }],
      json(400, { error: 'invalid_grant' }),
      { [sleep]: [['cancel']], [DISCOVERY_URL]: [['read']], [TOKEN_URL]: [['cancel']] },
    ],
  ] as [string, HttpReply[], HttpReply | null, Record<string, string[][]>][])('%s', async (_name, answers, refreshAnswer, expected) => {
    const { apiClient } = await start({ token: 'old', refresh: 'r' })
    bridge.route('GET', sleep, ...answers)
    if (refreshAnswer) bridge.route('GET', DISCOVERY_URL, discovery).route('POST', TOKEN_URL, refreshAnswer)
    await apiClient.get('/sleep').catch(() => undefined)
    await flushPromises()
    expect(new Set(bridge.requests.map((r) => r.url))).toEqual(new Set(Object.keys(expected)))
    const commands = Object.keys(expected).map((url) => [url, bridge.requestsTo(url).map((r) => bridge.bodyCommands(r))])
    expect(Object.fromEntries(commands)).toEqual(expected)
    expect(bridge.openBodies).toBe(0)
  })

  it('a failed release still fails the call with its ApiError', async () => {
    const { apiClient } = await start()
    bridge.route('GET', sleep, { status: 503, cancelError: 'unknown resource' })
    await expect(apiClient.get('/sleep')).rejects.toMatchObject({ name: 'ApiError', response: { status: 503 } })
  })
})

describe('token store', () => {
  it('tells its listeners of each write and removal, and of nothing else', async () => {
    vi.resetModules()
    const tokens = await import('@/api/tokens')
    const changes: string[] = []
    tokens.onTokensChange((change) => changes.push(`${change}: ${storedToken()} ${storedRefresh()}`))
    tokens.getToken()
    tokens.setToken('a')
    tokens.setRefreshToken('')
    tokens.setRefreshToken('r')
    tokens.clearTokens()
    expect(changes).toEqual(['stored: a null', 'stored: a r', 'cleared: null null'])
  })

  it('writes an empty bearer token but keeps the refresh token on an empty one', async () => {
    const tokens = await import('@/api/tokens')
    tokens.setToken('a')
    tokens.setRefreshToken('r')
    tokens.setToken('')
    tokens.setRefreshToken('')
    expect([storedToken(), storedRefresh()]).toEqual(['', 'r'])
    tokens.clearTokens()
    expect([tokens.getToken(), tokens.getRefreshToken()]).toEqual(['', ''])
  })

  it('is silent when storage fails; requests then go without Authorization', async () => {
    const { apiClient } = await start({ token: 'abc' })
    const tokens = await import('@/api/tokens')
    const failing = () => {
      throw new DOMException('denied', 'SecurityError')
    }
    for (const method of ['getItem', 'setItem', 'removeItem'] as const) {
      vi.spyOn(Storage.prototype, method).mockImplementation(failing)
    }
    expect(() => {
      tokens.setToken('x')
      tokens.setRefreshToken('y')
      tokens.clearTokens()
    }).not.toThrow()
    bridge.route('GET', `${API}/me`, json(200, {}))
    await apiClient.get('/me')
    expect(bridge.requests[0]?.headers).toEqual([])
  })
})
