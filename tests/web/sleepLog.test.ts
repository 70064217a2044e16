import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import type { SleepRecord } from '@/api/sleep'
import { useSignIn } from '@/composables/useSignIn'
import { useSleepLog, type SleepLog } from '@/composables/useSleepLog'
import { bridge, deferred, json, type HttpReply } from './fakeBridge'
import { API } from './idp'
import { night, openNight, watchSession } from './nights'

enableAutoUnmount(afterEach)

const LIST = `${API}/sleep`
const NOW = '2024-03-15T15:00:00.000Z'

// A page that holds one instance, as the home pages and the list do.
function mountLog() {
  let log!: SleepLog
  const wrapper = mount(
    defineComponent({
      setup() {
        log = useSleepLog()
        return () => h('div')
      },
    }),
  )
  return { log, wrapper }
}

async function loaded(...replies: HttpReply[]) {
  bridge.route('GET', LIST, ...replies)
  const page = mountLog()
  await flushPromises()
  return page
}

const sent = () => bridge.requests.map((r) => `${r.method} ${r.url.slice(API.length)}`)

afterEach(() => {
  vi.useRealTimers()
})

describe('open night, history and phase', () => {
  it.each<[string, SleepRecord[], number | null, number[], string]>([
    ['an empty list', [], null, [], 'idle'],
    ['a first night with a wake time', [night(3), night(2)], null, [3, 2], 'idle'],
    ['a first night with a watch measurement', [openNight(3, { device_session: watchSession })], null, [3], 'idle'],
    ['an open second night only', [night(3), openNight(2)], null, [3, 2], 'idle'],
    ['an open first night before sleep', [openNight(4), openNight(3), night(2)], 4, [3, 2], 'medicated'],
    [
      'an open first night asleep, with wakes',
      [openNight(4, { sleep_at: NOW, wake_events: [{ id: 1, woke_at: NOW, notes: null }] }), night(3)],
      4,
      [3],
      'sleeping',
    ],
  ])('%s', async (_name, records, active, history, phase) => {
    const { log } = await loaded(json(200, records))
    expect(log.active.value?.id ?? null).toBe(active)
    expect(log.history.value.map((r) => r.id)).toEqual(history)
    expect(log.phase.value).toBe(phase)
  })
})

describe('load', () => {
  it('starts on mount and ends loading with the list', async () => {
    bridge.route('GET', LIST, json(200, [night(2)]))
    const { log } = mountLog()
    expect(log.loading.value).toBe(true)
    await flushPromises()
    expect(log.loading.value).toBe(false)
    expect(log.records.value.map((r) => r.id)).toEqual([2])
  })

  it.each<[string, HttpReply | { fail: string }]>([
    ['status 500', { status: 500 }],
    ['a bridge failure', { fail: 'couldn\'t connect to server' }],
    ['an answer that is not JSON', { status: 200, body: '<html>' }],
  ])('%s shows 加载失败 and keeps the records', async (_name, failure) => {
    const { log } = await loaded(json(200, [night(2)]), failure as HttpReply)
    await log.load()
    expect(log.error.value).toBe('加载失败')
    expect(log.loading.value).toBe(false)
    expect(log.records.value.map((r) => r.id)).toEqual([2])
  })

  it('a first load failing with 500 leaves the list empty', async () => {
    const { log } = await loaded({ status: 500 })
    expect(log).toMatchObject({ loading: { value: false }, error: { value: '加载失败' }, records: { value: [] } })
  })

  it('a 401 that outlasts the refresh signs out without a message', async () => {
    localStorage.setItem('velmora-token', 'stale')
    const { token, needsLogin } = useSignIn()
    token.value = 'stale'
    const { log } = await loaded({ status: 401 })
    expect(needsLogin.value).toBe(true)
    expect(localStorage.getItem('velmora-token')).toBeNull()
    expect(log.error.value).toBe('')
    expect(log.loading.value).toBe(false)
  })
})

describe('actions', () => {
  it.each([
    ['onTakeMedication', [night(3)], 'POST', '/sleep', `{"medication_at":"${NOW}"}`],
    ['onStartSleep', [openNight(4)], 'PATCH', '/sleep/4/sleep', null],
    ['onMidWake', [openNight(4, { sleep_at: NOW })], 'POST', '/sleep/4/wakes', `{"woke_at":"${NOW}"}`],
  ] as const)('%s sends its request, then reloads', async (action, records, method, path, body) => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date(NOW) })
    const { log } = await loaded(json(200, records))
    bridge.route(method, API + path, json(201, {}))

    // Bound straight to @click, so the page passes the click event along.
    const press = log[action] as (event: MouseEvent) => Promise<void>
    await press(new MouseEvent('click'))

    expect(sent()).toEqual(['GET /sleep', `${method} ${path}`, 'GET /sleep'])
    expect(bridge.requests[1]!.body).toBe(body)
    expect(log.busy.value).toBe(false)
    expect(log.error.value).toBe('')
  })

  it('sends nothing while another action runs', async () => {
    const { log } = await loaded(json(200, [openNight(4)]))
    const held = deferred<HttpReply>()
    bridge.route('PATCH', `${API}/sleep/4/sleep`, () => held.promise)

    const first = log.onStartSleep()
    expect(log.busy.value).toBe(true)
    await log.onStartSleep()
    await log.onTakeMedication()
    await log.onMidWake()
    expect(await log.onFinishSleep()).toBeNull()
    expect(sent()).toEqual(['GET /sleep', 'PATCH /sleep/4/sleep'])

    held.resolve({ status: 204 })
    await first
    expect(sent()).toEqual(['GET /sleep', 'PATCH /sleep/4/sleep', 'GET /sleep'])
    expect(log.busy.value).toBe(false)
  })

  it('without an open night an action fails unsent', async () => {
    const { log } = await loaded(json(200, [night(3)]))
    await log.onStartSleep()
    await log.onMidWake()
    expect(sent()).toEqual(['GET /sleep'])
    expect(log.error.value).toBe('操作失败，请重试')
    expect(log.busy.value).toBe(false)
  })

  it('a failed action does not reload, and its message outlives later successes', async () => {
    const { log } = await loaded(json(200, []))
    bridge.route('POST', LIST, { status: 500 }, json(201, {}))

    await log.onTakeMedication()
    expect(sent()).toEqual(['GET /sleep', 'POST /sleep'])
    expect(log.error.value).toBe('操作失败，请重试')
    expect(log.busy.value).toBe(false)

    await log.onTakeMedication()
    expect(sent()).toEqual(['GET /sleep', 'POST /sleep', 'POST /sleep', 'GET /sleep'])
    expect(log.error.value).toBe('操作失败，请重试')
  })
})

describe('onFinishSleep', () => {
  it('resolves with the id, keeps busy and does not reload', async () => {
    const { log } = await loaded(json(200, [openNight(4, { sleep_at: NOW }), night(3)]))
    bridge.route('PATCH', `${API}/sleep/4/wake`, json(200, {}))

    expect(await log.onFinishSleep()).toBe(4)
    await flushPromises()
    expect(sent()).toEqual(['GET /sleep', 'PATCH /sleep/4/wake'])
    expect(bridge.requests[1]!.body).toBeNull()
    expect(log.busy.value).toBe(true)
  })

  it('resolves with null at once without an open night', async () => {
    const { log } = await loaded(json(200, [night(3)]))
    expect(await log.onFinishSleep()).toBeNull()
    expect(sent()).toEqual(['GET /sleep'])
    expect(log.error.value).toBe('')
  })

  it('a failure shows the message, frees busy and resolves with null', async () => {
    const { log } = await loaded(json(200, [openNight(4, { sleep_at: NOW })]))
    bridge.route('PATCH', `${API}/sleep/4/wake`, { status: 500 })

    expect(await log.onFinishSleep()).toBeNull()
    expect(log.error.value).toBe('操作失败，请重试')
    expect(log.busy.value).toBe(false)
    expect(sent()).toEqual(['GET /sleep', 'PATCH /sleep/4/wake'])
  })
})

describe('clock', () => {
  it('ticks every second while mounted and stops on unmount', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'], now: new Date(NOW) })
    bridge.route('GET', LIST, json(200, []))
    const { log, wrapper } = mountLog()
    await flushPromises()
    const start = Date.parse(NOW)
    const tenMinutesAgo = new Date(start - 10 * 60_000).toISOString()
    expect(log.elapsed(tenMinutesAgo)).toBe('10m')

    vi.advanceTimersByTime(60_000)
    expect(log.tick.value).toBe(start + 60_000)
    expect(log.elapsed(tenMinutesAgo)).toBe('11m')

    wrapper.unmount()
    vi.advanceTimersByTime(5_000)
    expect(log.tick.value).toBe(start + 60_000)
  })
})
