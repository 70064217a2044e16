import { flushPromises, type DOMWrapper, type VueWrapper } from '@vue/test-utils'
import { describe, expect, it, vi } from 'vitest'
import type { SleepRecord } from '@/api/sleep'
import SleepEditView from '@/views/SleepEditView.vue'
import { bridge, deferred, json, type HttpReply } from './fakeBridge'
import { API } from './idp'
import { night, openNight } from './nights'
import { openPage, sent } from './pagesHarness'

process.env.TZ = 'Asia/Shanghai'

// medication 22:00, sleep 22:40, wake 06:40 local; the seconds show that a save cuts to the minute.
const FINISHED = night(7, {
  medication_at: '2024-03-14T14:00:27.500Z',
  sleep_at: '2024-03-14T14:40:59.000Z',
  wake_at: '2024-03-14T22:40:01.000Z',
})
const OPEN = openNight(7, { medication_at: '2024-03-14T14:00:00.000Z', sleep_at: '2024-03-14T14:40:00.000Z' })

type Page = VueWrapper

async function editing(record: SleepRecord, path = '/sleep/7/edit') {
  bridge.route('GET', `${API}/sleep/${record.id}`, json(200, record))
  return openPage(SleepEditView, '/sleep/:id/edit', path, `/sleep/${record.id}`)
}

const field = (page: Page, index: number) => page.findAll('.field')[index]!
const toggle = (page: Page, index: number) => field(page, index).find('.toggle')
const input = (page: Page, index: number): DOMWrapper<HTMLInputElement> => field(page, index).find('input')

async function save(page: Page, reply: HttpReply = { status: 200, body: '{}' }) {
  bridge.route('PATCH', `${API}/sleep/7`, reply)
  await page.find('form').trigger('submit')
  await flushPromises()
}

const patches = () => sent().filter(([request]) => request.startsWith('PATCH'))

describe('loading the night', () => {
  it('fills all four fields of a finished night with local times and offers "清除" twice', async () => {
    const { wrapper } = await editing({ ...FINISHED, notes: '有点热' })
    expect(wrapper.find('.eyebrow').text()).toBe('编辑记录')
    expect(wrapper.find('.title').text()).toBe('修改夜晚')
    expect([0, 1, 2].map((i) => input(wrapper, i).element.value)).toEqual([
      '2024-03-14T22:00',
      '2024-03-14T22:40',
      '2024-03-15T06:40',
    ])
    expect([1, 2].map((i) => toggle(wrapper, i).text())).toEqual(['清除', '清除'])
    expect(wrapper.find('textarea').element.value).toBe('有点热')
  })

  it('shows "未记录" and "+ 添加" for a missing wake time', async () => {
    const { wrapper } = await editing(OPEN)
    expect(toggle(wrapper, 2).text()).toBe('+ 添加')
    expect(field(wrapper, 2).find('input').exists()).toBe(false)
    expect(field(wrapper, 2).find('.unset').text()).toBe('未记录')
  })

  it('shows only the back button and the dots while loading', async () => {
    const answer = deferred<HttpReply>()
    bridge.route('GET', `${API}/sleep/7`, () => answer.promise)
    const { wrapper } = await openPage(SleepEditView, '/sleep/:id/edit', '/sleep/7/edit', '/sleep/7')
    expect(wrapper.find('button.back').exists()).toBe(true)
    expect(wrapper.findAll('.dots > span')).toHaveLength(3)
    expect(wrapper.find('form').exists()).toBe(false)
    expect(wrapper.find('.title').exists()).toBe(false)
    answer.resolve(json(200, FINISHED))
    await flushPromises()
    expect(wrapper.find('form').exists()).toBe(true)
  })

  it.each<[string, HttpReply | { fail: string }]>([
    ['a missing night', json(404, {})],
    ['a 401 that outlasts the refresh', json(401, {})],
    ['a bridge failure', { fail: 'timed out' }],
  ])('shows "加载失败，请返回重试" alone after %s, keeps the user signed in and the back button working', async (_name, failure) => {
    localStorage.setItem('velmora-token', 'stale')
    bridge.route('GET', `${API}/sleep/7`, failure)
    // Opened from the list, so a step back and a way to the night's detail page end apart.
    const { wrapper, at } = await openPage(SleepEditView, '/sleep/:id/edit', '/sleep/7/edit', '/sleep')
    expect(wrapper.find('.state').text()).toBe('加载失败，请返回重试')
    expect(wrapper.find('form').exists()).toBe(false)
    expect(wrapper.find('.title').exists()).toBe(false)
    expect(localStorage.getItem('velmora-token')).toBe('stale')
    await wrapper.find('button.back').trigger('click')
    await vi.waitFor(() => expect(at()).toBe('/sleep'))
  })
})

describe('the patch', () => {
  it.each<[string, SleepRecord, (page: Page) => Promise<void>, string]>([
    [
      'a finished night saved unchanged: all three times, cut to the minute, and its null notes',
      FINISHED,
      async () => {},
      '{"medication_at":"2024-03-14T14:00:00.000Z","notes":null,"sleep_at":"2024-03-14T14:40:00.000Z","wake_at":"2024-03-14T22:40:00.000Z"}',
    ],
    [
      'a night without a wake time: clear_wake_at in place of wake_at',
      OPEN,
      async () => {},
      '{"medication_at":"2024-03-14T14:00:00.000Z","notes":null,"sleep_at":"2024-03-14T14:40:00.000Z","clear_wake_at":true}',
    ],
    [
      'a cleared sleep time: clear_sleep_at in place of sleep_at',
      FINISHED,
      (page) => toggle(page, 1).trigger('click'),
      '{"medication_at":"2024-03-14T14:00:00.000Z","notes":null,"clear_sleep_at":true,"wake_at":"2024-03-14T22:40:00.000Z"}',
    ],
    [
      'a night that never had a sleep time sends its clear flag too',
      openNight(7, { medication_at: '2024-03-14T14:00:00.000Z' }),
      async () => {},
      '{"medication_at":"2024-03-14T14:00:00.000Z","notes":null,"clear_sleep_at":true,"clear_wake_at":true}',
    ],
    [
      'notes typed and then erased: the empty text',
      FINISHED,
      async (page) => {
        await page.find('textarea').setValue('x')
        await page.find('textarea').setValue('')
      },
      '{"medication_at":"2024-03-14T14:00:00.000Z","notes":"","sleep_at":"2024-03-14T14:40:00.000Z","wake_at":"2024-03-14T22:40:00.000Z"}',
    ],
    [
      'edited times and notes',
      { ...FINISHED, notes: '旧' },
      async (page) => {
        await input(page, 0).setValue('2024-03-14T21:15')
        await input(page, 2).setValue('2024-03-15T07:05')
        await page.find('textarea').setValue('新')
      },
      '{"medication_at":"2024-03-14T13:15:00.000Z","notes":"新","sleep_at":"2024-03-14T14:40:00.000Z","wake_at":"2024-03-14T23:05:00.000Z"}',
    ],
    [
      '"+ 添加" on a missing wake time takes the medication time, not the sleep time',
      OPEN,
      (page) => toggle(page, 2).trigger('click'),
      '{"medication_at":"2024-03-14T14:00:00.000Z","notes":null,"sleep_at":"2024-03-14T14:40:00.000Z","wake_at":"2024-03-14T14:00:00.000Z"}',
    ],
    [
      '"清除" and then "+ 添加" brings the earlier value back',
      FINISHED,
      async (page) => {
        await toggle(page, 1).trigger('click')
        await toggle(page, 1).trigger('click')
      },
      '{"medication_at":"2024-03-14T14:00:00.000Z","notes":null,"sleep_at":"2024-03-14T14:40:00.000Z","wake_at":"2024-03-14T22:40:00.000Z"}',
    ],
  ])('%s', async (_name, record, act, body) => {
    const { wrapper } = await editing(record)
    await act(wrapper)
    await save(wrapper)
    expect(patches()).toEqual([['PATCH /sleep/7', body]])
  })

  it.each<[string, (page: Page) => Promise<void>, string]>([
    [
      'an emptied sleep time, cleared and added again, takes the medication time',
      async (page) => {
        await input(page, 1).setValue('')
        await toggle(page, 1).trigger('click')
        await toggle(page, 1).trigger('click')
      },
      '"sleep_at":"2024-03-14T14:00:00.000Z"',
    ],
    [
      'an emptied wake time takes the sleep time, also while the sleep field is cleared',
      async (page) => {
        await input(page, 2).setValue('')
        await toggle(page, 2).trigger('click')
        await toggle(page, 1).trigger('click')
        await toggle(page, 2).trigger('click')
      },
      '"clear_sleep_at":true,"wake_at":"2024-03-14T14:40:00.000Z"',
    ],
    [
      'with the sleep text emptied too, the wake time takes the medication time',
      async (page) => {
        await input(page, 1).setValue('')
        await input(page, 2).setValue('')
        await toggle(page, 1).trigger('click')
        await toggle(page, 2).trigger('click')
        await toggle(page, 2).trigger('click')
      },
      '"clear_sleep_at":true,"wake_at":"2024-03-14T14:00:00.000Z"',
    ],
  ])('fallbacks: %s', async (_name, act, part) => {
    const { wrapper } = await editing(FINISHED)
    await act(wrapper)
    await save(wrapper)
    expect(patches()[0]![1]).toContain(part)
  })

  it('toggles never submit the form', async () => {
    const { wrapper } = await editing(FINISHED)
    expect(wrapper.findAll('.toggle').map((t) => t.attributes('type'))).toEqual(['button', 'button'])
    ;(toggle(wrapper, 1).element as HTMLButtonElement).click()
    await flushPromises()
    expect(patches()).toEqual([])
  })
})

describe('saving', () => {
  it('reads the route id as a number and returns to the detail page under the route text', async () => {
    const { wrapper, at } = await editing(FINISHED, '/sleep/007/edit')
    await save(wrapper)
    expect(sent().map(([request]) => request)).toEqual(['GET /sleep/7', 'PATCH /sleep/7'])
    expect(at()).toBe('/sleep/007')
  })

  it.each([1, 2])('an emptied set time in field %i fails with "保存失败，请重试" and sends nothing', async (index) => {
    const { wrapper, at } = await editing(FINISHED)
    await input(wrapper, index).setValue('')
    await save(wrapper)
    expect(wrapper.find('.error-box').text()).toBe('保存失败，请重试')
    expect(patches()).toEqual([])
    expect(at()).toBe('/sleep/7/edit')
  })

  it('an emptied medication time stops with "吃药时间不能为空"', async () => {
    const { wrapper } = await editing(FINISHED)
    expect(input(wrapper, 0).attributes('required')).toBe('')
    await input(wrapper, 0).setValue('')
    await save(wrapper)
    expect(wrapper.find('.error-box').text()).toBe('吃药时间不能为空')
    expect(patches()).toEqual([])
  })

  it('keeps the form after a failed update, stays signed in, and can save again', async () => {
    localStorage.setItem('velmora-token', 'stale')
    const answer = deferred<HttpReply>()
    bridge.route('PATCH', `${API}/sleep/7`, json(401, {}), () => answer.promise)
    const { wrapper, at } = await editing(FINISHED)
    await wrapper.find('textarea').setValue('改过')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(wrapper.find('.error-box').text()).toBe('保存失败，请重试')
    expect(wrapper.find('textarea').element.value).toBe('改过')
    expect(localStorage.getItem('velmora-token')).toBe('stale')

    const button = wrapper.find<HTMLButtonElement>('button[type="submit"]')
    button.element.click()
    await flushPromises()
    expect(wrapper.find('.error-box').exists()).toBe(false)
    expect(button.attributes('disabled')).toBe('')
    expect(button.findAll('.dots > span')).toHaveLength(3)
    button.element.click()
    await flushPromises()
    expect(patches()).toHaveLength(2)
    answer.resolve({ status: 204 })
    await flushPromises()
    expect(at()).toBe('/sleep/7')
  })
})
