// The home pages' header lines, worked out once when a page first renders.
import { localForm } from './format'

/** The greeting for the local hour of `now`. */
export function greetingFor(now: Date): string {
  const hour = now.getHours()
  if (hour < 5) return '夜深了'
  if (hour < 11) return '早上好'
  if (hour < 14) return '中午好'
  if (hour < 18) return '下午好'
  return '晚上好'
}

/** The greeting, with "，" and the name when one is known. */
export function greetingLine(greeting: string, name: string): string {
  return name === '' ? greeting : `${greeting}，${name}`
}

/** The long local date: 2024年3月15日星期五. */
export const longDate: (now: Date) => string = localForm({ year: 'numeric', month: 'long', day: 'numeric', weekday: 'long' })
