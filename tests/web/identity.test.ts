import { describe, expect, it } from 'vitest'
import {
  discoverProvider,
  openInBrowser,
  pollDeviceToken,
  refreshTokens,
  startDeviceAuthorization,
  syncAuthConfig,
} from '@/api/identity'
import { bridge, json, type HttpReply } from './fakeBridge'
import { CLIENT_ID, DEVICE_URL, DISCOVERY_URL, NOT_OBJECTS, TOKEN_URL, discovery, pending, slowDown } from './idp'

const FORM = [['Content-Type', 'application/x-www-form-urlencoded']]

describe('form requests', () => {
  it('discovers at the application base without a doubled slash, with no header or body', async () => {
    bridge.route('GET', DISCOVERY_URL, discovery)
    await discoverProvider()
    expect(bridge.requests).toMatchObject([
      { method: 'GET', url: 'https://signin.velmora.invalid/application/o/velmora-cli/.well-known/openid-configuration', headers: [], body: null },
    ])
  })

  it('asks for a device code with the client id and scope, blanks as "+"', async () => {
    const device = { device_code: 'dc', user_code: 'ABCD-EFGH', verification_uri: 'https://signin.velmora.invalid/device' }
    bridge.route('GET', DISCOVERY_URL, discovery).route('POST', DEVICE_URL, json(200, device))
    expect(await startDeviceAuthorization()).toEqual({ device, endpoints: JSON.parse(discovery.body as string) })
    expect(bridge.requestsTo(DEVICE_URL)).toMatchObject([
      { headers: FORM, body: `client_id=${CLIENT_ID}&scope=openid+profile+email+offline_access` },
    ])
  })

  it('escapes like the URL Standard serialiser, byte for byte', async () => {
    bridge.route('POST', TOKEN_URL, pending)
    await pollDeviceToken(TOKEN_URL, "a b!'()~*-._+&=/%夜")
    expect(bridge.requests[0]).toMatchObject({
      headers: FORM,
      body:
        'grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code' +
        `&client_id=${CLIENT_ID}` +
        '&device_code=a+b%21%27%28%29%7E*-._%2B%26%3D%2F%25%E5%A4%9C',
    })
  })

  it('refreshes with the refresh-token grant after a discovery', async () => {
    bridge.route('GET', DISCOVERY_URL, discovery).route('POST', TOKEN_URL, json(200, { id_token: 'i' }))
    await refreshTokens('r t')
    expect(bridge.requests.map((r) => [r.method, r.url, r.body])).toEqual([
      ['GET', DISCOVERY_URL, null],
      ['POST', TOKEN_URL, `grant_type=refresh_token&client_id=${CLIENT_ID}&refresh_token=r+t`],
    ])
  })

  it('never sends the bearer token to the provider', async () => {
    localStorage.setItem('velmora-token', 'secret')
    bridge.route('GET', DISCOVERY_URL, discovery).route('POST', TOKEN_URL, json(200, { id_token: 'i' }))
    await refreshTokens('r')
    await syncAuthConfig()
    expect(bridge.requests.flatMap((r) => r.headers).filter(([name]) => name === 'Authorization')).toEqual([])
  })
})

describe('pollDeviceToken outcomes', () => {
  it.each([
    ['pending at 400', pending, { kind: 'pending' }],
    ['slow down at 400', slowDown, { kind: 'slow_down' }],
    ['expired at 400', json(400, { error: 'expired_token' }), { kind: 'expired' }],
    ['ID and refresh token', json(200, { id_token: 'id', access_token: 'acc', refresh_token: 'rt' }), { kind: 'tokens', tokens: { idToken: 'id', refreshToken: 'rt' } }],
    ['access token only', json(200, { access_token: 'acc' }), { kind: 'tokens', tokens: { idToken: 'acc', refreshToken: '' } }],
    ['access token beside an empty ID token', json(200, { id_token: '', access_token: 'acc' }), { kind: 'tokens', tokens: { idToken: 'acc', refreshToken: '' } }],
    ['an empty error, whatever the status', json(500, { error: '', id_token: 'x' }), { kind: 'tokens', tokens: { idToken: 'x', refreshToken: '' } }],
  ] as [string, HttpReply, unknown][])('%s', async (_name, reply, outcome) => {
    bridge.route('POST', TOKEN_URL, reply)
    expect(await pollDeviceToken(TOKEN_URL, 'dc')).toEqual(outcome)
  })

  it.each([
    ['200 {}', json(200, {})],
    ['400 with an empty error', json(400, { error: '' })],
    ['200 with empty-text tokens', json(200, { id_token: '', access_token: '' })],
    ['200 with tokens that are not text', json(200, { id_token: 7, access_token: ['acc'] })],
    ['200 with only a refresh token', json(200, { refresh_token: 'r' })],
  ] as [string, HttpReply][])('an answer without error code or token fails: %s', async (_name, reply) => {
    bridge.route('POST', TOKEN_URL, reply)
    await expect(pollDeviceToken(TOKEN_URL, 'dc')).rejects.toThrow(/^token answer without a token/)
  })

  it.each([
    ['denied', json(400, { error: 'access_denied' }), 'token error: access_denied'],
    ['a spent code', json(400, { error: 'invalid_grant' }), 'token error: invalid_grant'],
    ['an unknown client', json(401, { error: 'invalid_client' }), 'token error: invalid_client'],
    ['an unknown code', json(400, { error: 'expired' }), 'token error: expired'],
  ] as [string, HttpReply, string][])('%s fails with the code', async (_name, reply, message) => {
    bridge.route('POST', TOKEN_URL, reply)
    await expect(pollDeviceToken(TOKEN_URL, 'dc')).rejects.toThrow(new Error(message))
  })

  it.each(NOT_OBJECTS)('%s at 400 has neither error code nor token, so it fails', async (body) => {
    bridge.route('POST', TOKEN_URL, { status: 400, body })
    await expect(pollDeviceToken(TOKEN_URL, 'dc')).rejects.toThrow(/^token answer without a token/)
  })

  it('fails on a body that is not JSON, even at 200', async () => {
    bridge.route('POST', TOKEN_URL, { status: 200, body: '<html>gateway</html>' })
    await expect(pollDeviceToken(TOKEN_URL, 'dc')).rejects.toBeInstanceOf(SyntaxError)
  })
})

describe('refreshTokens outcomes', () => {
  it.each([
    ['new refresh token', json(200, { id_token: 'i', refresh_token: 'r2' }), { idToken: 'i', refreshToken: 'r2' }],
    ['keeps the sent refresh token', json(200, { access_token: 'a' }), { idToken: 'a', refreshToken: 'sent' }],
  ] as [string, HttpReply, unknown][])('%s', async (_name, reply, pair) => {
    bridge.route('GET', DISCOVERY_URL, discovery).route('POST', TOKEN_URL, reply)
    expect(await refreshTokens('sent')).toEqual(pair)
  })

  it.each([
    ['a 400 even with an OAuth error', json(400, { error: 'invalid_grant' }), 'token refresh failed: 400'],
    ['a 2xx with an error', json(200, { error: 'invalid_grant' }), 'token refresh error: invalid_grant'],
  ] as [string, HttpReply, string][])('fails on %s', async (_name, reply, message) => {
    bridge.route('GET', DISCOVERY_URL, discovery).route('POST', TOKEN_URL, reply)
    await expect(refreshTokens('sent')).rejects.toThrow(new Error(message))
  })
})

describe('discovery failures', () => {
  it('a 404 fails before any device or token request', async () => {
    bridge.route('GET', DISCOVERY_URL, { status: 404 })
    await expect(startDeviceAuthorization()).rejects.toThrow(new Error('OIDC discovery failed: 404'))
    await expect(refreshTokens('r')).rejects.toThrow(new Error('OIDC discovery failed: 404'))
    expect(bridge.requests.every((r) => r.url === DISCOVERY_URL)).toBe(true)
  })

  // The real bridge refuses the empty URL of a missing endpoint at once.
  it.each(NOT_OBJECTS)('a discovery document %s has no endpoints, so the bridge refuses them', async (body) => {
    const refused = 'url not allowed on the configured scope: '
    bridge.route('GET', DISCOVERY_URL, { status: 200, body }).route('POST', '', { fail: refused })
    await expect(startDeviceAuthorization()).rejects.toBe(refused)
    await expect(refreshTokens('r')).rejects.toBe(refused)
    expect(await syncAuthConfig()).toEqual({ tokenEndpoint: '', clientId: CLIENT_ID })
  })

  it('a failed device request names its status', async () => {
    bridge.route('GET', DISCOVERY_URL, discovery).route('POST', DEVICE_URL, { status: 503 })
    await expect(startDeviceAuthorization()).rejects.toThrow(new Error('device code request failed: 503'))
  })
})

describe('answer bodies', () => {
  // The English texts of the failures are the same as before; what changes is that the body goes.
  it.each([
    ['a failed discovery', () => bridge.route('GET', DISCOVERY_URL, json(404, { detail: 'x' })), startDeviceAuthorization, DISCOVERY_URL],
    [
      'a failed device request',
      () => bridge.route('GET', DISCOVERY_URL, discovery).route('POST', DEVICE_URL, json(503, { detail: 'x' })),
      startDeviceAuthorization,
      DEVICE_URL,
    ],
    [
      'a refused refresh',
      () => bridge.route('GET', DISCOVERY_URL, discovery).route('POST', TOKEN_URL, json(400, { error: 'invalid_grant' })),
      () => refreshTokens('r'),
      TOKEN_URL,
    ],
  ] as [string, () => void, () => Promise<unknown>, string][])('%s releases its body unread', async (_name, arrange, call, url) => {
    arrange()
    await expect(call()).rejects.toThrow()
    expect(bridge.requestsTo(url).map((r) => bridge.bodyCommands(r))).toEqual([['cancel']])
    expect(bridge.openBodies).toBe(0)
  })

  it('a poll that waits reads its 400 body', async () => {
    bridge.route('POST', TOKEN_URL, pending)
    await pollDeviceToken(TOKEN_URL, 'dc')
    expect(bridge.requests.map((r) => bridge.bodyCommands(r))).toEqual([['read']])
  })
})

describe('plugin values and browser hand-off', () => {
  it('syncAuthConfig gives the token endpoint and the client id', async () => {
    bridge.route('GET', DISCOVERY_URL, discovery)
    expect(await syncAuthConfig()).toEqual({ tokenEndpoint: TOKEN_URL, clientId: CLIENT_ID })
  })

  it('openInBrowser hands only the url to the opener and passes its refusal on', async () => {
    await openInBrowser('https://signin.velmora.invalid/device?code=1')
    expect(bridge.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://signin.velmora.invalid/device?code=1' }])
    bridge.command('plugin:opener|open_url', () => {
      throw 'Not allowed to open url x'
    })
    await expect(openInBrowser('x')).rejects.toBe('Not allowed to open url x')
  })
})
