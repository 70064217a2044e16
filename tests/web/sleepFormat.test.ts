import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { elapsed, formatDate, formatMinutes, formatTime } from '@/composables/format'

// Node follows assignments to TZ; the local-time forms are checked in two zones.
let zoneBefore: string | undefined
beforeAll(() => {
  zoneBefore = process.env.TZ
})
afterAll(() => {
  process.env.TZ = zoneBefore
})

const TICK = Date.parse('2024-03-15T12:00:00.000Z')
const before = (ms: number) => new Date(TICK - ms).toISOString()
const SECOND = 1000
const MINUTE = 60 * SECOND
const HOUR = 60 * MINUTE

describe('elapsed', () => {
  it.each([
    ['a second ago', before(SECOND), '0m'],
    ['in the future', before(-5 * MINUTE), '0m'],
    ['59 minutes 59 seconds', before(59 * MINUTE + 59 * SECOND), '59m'],
    ['one hour', before(HOUR), '1h 0m'],
    ['7 hours 5 minutes', before(7 * HOUR + 5 * MINUTE), '7h 5m'],
    ['26 hours 3 minutes', before(26 * HOUR + 3 * MINUTE), '26h 3m'],
  ])('%s gives %s', (_name, time, text) => {
    expect(elapsed(time, TICK)).toBe(text)
  })
})

describe('formatMinutes', () => {
  it.each([
    [null, '—'],
    [0, '0m'],
    [45, '45m'],
    [60, '1h 0m'],
    [125, '2h 5m'],
    [1439, '23h 59m'],
    // Negative counts keep the whole magnitude behind the sign.
    [-5, '-5m'],
    [-75, '-1h 15m'],
  ])('%s gives %s', (minutes, text) => {
    expect(formatMinutes(minutes)).toBe(text)
  })
})

describe('dates and times of day in the local zone', () => {
  it.each([
    ['Asia/Shanghai', '2024-03-15T00:05:00.000Z', '3月15日周五', '08:05'],
    ['Asia/Shanghai', '2024-03-15T12:05:00.000Z', '3月15日周五', '20:05'],
    ['Asia/Shanghai', '2024-03-14T16:05:00.000Z', '3月15日周五', '00:05'],
    ['Asia/Shanghai', '2024-12-31T02:00:00.000Z', '12月31日周二', '10:00'],
    ['Asia/Shanghai', '2024-03-15T08:05:00+08:00', '3月15日周五', '08:05'],
    // A text without a zone is local wall time.
    ['Asia/Shanghai', '2024-03-15T23:30:00', '3月15日周五', '23:30'],
    ['America/New_York', '2024-03-15T04:05:00.000Z', '3月15日周五', '00:05'],
    ['America/New_York', '2024-03-15T03:59:00.000Z', '3月14日周四', '23:59'],
  ])('%s %s is %s %s', (zone, time, date, timeOfDay) => {
    process.env.TZ = zone
    expect(formatDate(time)).toBe(date)
    expect(formatTime(time)).toBe(timeOfDay)
  })
})
