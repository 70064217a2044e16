import { API_BASE } from '../api/client'
import { inHost, invoke } from '../api/bridge'
import { syncAuthConfig } from '../api/identity'
import { getRefreshToken, getToken, onTokensChange } from '../api/tokens'

/** Days of watch data a synchronisation reads. */
export const SYNC_DAYS = 7

export type AvailabilityStatus = 'available' | 'update_required' | 'unsupported' | 'not_android'

export interface Availability {
  status: AvailabilityStatus
}

export interface SyncConfig {
  apiBase: string
  idToken: string
  refreshToken: string
  tokenEndpoint: string
  clientId: string
  days: number
}

/**
 * Hands the plugin the current settings for background synchronisation. Callers start it without
 * waiting; every failure ends it silently, and a failed discovery sends nothing.
 */
export async function pushSyncConfig(): Promise<void> {
  if (!inHost) return
  try {
    const idToken = getToken()
    const auth = idToken === '' ? { tokenEndpoint: '', clientId: '' } : await syncAuthConfig()
    const config: SyncConfig = {
      apiBase: API_BASE,
      idToken,
      refreshToken: getRefreshToken(),
      tokenEndpoint: auth.tokenEndpoint,
      clientId: auth.clientId,
      days: SYNC_DAYS,
    }
    await invoke('plugin:health-connect|set_sync_config', { config })
  } catch {
    // background hand-off: nothing to show or retry
  }
}

// New tokens (a sign-in, a refresh) are handed over once, after the caller has stored both.
// Removals are not followed: a sign-out hands over the empty settings itself, and a refresh that
// fails and clears the store hands over nothing.
let handOffQueued = false
onTokensChange((change) => {
  if (change !== 'stored' || handOffQueued) return
  handOffQueued = true
  queueMicrotask(() => {
    handOffQueued = false
    void pushSyncConfig()
  })
})

export async function healthAvailability(): Promise<AvailabilityStatus> {
  const answer = await invoke<Availability>('plugin:health-connect|availability')
  return answer.status
}

const UNSUPPORTED_MESSAGE = '本机没有 Health Connect（需 Android 9 及以上并安装该应用）'

/** The panel's text for a status other than "available"; only "unsupported" reaches it here. */
export function availabilityMessage(_status: string): string {
  return UNSUPPORTED_MESSAGE
}
