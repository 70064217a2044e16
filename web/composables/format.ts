// The shared display forms of times and durations. Times are ISO 8601 texts: with Z or an offset
// they name that instant, without a zone they are local time. Everything shows in the web view's
// local time zone, read at each call.
//
// Every locale form of the front end comes from `localForm`. A `toLocale…String` call makes a new
// locale formatter each time, whose memory lives outside the script's heap and waits for a garbage
// collection that a small heap seldom runs, so a page that formats as it renders each second grows
// for as long as it stays open. A form's one formatter writes in UTC the instant moved to local wall
// time by the zone offset of that instant, which the Date reads from the zone in force.

/** The text for a missing duration. */
export const NO_DURATION = '—'

// 7h 5m, 1h 0m, 45m, 0m: no padding, hours unbounded. A negative count keeps its sign in front of
// the whole magnitude (-75 gives -1h 15m) rather than showing only the remainder.
function minutesText(minutes: number): string {
  const sign = minutes < 0 ? '-' : ''
  const magnitude = Math.abs(minutes)
  const hours = Math.floor(magnitude / 60)
  const rest = magnitude % 60
  return hours > 0 ? `${sign}${hours}h ${rest}m` : `${sign}${rest}m`
}

/** Whole minutes from `time` to `now` (milliseconds since the epoch), never below zero: 0m, 45m, 26h 3m. */
export function elapsed(time: string, now: number): string {
  const minutes = Math.floor((now - new Date(time).getTime()) / 60000)
  return minutesText(Math.max(0, minutes))
}

/** A duration in minutes as `elapsed` writes it; null gives "—". */
export function formatMinutes(minutes: number | null): string {
  return minutes === null ? NO_DURATION : minutesText(minutes)
}

type LocalForm = Omit<Intl.DateTimeFormatOptions, 'timeZone' | 'timeZoneName'>

/** A zh-CN form of local dates and times, its formatter made on first use and kept. */
export function localForm(options: LocalForm): (time: string | number | Date) => string {
  let formatter: Intl.DateTimeFormat | undefined
  return (time) => {
    const date = new Date(time)
    const instant = date.getTime()
    // As the Date's own locale forms write a time that is no time.
    if (Number.isNaN(instant)) return 'Invalid Date'
    formatter ??= new Intl.DateTimeFormat('zh-CN', { ...options, timeZone: 'UTC' })
    return formatter.format(instant - date.getTimezoneOffset() * 60000)
  }
}

/** Short date with weekday: 3月15日周五. */
export const formatDate: (time: string) => string = localForm({ month: 'short', day: 'numeric', weekday: 'short' })

/** Time of day on the 24-hour clock: 08:05, 00:05. */
export const formatTime: (time: string) => string = localForm({ hour: '2-digit', minute: '2-digit', hourCycle: 'h23' })

// The local-time form value of the entry, edit and wake forms: what a `datetime-local` input holds,
// local wall time to the minute, YYYY-MM-DDTHH:mm. It lives here with the display forms because a
// helper shared only by lazily loaded pages would get a bundle file of its own.
const LOCAL_INPUT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/

function pad(value: number, width = 2): string {
  return String(value).padStart(width, '0')
}

/** The local-time form value of a time (an ISO 8601 text, a Date or milliseconds since the epoch). */
export function toLocalInput(time: string | number | Date): string {
  const date = new Date(time)
  return (
    `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}`
  )
}

/**
 * Reads a local-time form value as local wall time and writes the same instant as the server wants
 * it (ISO 8601 UTC with milliseconds). Throws a RangeError for an empty or malformed value.
 */
export function localInputToIso(value: string): string {
  const match = LOCAL_INPUT.exec(value)
  if (match === null) throw new RangeError(`not a local date and time: "${value}"`)
  const [year, month, day, hours, minutes] = match.slice(1).map(Number) as [number, number, number, number, number]
  const date = new Date(0)
  // Set field by field: the Date constructor maps two-digit years onto the 1900s.
  date.setFullYear(year, month - 1, day)
  date.setHours(hours, minutes, 0, 0)
  if (date.getMonth() !== month - 1 || date.getDate() !== day || hours > 23 || minutes > 59) {
    throw new RangeError(`not a local date and time: "${value}"`)
  }
  return date.toISOString()
}
