import { config, enableAutoUnmount, flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { SleepRecord } from '@/api/sleep'
import HealthConnectSync from '@/components/HealthConnectSync.vue'
import HomeDesktop from '@/components/HomeDesktop.vue'
import HomeMobile from '@/components/HomeMobile.vue'
import { greetingFor, greetingLine, longDate } from '@/composables/greeting'
import HomeView from '@/views/HomeView.vue'
import { bridge, deferred, json, type HttpReply, type HttpScript } from './fakeBridge'
import { API } from './idp'
import { night, openNight } from './nights'
import { FakeViewport } from './viewport'

enableAutoUnmount(afterEach)

const LIST = `${API}/sleep`
// 01:05 on 16 March in Shanghai.
const NOW = '2024-03-15T17:05:00.000Z'
const MEDICATED_2230 = '2024-03-15T14:30:00.000Z'
const ASLEEP_2340 = '2024-03-15T15:40:00.000Z'

let zoneBefore: string | undefined
beforeAll(() => {
  zoneBefore = process.env.TZ
  process.env.TZ = 'Asia/Shanghai'
})
afterAll(() => {
  process.env.TZ = zoneBefore
})

beforeEach(() => {
  localStorage.setItem('velmora-token', 't')
  // The current user loads once per run, so only the file's first page asks.
  bridge.route('GET', `${API}/me`, json(200, {}))
})

afterEach(() => {
  vi.useRealTimers()
})

type Page = typeof HomeDesktop

function memoryRouter() {
  const Stub = defineComponent({ render: () => h('div') })
  return createRouter({
    history: createMemoryHistory(),
    routes: ['/', '/sleep', '/sleep/:id'].map((path) => ({ path, component: Stub })),
  })
}

async function mountPage(page: Page, list: HttpScript | HttpScript[], now = NOW) {
  vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'], now: new Date(now) })
  bridge.route('GET', LIST, ...(Array.isArray(list) ? list : [list]))
  const router = memoryRouter()
  await router.push('/')
  const wrapper = mount(page, { global: { plugins: [router] } })
  await flushPromises()
  return { wrapper, router }
}

const sent = () => bridge.requests.filter((r) => !r.url.endsWith('/me')).map((r) => `${r.method} ${r.url.slice(API.length)}`)
const labels = (w: VueWrapper) => w.findAll('.tonight button').map((b) => (b.find('.big-label').exists() ? b.find('.big-label').text() : b.text()))
const enabled = (w: VueWrapper) => w.findAll('.tonight button').map((b) => b.attributes('disabled') === undefined)

describe('greeting and date line', () => {
  it.each([
    ['00:00', '夜深了'],
    ['04:59', '夜深了'],
    ['05:00', '早上好'],
    ['10:59', '早上好'],
    ['11:00', '中午好'],
    ['13:59', '中午好'],
    ['14:00', '下午好'],
    ['17:59', '下午好'],
    ['18:00', '晚上好'],
    ['23:59', '晚上好'],
  ])('at %s: %s', (time, greeting) => {
    expect(greetingFor(new Date(`2024-03-15T${time}:00`))).toBe(greeting)
  })

  it('adds the name after a full-width comma, only when there is one', () => {
    expect(greetingLine('晚上好', '')).toBe('晚上好')
    expect(greetingLine('晚上好', 'Mia')).toBe('晚上好，Mia')
  })

  it('writes the long date', () => {
    expect(longDate(new Date(2024, 2, 15, 9))).toBe('2024年3月15日星期五')
  })
})

describe.each([
  ['wide', HomeDesktop],
  ['narrow', HomeMobile],
])('tonight card on the %s page', (_layout, page) => {
  it('shows dots and 未开始 while the first load runs', async () => {
    const held = deferred<HttpReply>()
    const { wrapper } = await mountPage(page, () => held.promise)
    expect(wrapper.find('.tonight .pill').text()).toBe('未开始')
    expect(wrapper.find('.tonight .dots').exists()).toBe(true)
    expect(labels(wrapper)).toEqual([])
    held.resolve(json(200, []))
    await flushPromises()
    expect(wrapper.find('.tonight .dots').exists()).toBe(false)
  })

  it.each<[string, SleepRecord[], string, string | null, string | null, string[]]>([
    ['idle', [night(3)], '未开始', null, null, ['吃药']],
    ['medicated', [openNight(4, { medication_at: MEDICATED_2230 })], '等待入睡', '2h 35m', '距服药 22:30', ['入睡']],
    ['sleeping without wakes', [openNight(4, { sleep_at: ASLEEP_2340 })], '睡眠中', '1h 25m', '入睡 23:40', ['中途醒来', '结束睡眠']],
    [
      'sleeping after two wakes',
      [openNight(4, { sleep_at: ASLEEP_2340, wake_events: [{ id: 1, woke_at: NOW, notes: null }, { id: 2, woke_at: NOW, notes: '' }] })],
      '睡眠中',
      '1h 25m',
      '入睡 23:40 · 已醒 2 次',
      ['中途醒来', '结束睡眠'],
    ],
    ['asleep ahead of the clock', [openNight(4, { sleep_at: '2024-03-15T18:00:00.000Z' })], '睡眠中', '0m', '入睡 02:00', ['中途醒来', '结束睡眠']],
  ])('%s', async (phase, records, pill, clock, clockLabel, buttons) => {
    const { wrapper } = await mountPage(page, json(200, records))
    const card = wrapper.find('.tonight')
    expect(card.find('.pill').text()).toBe(pill)
    expect(card.find('.pill .dot').exists()).toBe(pill !== '未开始')
    expect(card.find('.clock-value').exists() ? card.find('.clock-value').text() : null).toBe(clock)
    expect(card.find('.clock-label').exists() ? card.find('.clock-label').text() : null).toBe(clockLabel)
    expect(labels(wrapper)).toEqual(buttons)
    expect(card.classes('sleeping')).toBe(phase.startsWith('sleeping') || phase.startsWith('asleep'))
    if (phase === 'idle') expect(card.find('.hint').text()).toBe('准备好了就开始今晚的记录')
  })

  it('runs the clock every second', async () => {
    const { wrapper } = await mountPage(page, json(200, [openNight(4, { medication_at: MEDICATED_2230 })]))
    vi.advanceTimersByTime(60_000)
    await nextTick()
    expect(wrapper.find('.clock-value').text()).toBe('2h 36m')
  })

  it('walks the night: each press sends its request and reloads, buttons disabled meanwhile', async () => {
    const held = deferred<HttpReply>()
    const { wrapper } = await mountPage(page, [
      json(200, []),
      json(200, [openNight(4, { medication_at: MEDICATED_2230 })]),
      json(200, [openNight(4, { medication_at: MEDICATED_2230, sleep_at: NOW })]),
    ])
    bridge.route('POST', LIST, () => held.promise)
    bridge.route('PATCH', `${API}/sleep/4/sleep`, { status: 204 })

    await wrapper.find('.tonight button').trigger('click')
    expect(enabled(wrapper)).toEqual([false])
    held.resolve(json(201, {}))
    await flushPromises()
    expect(labels(wrapper)).toEqual(['入睡'])
    expect(enabled(wrapper)).toEqual([true])

    await wrapper.find('.tonight button').trigger('click')
    await flushPromises()
    expect(labels(wrapper)).toEqual(['中途醒来', '结束睡眠'])
    expect(sent()).toEqual(['GET /sleep', 'POST /sleep', 'GET /sleep', 'PATCH /sleep/4/sleep', 'GET /sleep'])
  })

  it('finishing goes to the night without reloading and keeps the buttons disabled', async () => {
    const { wrapper, router } = await mountPage(page, json(200, [openNight(4, { sleep_at: ASLEEP_2340 })]))
    bridge.route('PATCH', `${API}/sleep/4/wake`, json(200, {}))
    await wrapper.findAll('.tonight button')[1]!.trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/sleep/4')
    expect(sent()).toEqual(['GET /sleep', 'PATCH /sleep/4/wake'])
    expect(enabled(wrapper)).toEqual([false, false])
  })

  it('a failed finish stays with the message and the buttons enabled', async () => {
    const { wrapper, router } = await mountPage(page, json(200, [openNight(4, { sleep_at: ASLEEP_2340 })]))
    bridge.route('PATCH', `${API}/sleep/4/wake`, { status: 502 })
    await wrapper.findAll('.tonight button')[1]!.trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/')
    expect(wrapper.find('.tonight .msg').text()).toBe('操作失败，请重试')
    expect(enabled(wrapper)).toEqual([true, true])
    expect(wrapper.find('.tonight .pill').text()).toBe('睡眠中')
  })

  it('a failed first load offers 吃药 with 加载失败 under it', async () => {
    const { wrapper } = await mountPage(page, { status: 500 })
    expect(labels(wrapper)).toEqual(['吃药'])
    expect(enabled(wrapper)).toEqual([true])
    expect(wrapper.find('.tonight .msg').text()).toBe('加载失败')
  })
})

describe('recent nights on the wide page', () => {
  const recentCards = (w: VueWrapper) => w.findAll('.recent .night')

  it('lists the first five past nights, dated and measured', async () => {
    const past = [
      night(7, { effective_source: 'device', effective_sleep_at: '2024-03-14T15:40:00.000Z', effective_duration_minutes: 425 }),
      night(6, { effective_sleep_at: null, medication_at: '2024-03-13T14:05:00.000Z', effective_duration_minutes: null, effective_latency_minutes: null }),
      night(5),
      night(4),
      night(3),
      night(2),
      night(1),
    ]
    const { wrapper, router } = await mountPage(HomeDesktop, json(200, [openNight(8), ...past]))
    const cards = recentCards(wrapper)
    expect(cards).toHaveLength(5)
    expect(cards.map((c) => [c.find('.night-date').text(), c.find('.night-time').text()]).slice(0, 2)).toEqual([
      ['3月14日周四', '23:40表'],
      ['3月13日周三', '22:05'],
    ])
    expect(cards[0]!.findAll('.figure-value').map((v) => v.text())).toEqual(['7h 5m', '40m'])
    expect(cards[1]!.findAll('.figure-value').map((v) => v.text())).toEqual(['—', '—'])
    expect(cards[1]!.find('.tag').exists()).toBe(false)

    await cards[1]!.trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/sleep/6')
  })

  it('with only an open night: 查看全部 over the empty state', async () => {
    const { wrapper, router } = await mountPage(HomeDesktop, json(200, [openNight(8)]))
    expect(wrapper.find('.recent .empty').text()).toContain('还没有记录')
    await wrapper.find('.recent .all').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/sleep')
  })

  it.each<[string, HttpReply]>([
    ['an empty list', json(200, [])],
    ['a failed load', { status: 500 }],
  ])('with %s: the empty state without 查看全部', async (_name, reply) => {
    const { wrapper } = await mountPage(HomeDesktop, reply)
    expect(wrapper.find('.recent .empty').exists()).toBe(true)
    expect(wrapper.find('.recent .all').exists()).toBe(false)
  })

  it('shows dots while loading', async () => {
    const held = deferred<HttpReply>()
    const { wrapper } = await mountPage(HomeDesktop, () => held.promise)
    expect(wrapper.find('.recent .dots').exists()).toBe(true)
    expect(wrapper.find('.recent .all').exists()).toBe(false)
    held.resolve(json(200, []))
  })
})

describe('modules on the narrow page', () => {
  const side = (w: VueWrapper) => w.find('.sleep-module .side')

  it.each<[string, HttpReply, string, string | null]>([
    ['eleven finished nights', json(200, Array.from({ length: 11 }, (_, i) => night(11 - i))), '11 夜', null],
    ['a failed load', { status: 500 }, '0 夜', null],
    ['a medicated night', json(200, [openNight(2), night(1)]), '已服药', 'moon'],
    ['a night asleep', json(200, [openNight(2, { sleep_at: ASLEEP_2340 })]), '睡眠中', 'ember'],
  ])('with %s the card reads the count or badge', async (_name, reply, text, tone) => {
    const { wrapper } = await mountPage(HomeMobile, reply)
    expect(side(wrapper).text()).toBe(`${text}›`)
    const badge = side(wrapper).find('.badge')
    expect(badge.exists() ? badge.classes().find((c) => c !== 'badge') : null).toBe(tone)
  })

  it('reads 0 夜 while loading', async () => {
    const held = deferred<HttpReply>()
    const { wrapper } = await mountPage(HomeMobile, () => held.promise)
    expect(side(wrapper).text()).toBe('0 夜›')
    held.resolve(json(200, []))
  })

  it('the sleep-log card opens the list; the two coming modules do nothing', async () => {
    const { wrapper, router } = await mountPage(HomeMobile, json(200, []))
    const inert = wrapper.findAll('.module.inert')
    expect(inert.map((m) => [m.find('.module-title').text(), m.find('.soon').text()])).toEqual([
      ['记账', '即将上线'],
      ['饮食 · 运动', '即将上线'],
    ])
    await inert[0]!.trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/')
    await wrapper.find('.sleep-module').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/sleep')
  })

  it('asks for the watch-data panel once and reloads when it has synced', async () => {
    const { wrapper } = await mountPage(HomeMobile, json(200, []))
    expect(bridge.calls.filter((c) => c.key.startsWith('plugin:health-connect|')).map((c) => c.key)).toEqual([
      'plugin:health-connect|availability',
    ])
    expect(wrapper.find('.panel').text()).toBe('')
    wrapper.findComponent(HealthConnectSync).vm.$emit('synced')
    await flushPromises()
    expect(sent()).toEqual(['GET /sleep', 'GET /sleep'])
  })
})

describe('HomeView', () => {
  it('shows the page for the width and re-creates it across 900 px', async () => {
    const viewport = new FakeViewport(1120)
    const { wrapper } = await mountPage(HomeView as Page, json(200, []))
    expect(wrapper.find('.dashboard').exists()).toBe(true)
    const loadsWide = sent().length
    viewport.resize(899)
    await flushPromises()
    expect(wrapper.find('.modules').exists()).toBe(true)
    expect(sent().length).toBe(loadsWide + 1)
  })
})

describe('the page header', () => {
  it('greets at the first render, adds the name when /me answers, keeps the hour', async () => {
    vi.resetModules()
    const { default: FreshDesktop } = await import('@/components/HomeDesktop.vue')
    const me = deferred<HttpReply>()
    bridge.reset()
    bridge.route('GET', `${API}/me`, () => me.promise)
    // 17:59 in Shanghai.
    const { wrapper } = await mountPage(FreshDesktop, json(200, []), '2024-03-15T09:59:00.000Z')
    expect(bridge.requests.map((r) => r.url.slice(API.length))).toEqual(['/me', '/sleep'])
    expect(wrapper.find('.greeting').text()).toBe('下午好')
    expect(wrapper.find('.date').text()).toBe('2024年3月15日星期五')

    me.resolve(json(200, { display_name: 'Mia' }))
    vi.advanceTimersByTime(120_000)
    await flushPromises()
    expect(wrapper.find('.greeting').text()).toBe('下午好，Mia')
  })
})

// What a page holds, counted: the nodes of its document, the listeners added and not removed, the
// pending timers, and the locale formatters made (each Intl object, and each locale form that a
// Date, Number or String writes, makes one, whose memory waits outside the script's heap for a
// collection). Beside them, how often its components render again.
class Holdings {
  formattersMade = 0
  rendersAgain = 0
  private listeners = 0
  private readonly restores: (() => void)[] = []

  constructor() {
    const mixins = config.global.mixins
    config.global.mixins = [...mixins, { updated: () => this.rendersAgain++ }]
    this.restores.push(() => (config.global.mixins = mixins))
    for (const name of ['DateTimeFormat', 'NumberFormat', 'Collator', 'PluralRules', 'RelativeTimeFormat', 'ListFormat'] as const) {
      const count = () => this.formattersMade++
      this.replace(Intl, name, (real) =>
        new Proxy(real as object as (...args: unknown[]) => object, {
          construct: (target, args, newTarget) => (count(), Reflect.construct(target, args, newTarget) as object),
          apply: (target, self, args) => (count(), Reflect.apply(target, self, args)),
        }),
      )
    }
    const counted: [object, string][] = [
      [Date.prototype, 'toLocaleString'],
      [Date.prototype, 'toLocaleDateString'],
      [Date.prototype, 'toLocaleTimeString'],
      [Number.prototype, 'toLocaleString'],
      [String.prototype, 'localeCompare'],
    ]
    for (const [owner, method] of counted) this.wrap(owner, method, () => this.formattersMade++)
    this.wrap(EventTarget.prototype, 'addEventListener', () => this.listeners++)
    this.wrap(EventTarget.prototype, 'removeEventListener', () => this.listeners--)
  }

  /** What grows when a page keeps something it makes as it renders. */
  snapshot() {
    const walker = document.createTreeWalker(document, NodeFilter.SHOW_ALL)
    let nodes = 0
    while (walker.nextNode() !== null) nodes++
    return { nodes, listeners: this.listeners, timers: vi.getTimerCount(), formattersMade: this.formattersMade }
  }

  release(): void {
    for (const restore of this.restores.reverse()) restore()
  }

  private replace(owner: object, key: string, make: (real: unknown) => unknown): void {
    const real = Reflect.get(owner, key) as unknown
    Object.defineProperty(owner, key, { configurable: true, writable: true, value: make(real) })
    this.restores.push(() => Object.defineProperty(owner, key, { configurable: true, writable: true, value: real }))
  }

  private wrap(owner: object, method: string, count: () => void): void {
    this.replace(owner, method, (real) =>
      function (this: unknown, ...args: unknown[]) {
        count()
        return (real as (...a: unknown[]) => unknown).apply(this, args)
      },
    )
  }
}

describe.each([
  ['wide', HomeDesktop],
  ['narrow', HomeMobile],
])('the %s page left open', (_layout, page) => {
  let holdings: Holdings | undefined
  afterEach(() => holdings?.release())

  const past = [night(3), night(2), night(1)]
  // The running figure changes 60 times in the hour, and only then does its card render again.
  it.each<[string, SleepRecord[], string, string, number]>([
    ['idle', past, '吃药', '吃药', 0],
    ['medicated', [openNight(4, { medication_at: MEDICATED_2230 }), ...past], '2h 35m', '3h 35m', 60],
    ['sleeping', [openNight(4, { sleep_at: ASLEEP_2340, wake_events: [{ id: 1, woke_at: NOW, notes: null }] }), ...past], '1h 25m', '2h 25m', 60],
  ])('%s: an hour of its clock makes nothing that stays', async (phase, records, shown, anHourOn, renders) => {
    holdings = new Holdings()
    const { wrapper } = await mountPage(page, json(200, records))
    const tonight = () => (phase === 'idle' ? labels(wrapper).join() : wrapper.find('.tonight .clock-value').text())
    expect(tonight()).toBe(shown)
    // A few seconds in, everything the page makes once has been made.
    for (let second = 0; second < 5; second++) await vi.advanceTimersByTimeAsync(1000)
    const settled = holdings.snapshot()
    const rendersBefore = holdings.rendersAgain

    for (let second = 0; second < 3600; second++) await vi.advanceTimersByTimeAsync(1000)
    expect(tonight()).toBe(anHourOn)
    expect(holdings.snapshot()).toEqual(settled)
    expect(holdings.rendersAgain - rendersBefore).toBe(renders)
  })
})
