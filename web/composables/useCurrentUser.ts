import { computed, ref } from 'vue'
import { fetchMe, type CurrentUser } from '../api/me'

// Shared by the whole run: GET /me is sent at most once, and a failed attempt is not repeated,
// not even after a sign-out and a new sign-in.
const me = ref<CurrentUser | null>(null)
let ended = false
let pending: Promise<void> | null = null

const displayName = computed(() => me.value?.display_name || me.value?.username || '')

/** Loads the current user once per run; concurrent callers share the pending load. Never fails. */
function load(): Promise<void> {
  if (ended) return Promise.resolve()
  pending ??= fetchMe()
    .then(
      (user) => {
        me.value = user
      },
      () => undefined,
    )
    .finally(() => {
      ended = true
      pending = null
    })
  return pending
}

export function useCurrentUser() {
  return { me, displayName, load }
}
