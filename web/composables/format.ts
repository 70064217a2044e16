// The shared display forms of times and durations. Times are ISO 8601 texts: with Z or an offset
// they name that instant, without a zone they are local time. Everything shows in the web view's
// local time zone, read at each call.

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

/** Short date with weekday: 3月15日周五. */
export function formatDate(time: string): string {
  return new Date(time).toLocaleDateString('zh-CN', { month: 'short', day: 'numeric', weekday: 'short' })
}

/** Time of day on the 24-hour clock: 08:05, 00:05. */
export function formatTime(time: string): string {
  return new Date(time).toLocaleTimeString('zh-CN', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' })
}
