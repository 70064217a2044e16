import { onMounted, onUnmounted, ref, type Ref } from 'vue'

/**
 * Whether the media query matches. False until the calling component has mounted, then it follows
 * the query until the component unmounts; each call holds its own query.
 */
export function useMediaQuery(query: string): Ref<boolean> {
  const matches = ref(false)
  let list: MediaQueryList | undefined
  const follow = (event: MediaQueryListEvent) => {
    matches.value = event.matches
  }
  onMounted(() => {
    list = window.matchMedia(query)
    matches.value = list.matches
    list.addEventListener('change', follow)
  })
  onUnmounted(() => list?.removeEventListener('change', follow))
  return matches
}
