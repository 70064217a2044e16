import { describe, expect, it } from 'vitest'
import { httpFetch, type HttpResponse } from '@/api/http'
import { bridge, type HttpReply } from './fakeBridge'

const URL_ = 'https://api.velmora.invalid/api/x'

describe('httpFetch over the bridge', () => {
  it('registers, sends and reads the body with the host protocol', async () => {
    bridge.route('POST', URL_, { status: 201, body: '{"a":1}', headers: [['content-type', 'application/json']] })

    const response = await httpFetch(URL_, { method: 'POST', headers: [['X-A', '1']], body: 'payload' })
    expect(response).toMatchObject({ status: 201, ok: true, headers: [['content-type', 'application/json']] })
    expect(await response.json()).toEqual({ a: 1 })

    const [fetch, send, read] = bridge.calls
    expect(fetch).toEqual({
      key: 'plugin:http|fetch',
      args: { method: 'POST', url: URL_, headers: [['X-A', '1']], body: 'payload' },
    })
    expect(send?.key).toBe('plugin:http|fetch_send')
    expect(read?.key).toBe('plugin:http|fetch_read_body')
    expect(bridge.calls).toHaveLength(3)
    expect(bridge.openBodies).toBe(0)
  })

  it('sends no headers and a null body when none are given', async () => {
    bridge.route('GET', URL_, { status: 204 })
    const response = await httpFetch(URL_, { method: 'GET' })
    expect(bridge.callsOf('plugin:http|fetch')[0]).toEqual({ method: 'GET', url: URL_, headers: [], body: null })
    expect(await response.text()).toBe('')
  })

  it.each([
    [199, false],
    [200, true],
    [299, true],
    [300, false],
    [401, false],
  ])('status %i has ok %s', async (status, ok) => {
    bridge.route('GET', URL_, { status })
    expect((await httpFetch(URL_, { method: 'GET' })).ok).toBe(ok)
  })

  it('decodes the body as UTF-8 with replacement characters', async () => {
    bridge.route('GET', URL_, { status: 200, body: Uint8Array.from([0xe5, 0xa4, 0x9c, 0xff, 0x41]) })
    expect(await (await httpFetch(URL_, { method: 'GET' })).text()).toBe('夜\uFFFDA')
  })

  it('releases the body when reading fails and passes the host text on', async () => {
    bridge.route('GET', URL_, { status: 200, body: 'x', readError: 'connection reset' })
    const response = await httpFetch(URL_, { method: 'GET' })
    await expect(response.text()).rejects.toBe('connection reset')
    const bodyRid = (bridge.callsOf('plugin:http|fetch_read_body')[0] as { rid: number }).rid
    expect(bridge.callsOf('plugin:http|fetch_cancel_body')).toEqual([{ rid: bodyRid }])
    expect(bridge.openBodies).toBe(0)
  })

  it('cancel releases an unread body once, and reading after it fails', async () => {
    bridge.route('GET', URL_, { status: 500, body: 'x'.repeat(65_536) })
    const response = await httpFetch(URL_, { method: 'GET' })
    await response.cancel()
    await response.cancel()
    await expect(response.text()).rejects.toBeInstanceOf(TypeError)
    expect(bridge.bodyCommands(bridge.requests[0]!)).toEqual(['cancel'])
    expect(bridge.openBodies).toBe(0)
  })

  it.each([
    ['after the body was read', { status: 200, body: 'x' }, (r: HttpResponse) => r.text(), ['read']],
    ['after a failed read released it', { status: 200, body: 'x', readError: 'reset' }, (r: HttpResponse) => r.text().catch(() => ''), ['read', 'cancel']],
    ['when the host fails the release', { status: 404, cancelError: 'unknown resource' }, () => Promise.resolve(), ['cancel']],
  ] as [string, HttpReply, (r: HttpResponse) => Promise<unknown>, string[]][])(
    'cancel %s resolves and sends no more',
    async (_name, reply, before, commands) => {
      bridge.route('GET', URL_, reply)
      const response = await httpFetch(URL_, { method: 'GET' })
      await before(response)
      await expect(response.cancel()).resolves.toBeUndefined()
      await response.cancel()
      expect(bridge.bodyCommands(bridge.requests[0]!)).toEqual(commands)
    },
  )

  it('passes a refused request on as the plain host text', async () => {
    bridge.route('GET', URL_, { fail: 'url not allowed on the configured scope: ' + URL_ })
    await expect(httpFetch(URL_, { method: 'GET' })).rejects.toBe('url not allowed on the configured scope: ' + URL_)
  })
})
