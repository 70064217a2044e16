import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiError } from '@/api/client'
import * as sleep from '@/api/sleep'
import { bridge, json } from './fakeBridge'
import { API } from './idp'

const NOW = '2024-03-15T14:05:00.000Z'
const AT = '2024-03-15T15:00:00.000Z'

beforeEach(() => {
  localStorage.setItem('velmora-token', 'tok')
})

afterEach(() => {
  vi.useRealTimers()
})

describe('the ten sleep calls', () => {
  it.each([
    ['listSleep', () => sleep.listSleep(), 'GET', '/sleep', null],
    ['getSleep', () => sleep.getSleep(7), 'GET', '/sleep/7', null],
    ['createSleep with the form fields', () => sleep.createSleep({ medication_at: NOW, sleep_at: AT, notes: '' }), 'POST', '/sleep', `{"medication_at":"${NOW}","sleep_at":"${AT}","notes":""}`],
    ['takeMedication stamps the current time', () => sleep.takeMedication(), 'POST', '/sleep', `{"medication_at":"${NOW}"}`],
    ['markAsleep', () => sleep.markAsleep(7), 'PATCH', '/sleep/7/sleep', null],
    ['markAwake', () => sleep.markAwake(7), 'PATCH', '/sleep/7/wake', null],
    ['addWake without a note', () => sleep.addWake(7, AT), 'POST', '/sleep/7/wakes', `{"woke_at":"${AT}"}`],
    ['addWake with an empty note', () => sleep.addWake(7, AT, ''), 'POST', '/sleep/7/wakes', `{"woke_at":"${AT}","notes":""}`],
    [
      'updateSleep writes nulls and clears, leaves out absent keys',
      () => sleep.updateSleep(12, { medication_at: NOW, notes: null, clear_sleep_at: true, wake_at: AT }),
      'PATCH',
      '/sleep/12',
      `{"medication_at":"${NOW}","notes":null,"clear_sleep_at":true,"wake_at":"${AT}"}`,
    ],
    ['updateNotes sends the note alone', () => sleep.updateNotes(12, '梦多'), 'PATCH', '/sleep/12', '{"notes":"梦多"}'],
    ['deleteSleep', () => sleep.deleteSleep(12), 'DELETE', '/sleep/12', null],
  ] as const)('%s', async (_name, call, method, path, body) => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date(NOW) })
    bridge.route(method, API + path, { status: 204 })

    await call()

    expect(bridge.requests).toHaveLength(1)
    const [sent] = bridge.requests
    expect(sent).toMatchObject({ method, url: API + path, body })
    // A content type goes with a body and only then.
    const contentType = sent!.headers.find(([name]) => name === 'Content-Type')
    expect(contentType).toEqual(body === null ? undefined : ['Content-Type', 'application/json'])
  })

  it('takeMedication sends the 24-character UTC form', async () => {
    bridge.route('POST', `${API}/sleep`, json(201, {}))
    await sleep.takeMedication()
    const { medication_at } = JSON.parse(bridge.requests[0]!.body!) as { medication_at: string }
    expect(medication_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
  })

  it('hands back the answer unchanged and lets failures through', async () => {
    const nights = [{ id: 3 }, { id: 2 }]
    bridge.route('GET', `${API}/sleep`, json(200, nights))
    bridge.route('GET', `${API}/sleep/9`, { status: 404 })

    expect(await sleep.listSleep()).toEqual({ data: nights })
    const failure = await sleep.getSleep(9).catch((e: unknown) => e)
    expect(failure).toBeInstanceOf(ApiError)
    expect((failure as ApiError).response.status).toBe(404)
    expect(bridge.requests).toHaveLength(2)
  })
})
