import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { SleepRecord } from '@/api/sleep'
import DeviceSleepCard from '@/components/DeviceSleepCard.vue'
import SleepDetailView from '@/views/SleepDetailView.vue'
import { bridge, deferred, json, type HttpReply } from './fakeBridge'
import { API } from './idp'
import { night, openNight, watchSession } from './nights'
import { openPage, sent } from './pagesHarness'

process.env.TZ = 'Asia/Shanghai'

const NIGHT = `${API}/sleep/7`
// The page opens at 08:05:42 local time on 15 March 2024.
const MOUNTED_AT = new Date('2024-03-15T00:05:42.500Z')

beforeEach(() => {
  vi.useFakeTimers({ now: MOUNTED_AT, toFake: ['Date'] })
})

afterEach(() => {
  vi.useRealTimers()
})

const MEDICATED = openNight(7)
const SLEEPING = openNight(7, { sleep_at: '2024-03-14T14:40:00.000Z', effective_duration_minutes: 95 })

/** Opens the page on a night whose GET answers `replies` in turn. */
async function detail(replies: (HttpReply | { fail: string })[], path = '/sleep/7') {
  bridge.route('GET', NIGHT, ...replies)
  return openPage(SleepDetailView, '/sleep/:id', path, '/')
}

const showing = (record: SleepRecord) => detail([json(200, record)])

function buttons(page: VueWrapper, selector = 'button') {
  return page.findAll(selector).map((b) => b.text())
}

function button(page: VueWrapper, text: string) {
  const found = page.findAll('button').find((b) => b.text() === text)
  if (found === undefined) throw new Error(`no button ${text}`)
  return found
}

const actionTexts = (page: VueWrapper) => buttons(page, '.actions button')
const nodes = (page: VueWrapper) => page.findAll('.timeline .node').map((n) => n.classes()[1])

describe('phase', () => {
  it.each<[string, SleepRecord, string, string, boolean, string, string[], string | null, string[]]>([
    ['a finished night', night(7), '3月14日周四', '8h 0m', false, '睡眠时长', ['med', 'sleep', 'up'], null, []],
    [
      'a watch night without a wake time',
      openNight(7, {
        sleep_at: '2024-03-14T14:40:00.000Z',
        device_session: watchSession,
        effective_sleep_at: watchSession.start_at,
        effective_duration_minutes: 430,
        effective_source: 'device',
      }),
      '3月14日周四',
      '7h 10m',
      false,
      '睡眠时长 · 手表实测',
      ['med', 'sleep'],
      null,
      [],
    ],
    [
      'a finished night without an effective sleep time, dated by its medication',
      night(7, { medication_at: '2024-03-12T17:00:00.000Z', effective_sleep_at: null }),
      '3月13日周三',
      '8h 0m',
      false,
      '睡眠时长',
      ['med', 'sleep', 'up'],
      null,
      [],
    ],
    ['an asleep night', SLEEPING, '正在睡眠', '1h 35m', true, '睡眠时长', ['med', 'sleep', 'now'], '睡眠中', ['中途醒来', '结束睡眠']],
    [
      'an asleep night with an empty wake text and no duration yet',
      { ...SLEEPING, wake_at: '', effective_duration_minutes: null },
      '正在睡眠',
      '—',
      true,
      '睡眠时长',
      ['med', 'sleep', 'now'],
      '睡眠中',
      ['中途醒来', '结束睡眠'],
    ],
    ['a medicated night', MEDICATED, '等待入睡', '—', true, '尚未入睡', ['med', 'now'], '待入睡', ['入睡']],
  ])('%s', async (_name, record, eyebrow, figure, running, caption, nodeKinds, pill, actions) => {
    const { wrapper } = await showing(record)
    expect(wrapper.find('.hero .eyebrow').text()).toBe(eyebrow)
    expect(wrapper.find('.figure').text()).toBe(figure)
    expect(wrapper.find('.figure').classes('running')).toBe(running)
    expect(wrapper.find('.caption').text()).toBe(caption)
    expect(nodes(wrapper)).toEqual(nodeKinds)
    expect(wrapper.find('.pill').exists() ? wrapper.find('.pill').text() : null).toBe(pill)
    expect(actionTexts(wrapper)).toEqual(actions)
    expect(wrapper.findComponent(DeviceSleepCard).exists()).toBe(record.device_session !== null)
  })
})

describe('what the page shows', () => {
  it('lists every step with its local date and time, the latency and the notes of the wakes', async () => {
    const { wrapper } = await showing(
      night(7, {
        effective_latency_minutes: null,
        wake_events: [
          { id: 1, woke_at: '2024-03-14T18:10:00.000Z', notes: '口渴' },
          { id: 2, woke_at: '2024-03-14T19:30:00.000Z', notes: '' },
        ],
      }),
    )
    expect(wrapper.findAll('.timeline .row').map((row) => row.findAll('.texts > span').map((s) => s.text()))).toEqual([
      ['服药', '3月14日 22:00'],
      ['入睡', '3月14日 22:40', '延迟 —'],
      ['中途醒来', '3月15日 02:10', '口渴'],
      ['中途醒来', '3月15日 03:30'],
      ['醒来', '3月15日 06:40'],
    ])
  })

  it('gives the watch card the measurement and the manual duration', async () => {
    const { wrapper } = await showing(night(7, { device_session: watchSession, sleep_duration_minutes: 412 }))
    expect(wrapper.findComponent(DeviceSleepCard).props()).toEqual({ session: watchSession, manualDurationMinutes: 412 })
    expect(wrapper.find('.compare').text()).toBe('比手动记录 多 18m')
  })

  it('reads the route id as a number and links with the night id', async () => {
    const { wrapper, at } = await detail([json(200, night(7))], '/sleep/007')
    expect(sent()).toEqual([['GET /sleep/7', null]])
    await button(wrapper, '编辑').trigger('click')
    await flushPromises()
    expect(at()).toBe('/sleep/7/edit')
  })

  it('goes to the list with the back button, not one step back', async () => {
    const { wrapper, at } = await showing(night(7))
    await wrapper.find('button.back').trigger('click')
    await flushPromises()
    expect(at()).toBe('/sleep')
  })

  it.each<[string, HttpReply | { fail: string }]>([
    ['a server error', json(500, {})],
    ['a 401 that outlasts the refresh', json(401, {})],
    ['a bridge failure', { fail: 'network down' }],
  ])('shows "加载失败" after %s, signs nobody out and keeps the back button', async (_name, failure) => {
    localStorage.setItem('velmora-token', 'stale')
    const { wrapper } = await detail([failure])
    expect(wrapper.find('.state').text()).toBe('加载失败')
    expect(buttons(wrapper)).toEqual([''])
    expect(wrapper.find('button.back').exists()).toBe(true)
    expect(localStorage.getItem('velmora-token')).toBe('stale')
  })
})

describe('actions', () => {
  it.each<[string, SleepRecord, string, string, SleepRecord, string[]]>([
    ['"入睡" moves a medicated night on', MEDICATED, '入睡', 'PATCH /sleep/7/sleep', SLEEPING, ['中途醒来', '结束睡眠']],
    ['"结束睡眠" finishes the night in place', SLEEPING, '结束睡眠', 'PATCH /sleep/7/wake', night(7), []],
  ])('%s, reloading it', async (_name, before, label, request, after, actions) => {
    const { wrapper } = await detail([json(200, before), json(200, after)])
    bridge.route(request.split(' ')[0]!, API + request.split(' ')[1]!, { status: 204 })
    await button(wrapper, label).trigger('click')
    await flushPromises()
    expect(sent()).toEqual([
      ['GET /sleep/7', null],
      [request, null],
      ['GET /sleep/7', null],
    ])
    expect(actionTexts(wrapper)).toEqual(actions)
  })

  it('disables the changing buttons while an action runs and leaves the others usable', async () => {
    const answer = deferred<HttpReply>()
    const { wrapper } = await detail([json(200, SLEEPING)])
    bridge.route('PATCH', `${NIGHT}/wake`, () => answer.promise)
    await button(wrapper, '中途醒来').trigger('click')
    await button(wrapper, '添加').trigger('click')
    await button(wrapper, '删除记录').trigger('click')
    await button(wrapper, '结束睡眠').trigger('click')
    const disabled = wrapper.findAll('button').filter((b) => b.attributes('disabled') !== undefined)
    expect(disabled.map((b) => b.text())).toEqual(['保存', '中途醒来', '结束睡眠', '保存', '确认删除'])
    expect(buttons(wrapper).filter((t) => ['编辑', '取消'].includes(t))).toEqual(['编辑', '取消', '取消'])
    await button(wrapper, '结束睡眠').trigger('click')
    answer.resolve({ status: 204 })
    await flushPromises()
    expect(sent().filter(([r]) => r.startsWith('PATCH'))).toHaveLength(1)
  })

  it.each<[string, SleepRecord, string, string]>([
    ['"入睡"', MEDICATED, '入睡', `${NIGHT}/sleep`],
    ['"结束睡眠"', SLEEPING, '结束睡眠', `${NIGHT}/wake`],
  ])('a failed %s gives way to "操作失败，请重试" without a reload; the top bar stays', async (_name, record, label, url) => {
    localStorage.setItem('velmora-token', 'stale')
    const { wrapper } = await detail([json(200, record)])
    bridge.route('PATCH', url, json(401, {}))
    await button(wrapper, label).trigger('click')
    await flushPromises()
    expect(wrapper.find('.state').text()).toBe('操作失败，请重试')
    expect(wrapper.find('.hero').exists()).toBe(false)
    expect(buttons(wrapper)).toEqual(['', '编辑'])
    expect(sent().filter(([r]) => r.startsWith('GET'))).toHaveLength(1)
    expect(localStorage.getItem('velmora-token')).toBe('stale')
  })

  it('shows "加载失败" when the action succeeds but its reload fails', async () => {
    const { wrapper } = await detail([json(200, MEDICATED), json(500, {})])
    bridge.route('PATCH', `${NIGHT}/sleep`, { status: 204 })
    await button(wrapper, '入睡').trigger('click')
    await flushPromises()
    expect(wrapper.find('.state').text()).toBe('加载失败')
  })
})

describe('wake form', () => {
  async function openForm(replies: HttpReply[] = [json(200, SLEEPING), json(200, SLEEPING)]) {
    const page = await detail(replies)
    bridge.route('POST', `${NIGHT}/wakes`, json(201, {}))
    await button(page.wrapper, '中途醒来').trigger('click')
    return page
  }

  const form = (page: VueWrapper) => page.find('.wake-form')

  it('holds the minute of the mount, even when opened an hour later, and sends it with an empty note', async () => {
    const { wrapper } = await openForm()
    vi.setSystemTime(new Date(MOUNTED_AT.getTime() + 3_600_000))
    await button(wrapper, '中途醒来').trigger('click')
    await button(wrapper, '中途醒来').trigger('click')
    expect(form(wrapper).find('.wake-caption').text()).toBe('记录中途醒来')
    expect(form(wrapper).find<HTMLInputElement>('input[type="datetime-local"]').element.value).toBe('2024-03-15T08:05')
    await form(wrapper).find('button').trigger('click')
    await flushPromises()
    expect(sent()[1]).toEqual(['POST /sleep/7/wakes', '{"woke_at":"2024-03-15T00:05:00.000Z","notes":""}'])
  })

  it('closes after a save and starts again from the current time with an empty note', async () => {
    const { wrapper } = await openForm()
    await form(wrapper).find('input[type="datetime-local"]').setValue('2024-03-15T03:20')
    await form(wrapper).find('input[type="text"]').setValue('做梦')
    vi.setSystemTime(new Date('2024-03-15T01:30:00.000Z'))
    await form(wrapper).find('button').trigger('click')
    await flushPromises()
    expect(sent()[1]).toEqual(['POST /sleep/7/wakes', '{"woke_at":"2024-03-14T19:20:00.000Z","notes":"做梦"}'])
    expect(sent()[2]).toEqual(['GET /sleep/7', null])
    expect(form(wrapper).exists()).toBe(false)
    await button(wrapper, '中途醒来').trigger('click')
    expect(form(wrapper).find<HTMLInputElement>('input[type="datetime-local"]').element.value).toBe('2024-03-15T09:30')
    expect(form(wrapper).find<HTMLInputElement>('input[type="text"]').element.value).toBe('')
  })

  it('keeps what it holds when closed and reopened by "中途醒来"', async () => {
    const { wrapper } = await openForm()
    await form(wrapper).find('input[type="text"]').setValue('留着')
    await button(wrapper, '中途醒来').trigger('click')
    expect(form(wrapper).exists()).toBe(false)
    await button(wrapper, '中途醒来').trigger('click')
    expect(form(wrapper).find<HTMLInputElement>('input[type="text"]').element.value).toBe('留着')
  })

  it('ignores a save with an emptied time and stays open', async () => {
    const { wrapper } = await openForm()
    await form(wrapper).find('input[type="datetime-local"]').setValue('')
    await form(wrapper).find('button').trigger('click')
    await flushPromises()
    expect(sent()).toHaveLength(1)
    expect(form(wrapper).exists()).toBe(true)
    expect(wrapper.find('.state').exists()).toBe(false)
  })

  it('stays open after "结束睡眠" and still records a wake', async () => {
    const { wrapper } = await openForm([json(200, SLEEPING), json(200, night(7)), json(200, night(7))])
    bridge.route('PATCH', `${NIGHT}/wake`, { status: 204 })
    await button(wrapper, '结束睡眠').trigger('click')
    await flushPromises()
    expect(actionTexts(wrapper)).toEqual([])
    await form(wrapper).find('button').trigger('click')
    await flushPromises()
    expect(sent().map(([r]) => r)).toEqual(['GET /sleep/7', 'PATCH /sleep/7/wake', 'GET /sleep/7', 'POST /sleep/7/wakes', 'GET /sleep/7'])
  })
})

describe('notes', () => {
  it.each<[string, string | null, string, string]>([
    ['"添加" without notes', null, '添加', ''],
    ['"编辑" with notes', '睡前喝了茶', '编辑', '睡前喝了茶'],
  ])('%s opens the editor with the current text', async (_name, notes, label, draft) => {
    const { wrapper } = await showing(night(7, { notes }))
    expect(wrapper.find(notes === null ? '.notes-empty' : '.notes-text').text()).toBe(notes ?? '还没有备注')
    expect(wrapper.find('.notes-toggle').text()).toBe(label)
    await wrapper.find('.notes-toggle').trigger('click')
    expect(wrapper.find<HTMLTextAreaElement>('.notes textarea').element.value).toBe(draft)
    expect(wrapper.find('.notes-toggle').exists()).toBe(false)
    await button(wrapper, '取消').trigger('click')
    expect(wrapper.find('.notes textarea').exists()).toBe(false)
    expect(sent()).toHaveLength(1)
  })

  it('saves the edited text alone, emptied included, and reloads', async () => {
    const { wrapper } = await detail([json(200, night(7, { notes: '旧的' })), json(200, night(7))])
    bridge.route('PATCH', NIGHT, json(200, {}))
    await wrapper.find('.notes-toggle').trigger('click')
    await wrapper.find('.notes textarea').setValue('')
    await wrapper.findAll('.notes button').find((b) => b.text() === '保存')!.trigger('click')
    await flushPromises()
    expect(sent().slice(1)).toEqual([
      ['PATCH /sleep/7', '{"notes":""}'],
      ['GET /sleep/7', null],
    ])
    expect(wrapper.find('.notes textarea').exists()).toBe(false)
    expect(wrapper.find('.notes-empty').text()).toBe('还没有备注')
  })

  it('closes the editor and shows "操作失败，请重试" when saving fails', async () => {
    const { wrapper } = await showing(night(7))
    bridge.route('PATCH', NIGHT, json(500, {}))
    await button(wrapper, '添加').trigger('click')
    await wrapper.find('.notes textarea').setValue('新')
    await wrapper.findAll('.notes button').find((b) => b.text() === '保存')!.trigger('click')
    await flushPromises()
    expect(wrapper.find('.state').text()).toBe('操作失败，请重试')
    expect(wrapper.find('.notes').exists()).toBe(false)
  })
})

describe('deleting', () => {
  it('asks first; "取消" goes back to "删除记录"', async () => {
    const { wrapper } = await showing(night(7))
    await button(wrapper, '删除记录').trigger('click')
    expect(wrapper.find('.confirm-text').text()).toBe('确定要删除这条记录吗？此操作无法撤销。')
    const zone = wrapper.find('.delete-zone')
    await zone.findAll('button').find((b) => b.text() === '取消')!.trigger('click')
    expect(buttons(wrapper, '.delete-zone button')).toEqual(['删除记录'])
    expect(sent()).toHaveLength(1)
  })

  it('deletes after the confirmation and goes to the list', async () => {
    const { wrapper, at } = await showing(night(7))
    bridge.route('DELETE', NIGHT, { status: 204 })
    await button(wrapper, '删除记录').trigger('click')
    await button(wrapper, '确认删除').trigger('click')
    await flushPromises()
    expect(sent()[1]).toEqual(['DELETE /sleep/7', null])
    expect(at()).toBe('/sleep')
  })

  it('shows "删除失败，请重试" when the server refuses, and stays', async () => {
    const { wrapper, at } = await showing(night(7))
    bridge.route('DELETE', NIGHT, json(500, {}))
    await button(wrapper, '删除记录').trigger('click')
    await button(wrapper, '确认删除').trigger('click')
    await flushPromises()
    expect(wrapper.find('.state').text()).toBe('删除失败，请重试')
    expect(at()).toBe('/sleep/7')
  })
})
