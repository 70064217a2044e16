import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import type { DeviceSession } from '@/api/sleep'
import DeviceSleepCard from '@/components/DeviceSleepCard.vue'
import { watchSession } from './nights'

process.env.TZ = 'Asia/Shanghai'

function card(session: Partial<DeviceSession> = {}, manualDurationMinutes: number | null = null) {
  return mount(DeviceSleepCard, { props: { session: { ...watchSession, ...session }, manualDurationMinutes } })
}

const texts = (wrapper: ReturnType<typeof card>, selector: string) => wrapper.findAll(selector).map((e) => e.text())

describe('stage bar and legend', () => {
  it.each<[string, Record<string, number | null>, [string, string, string, string][]]>([
    [
      'three stages out of table order',
      { awake: 20, light: 180, deep: 60 },
      [
        ['deep', '深睡', '1h 0m', `${(60 / 260) * 100}%`],
        ['light', '浅睡', '3h 0m', `${(180 / 260) * 100}%`],
        ['awake', '清醒', '20m', `${(20 / 260) * 100}%`],
      ],
    ],
    [
      'all seven in display order',
      { unknown: 1, out_of_bed: 1, awake: 1, sleeping: 1, light: 1, rem: 1, deep: 1 },
      (
        [
          ['deep', '深睡'],
          ['rem', 'REM'],
          ['light', '浅睡'],
          ['sleeping', '睡眠'],
          ['awake', '清醒'],
          ['out_of_bed', '离床'],
          ['unknown', '未知'],
        ] as const
      ).map(([key, label]) => [key, label, '1m', `${(1 / 7) * 100}%`]),
    ],
    [
      'zero, negative, null and foreign keys left out of the total',
      { deep: 0, rem: -30, light: null, nap: 500, sleeping: 45, awake: 15 },
      [
        ['sleeping', '睡眠', '45m', '75%'],
        ['awake', '清醒', '15m', '25%'],
      ],
    ],
  ])('%s', (_name, stageMinutes, expected) => {
    const wrapper = card({ stage_minutes: stageMinutes as DeviceSession['stage_minutes'] })
    const segments = wrapper.findAll('.bar .segment')
    expect(
      segments.map((s) => [s.classes().find((c) => c !== 'segment'), s.attributes('title'), s.attributes('style')]),
    ).toEqual(expected.map(([key, label, minutes, width]) => [key, `${label} ${minutes}`, `width: ${width};`]))
    expect(wrapper.findAll('.legend-item').map((item) => [item.find('.legend-dot').classes()[1], item.text()])).toEqual(
      expected.map(([key, label, minutes]) => [key, `${label}${minutes}`]),
    )
    expect(wrapper.find('.no-stages').exists()).toBe(false)
  })

  it.each([
    ['every stage at 0', { deep: 0, light: 0 }],
    ['none of the seven keys', { nap: 90 }],
    ['an empty object', {}],
  ])('%s: no bar, no legend, the notice instead, figures still shown', (_name, stageMinutes) => {
    const wrapper = card({ stage_minutes: stageMinutes as DeviceSession['stage_minutes'] }, 420)
    expect(wrapper.find('.bar').exists()).toBe(false)
    expect(wrapper.find('.legend').exists()).toBe(false)
    expect(wrapper.find('.no-stages').text()).toBe('这条记录没有分期数据')
    expect(wrapper.find('.net').text()).toBe('7h 10m')
    expect(wrapper.find('.compare').exists()).toBe(true)
  })
})

describe('comparison with the manual duration', () => {
  it.each<[number, number, string, string]>([
    [400, 412, '少 -12m', 'less'],
    [430, 340, '多 1h 30m', 'more'],
    [420, 420, '多 0m', 'more'],
    [300, 375, '少 -1h 15m', 'less'],
  ])('net %i against manual %i reads %s', (asleep, manual, amount, tone) => {
    const line = card({ asleep_minutes: asleep }, manual).find('.compare')
    expect(line.text()).toBe(`比手动记录 ${amount}`)
    expect(line.find('.amount').classes()).toEqual(['amount', 'mono', tone])
  })

  it('shows no line and no rule without a manual duration', () => {
    expect(card({}, null).find('.compare').exists()).toBe(false)
  })
})

describe('header and figures', () => {
  it.each([
    ['the model first', { device_model: 'Band 8' }, 'Band 8'],
    ['the package when the model is empty', { device_model: '' }, 'com.example.band'],
    ['the source when both are empty', { device_model: '', origin_package: '' }, 'health_connect'],
    ['nothing when all three are empty', { device_model: '', origin_package: '', source: '' }, ''],
    ['null counts as not set', { device_model: null, origin_package: null } as unknown as Partial<DeviceSession>, 'health_connect'],
  ])('source label: %s', (_name, session, label) => {
    const wrapper = card(session)
    expect(wrapper.find('.head-title').text()).toBe('手表实测')
    expect(wrapper.find('.head-source').text()).toBe(label)
  })

  it('shows net sleep and the time in bed as local times of day with its duration', () => {
    const wrapper = card({
      asleep_minutes: 45,
      duration_minutes: 485,
      start_at: '2024-03-14T15:05:00.000Z',
      end_at: '2024-03-14T23:10:00.000Z',
    })
    expect(texts(wrapper, '.figure')).toEqual(['45m净睡眠', '23:05 – 07:10卧床 8h 5m'])
  })
})
