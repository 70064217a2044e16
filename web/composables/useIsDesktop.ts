import type { Ref } from 'vue'
import { useMediaQuery } from './useMediaQuery'

/** The wide layout's breakpoint: true from 900 CSS pixels of viewport width up. */
export const DESKTOP_QUERY = '(min-width: 900px)'

export function useIsDesktop(): Ref<boolean> {
  return useMediaQuery(DESKTOP_QUERY)
}
