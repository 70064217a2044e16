import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import type { SleepRecord } from '@/api/sleep'
import SleepListView from '@/views/SleepListView.vue'
import { bridge, deferred, json, type HttpReply, type HttpScript } from './fakeBridge'
import { API } from './idp'
import { night, openNight, watchSession } from './nights'
import { openPage } from './pagesHarness'
import { FakeViewport } from './viewport'

process.env.TZ = 'Asia/Shanghai'

const ASLEEP = '2024-03-14T14:40:00.000Z'

async function list(replies: HttpScript[], width = 600) {
  new FakeViewport(width)
  bridge.route('GET', `${API}/sleep`, ...replies)
  return openPage(SleepListView, '/sleep', '/sleep', '/')
}

const showing = (records: SleepRecord[], width?: number) => list([json(200, records)], width)
// Night n falls asleep on the evening of March n (local time), so its card reads "3月n日…".
const dated = (record: SleepRecord) =>
  ({ ...record, effective_sleep_at: `2024-03-${String(record.id).padStart(2, '0')}T14:40:00.000Z` })
const cardIds = (page: VueWrapper) => page.findAll('.card-date').map((d) => Number(/3月(\d+)日/.exec(d.text())![1]))
const cardTexts = (page: VueWrapper) =>
  page.findAll('.card').map((c) => [c.find('.card-date').text(), c.find('.card-line').text(), c.find('.card-latency').text()])

describe('header', () => {
  it.each<[number, string[], boolean]>([
    [600, ['‹ 首页', '手动补录'], false],
    [1000, ['手动补录'], true],
  ])('at %i px holds %j', async (width, labels, noBack) => {
    const { wrapper } = await showing([], width)
    expect(wrapper.findAll('.header button').map((b) => b.text())).toEqual(labels)
    expect(wrapper.find('.header').classes('no-back')).toBe(noBack)
    expect(wrapper.find('.eyebrow').text()).toBe('sleep log')
    expect(wrapper.find('.title').text()).toBe('睡眠记录')
  })

  it.each([
    ['‹ 首页', '/'],
    ['手动补录', '/sleep/new'],
  ])('"%s" goes to %s', async (label, path) => {
    const { wrapper, at } = await showing([])
    await wrapper.findAll('.header button').find((b) => b.text() === label)!.trigger('click')
    await flushPromises()
    expect(at()).toBe(path)
  })
})

describe('body', () => {
  it.each<[string, SleepRecord[], [string, string, string[]] | null, boolean, number[]]>([
    ['no nights', [], null, true, []],
    ['only the open night, before sleep', [openNight(3)], ['已服药，等待入睡', 'medicated', ['ab-dot', 'medicated']], true, []],
    [
      'the open night asleep and one before it',
      [openNight(3, { sleep_at: ASLEEP }), night(2)],
      ['今晚正在睡眠中', 'sleeping', ['ab-dot', 'sleeping', 'pulse']],
      false,
      [2],
    ],
    ['a finished first night and an older one without a wake time', [night(3), openNight(2)], null, false, [3, 2]],
    ['a first night with a watch session and no wake time', [openNight(3, { device_session: watchSession }), night(2)], null, false, [3, 2]],
  ])('%s', async (_name, records, banner, empty, ids) => {
    const { wrapper } = await showing(records.map(dated))
    const shown = wrapper.find('.active-banner')
    expect(shown.exists() ? [shown.find('.ab-text').text(), shown.classes()[1]] : null).toEqual(banner?.slice(0, 2) ?? null)
    if (banner !== null) {
      expect(shown.find('.ab-dot').classes()).toEqual(banner[2])
      expect(shown.find('.ab-call').text()).toBe('回首页 ›')
    }
    expect(wrapper.find('.empty').exists()).toBe(empty)
    if (empty) expect(wrapper.find('.empty').text()).toBe('还没有历史记录回首页点击「吃药」，开始你的第一夜')
    expect(cardIds(wrapper)).toEqual(ids)
  })

  it('shows date, time, duration, latency and the watch tag of each card', async () => {
    const { wrapper } = await showing([
      night(3, { effective_source: 'device', effective_duration_minutes: 425, effective_latency_minutes: 5 }),
      night(2, {
        medication_at: '2024-03-12T13:05:00.000Z',
        effective_sleep_at: null,
        effective_duration_minutes: null,
        effective_latency_minutes: null,
        effective_source: null,
      }),
      night(1, { effective_sleep_at: '2024-03-10T16:30:00.000Z', effective_duration_minutes: 0, effective_latency_minutes: 60 }),
    ])
    expect(cardTexts(wrapper)).toEqual([
      ['3月14日周四', '22:40·7h 5m表', '延迟 5m'],
      ['3月12日周二', '21:05·—', '延迟 —'],
      ['3月11日周一', '00:30·0m', '延迟 1h 0m'],
    ])
    expect(wrapper.findAll('.src-tag')).toHaveLength(1)
  })

  it('staggers the entry of the first twelve cards by 45 ms each, lets the rest follow the twelfth and shows every one', async () => {
    const { wrapper } = await showing(Array.from({ length: 300 }, (_, i) => night(300 - i)))
    const delays = wrapper.findAll('.card-item').map((c) => (c.element as HTMLElement).style.animationDelay)
    expect(delays).toHaveLength(300)
    expect([0, 1, 9, 10, 11, 12, 299].map((i) => delays[i])).toEqual(['0ms', '45ms', '405ms', '450ms', '495ms', '495ms', '495ms'])
  })

  it.each([
    ['a card', (page: VueWrapper) => page.findAll('.card')[1]!, '/sleep/2'],
    ['the banner', (page: VueWrapper) => page.find('.active-banner'), '/'],
  ])('%s leads on', async (_name, target, path) => {
    const { wrapper, at } = await showing([openNight(4), night(3), night(2)])
    await target(wrapper).trigger('click')
    await flushPromises()
    expect(at()).toBe(path)
  })

  it('shows the dots while loading, then the error alone under the header and titles', async () => {
    const answer = deferred<HttpReply>()
    const { wrapper } = await list([() => answer.promise])
    expect(wrapper.findAll('.state .dots > span')).toHaveLength(3)
    answer.resolve(json(500, {}))
    await flushPromises()
    expect(wrapper.find('.state').text()).toBe('加载失败')
    expect(wrapper.find('.state').classes('err')).toBe(true)
    expect(wrapper.find('.active-banner').exists()).toBe(false)
    expect(wrapper.find('.empty').exists()).toBe(false)
    expect(wrapper.findAll('.header button').map((b) => b.text())).toEqual(['‹ 首页', '手动补录'])
    expect(wrapper.find('.title').exists()).toBe(true)
  })
})
