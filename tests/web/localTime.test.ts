import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { localInputToIso, toLocalInput } from '@/composables/format'

// Node follows assignments to TZ, so each block runs in its own zone.
function inZone(zone: string): void {
  const before = process.env.TZ
  beforeAll(() => {
    process.env.TZ = zone
  })
  afterAll(() => {
    process.env.TZ = before
  })
}

// [zone, local form value, instant]: both directions must agree on every row.
const ROUND_TRIPS: [string, string, string][] = [
  ['Asia/Shanghai', '2024-05-01T23:30', '2024-05-01T15:30:00.000Z'],
  ['Asia/Shanghai', '2024-05-02T07:59', '2024-05-01T23:59:00.000Z'],
  ['Asia/Shanghai', '2025-01-01T00:00', '2024-12-31T16:00:00.000Z'],
  // Spring forward on 31 March 2024 at 02:00 local time.
  ['Europe/Berlin', '2024-03-31T01:59', '2024-03-31T00:59:00.000Z'],
  ['Europe/Berlin', '2024-03-31T03:00', '2024-03-31T01:00:00.000Z'],
  // Fall back on 27 October 2024: 02:30 occurs twice, the summer-time one first.
  ['Europe/Berlin', '2024-10-27T02:30', '2024-10-27T00:30:00.000Z'],
  ['Europe/Berlin', '2024-10-27T03:00', '2024-10-27T02:00:00.000Z'],
  ['Europe/Berlin', '2024-07-15T00:05', '2024-07-14T22:05:00.000Z'],
  // Years below 100 keep their number instead of landing in the 1900s.
  ['UTC', '0099-06-30T12:00', '0099-06-30T12:00:00.000Z'],
]

describe.each([...new Set(ROUND_TRIPS.map(([zone]) => zone))])('local form values in %s', (zone) => {
  inZone(zone)
  const rows = ROUND_TRIPS.filter(([z]) => z === zone).map(([, local, iso]) => [local, iso])

  it.each(rows)('%s is the instant %s', (local, iso) => {
    expect(localInputToIso(local)).toBe(iso)
    expect(toLocalInput(iso)).toBe(local)
  })
})

describe('conversion edges in Europe/Berlin', () => {
  inZone('Europe/Berlin')

  it('writes the second 02:30 of the autumn night as 02:30 too', () => {
    expect(toLocalInput('2024-10-27T01:30:00.000Z')).toBe('2024-10-27T02:30')
  })

  it('reads a wall time inside the spring gap as the instant an hour on', () => {
    expect(localInputToIso('2024-03-31T02:30')).toBe('2024-03-31T01:30:00.000Z')
  })

  it('cuts seconds and milliseconds to the whole minute', () => {
    const local = toLocalInput('2024-05-01T21:30:59.999Z')
    expect(local).toBe('2024-05-01T23:30')
    expect(localInputToIso(local)).toBe('2024-05-01T21:30:00.000Z')
  })

  it('takes Date objects, epoch milliseconds and zone-less server texts as local time', () => {
    expect(toLocalInput(new Date(2024, 4, 1, 8, 5, 30))).toBe('2024-05-01T08:05')
    expect(toLocalInput(Date.UTC(2024, 0, 1, 23, 0))).toBe('2024-01-02T00:00')
    expect(toLocalInput('2024-05-01T08:05:00')).toBe('2024-05-01T08:05')
  })

  it.each(['', '2024-05-01 23:30', '2024-05-01T23:30:00', '2024-5-1T23:30', '2024-02-30T10:00', '2024-05-01T24:00', '2024-05-01T12:60'])(
    'refuses %j',
    (value) => {
      expect(() => localInputToIso(value)).toThrow(RangeError)
    },
  )
})
