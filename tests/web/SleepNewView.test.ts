import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import SleepNewView from '@/views/SleepNewView.vue'
import { bridge, deferred, json, type HttpReply } from './fakeBridge'
import { API } from './idp'
import { openPage, sent } from './pagesHarness'

process.env.TZ = 'Asia/Shanghai'

const CREATE = `${API}/sleep`

beforeEach(() => {
  // 23:30 on 1 May 2024 in UTC+8.
  vi.useFakeTimers({ now: new Date('2024-05-01T15:30:42.123Z'), toFake: ['Date'] })
})

afterEach(() => {
  vi.useRealTimers()
})

const open = () => openPage(SleepNewView, '/sleep/new', '/sleep/new')
const inputs = (wrapper: Awaited<ReturnType<typeof open>>['wrapper']) => wrapper.findAll('input').map((i) => i.element.value)

describe('manual entry form', () => {
  it('prefills both times with the present local minute and sends them in UTC with an empty note', async () => {
    bridge.route('POST', CREATE, json(201, {}))
    const { wrapper, at } = await open()
    expect(inputs(wrapper)).toEqual(['2024-05-01T23:30', '2024-05-01T23:30'])
    expect(wrapper.findAll('input').map((i) => i.attributes('required'))).toEqual(['', ''])

    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(sent()).toEqual([
      ['POST /sleep', '{"medication_at":"2024-05-01T15:30:00.000Z","sleep_at":"2024-05-01T15:30:00.000Z","notes":""}'],
    ])
    expect(at()).toBe('/')
  })

  it('sends the times as entered, a sleep time before the medication included, with the typed note', async () => {
    bridge.route('POST', CREATE, json(201, {}))
    const { wrapper } = await open()
    const [medication, sleep] = wrapper.findAll('input')
    await medication!.setValue('2024-04-30T22:10')
    await sleep!.setValue('2024-04-30T21:05')
    await wrapper.find('textarea').setValue('吃了半片')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(sent()).toEqual([
      ['POST /sleep', '{"medication_at":"2024-04-30T14:10:00.000Z","sleep_at":"2024-04-30T13:05:00.000Z","notes":"吃了半片"}'],
    ])
  })

  it.each([0, 1])('stops with its own message and sends nothing when time %i is empty', async (index) => {
    const { wrapper, at } = await open()
    await wrapper.findAll('input')[index]!.setValue('')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(wrapper.find('.error-box').text()).toBe('请填写吃药时间和入睡时间')
    expect(sent()).toEqual([])
    expect(at()).toBe('/sleep/new')
  })

  it.each<[string, HttpReply | { fail: string }]>([
    ['a server error', json(500, {})],
    ['a 401 that outlasts the refresh', json(401, {})],
    ['a bridge failure', { fail: 'connection refused' }],
  ])('keeps the values and offers a retry after %s; the retry hides the message while it runs', async (_name, failure) => {
    const retry = deferred<HttpReply>()
    bridge.route('POST', CREATE, failure, () => retry.promise)
    const { wrapper, at } = await open()
    await wrapper.find('textarea').setValue('夜里很安静')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(wrapper.find('.error-box').text()).toBe('提交失败，请重试')
    expect(inputs(wrapper)).toEqual(['2024-05-01T23:30', '2024-05-01T23:30'])
    expect(wrapper.find('textarea').element.value).toBe('夜里很安静')
    expect(at()).toBe('/sleep/new')
    expect(localStorage.getItem('velmora-token')).toBe(null)

    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(wrapper.find('.error-box').exists()).toBe(false)
    expect(sent()[1]).toEqual(sent()[0])
    retry.resolve(json(201, {}))
    await flushPromises()
    expect(at()).toBe('/')
  })

  it('shows the dots and disables the button while saving, so a second press sends nothing', async () => {
    const answer = deferred<HttpReply>()
    bridge.route('POST', CREATE, () => answer.promise)
    const { wrapper, at } = await open()
    const button = wrapper.find<HTMLButtonElement>('button[type="submit"]')
    button.element.click()
    await flushPromises()
    expect(button.attributes('disabled')).toBe('')
    expect(button.findAll('.dots > span')).toHaveLength(3)
    expect(button.text()).toBe('')
    // The disabled button is the guard: a press (or the Enter key) no longer submits the form.
    button.element.click()
    await flushPromises()
    expect(sent()).toHaveLength(1)
    answer.resolve(json(201, {}))
    await flushPromises()
    expect(at()).toBe('/')
  })

  it('goes one step back with the back button, to the page it was opened from', async () => {
    const { wrapper, at } = await openPage(SleepNewView, '/sleep/new', '/sleep/new', '/sleep/7')
    await wrapper.find('button.back').trigger('click')
    await vi.waitFor(() => expect(at()).toBe('/sleep/7'))
  })
})
