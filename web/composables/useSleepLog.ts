import { computed, onMounted, onUnmounted, ref, type ComputedRef, type Ref } from 'vue'
import { ApiError } from '../api/client'
import { addWake, listSleep, markAsleep, markAwake, takeMedication, type SleepRecord } from '../api/sleep'
import { elapsed, formatDate, formatMinutes, formatTime } from './format'
import { forceSignOut } from './useSignIn'

/** How far the open night has come; `done` is the detail page's own for a finished night. */
export type NightPhase = 'idle' | 'medicated' | 'sleeping' | 'done'
/** The phases a list of nights can be in. */
export type OpenNightPhase = Exclude<NightPhase, 'done'>

export const LOAD_FAILED = '加载失败'
export const ACTION_FAILED = '操作失败，请重试'

export interface SleepLog {
  /** As the last successful load returned them, newest first. */
  records: Ref<SleepRecord[]>
  /** True until the first load has ended; never true again. */
  loading: Ref<boolean>
  /** The last failure's message; never cleared while the page stays. */
  error: Ref<string>
  busy: Ref<boolean>
  /** Now, in milliseconds since the epoch, renewed every second while mounted. */
  tick: Ref<number>
  /** The open night: only the first record can be one. */
  active: ComputedRef<SleepRecord | null>
  /** Every record but the open night, in the list's order. */
  history: ComputedRef<SleepRecord[]>
  phase: ComputedRef<OpenNightPhase>
  load: () => Promise<void>
  onTakeMedication: () => Promise<void>
  onStartSleep: () => Promise<void>
  onMidWake: () => Promise<void>
  /** Resolves with the finished night's id (busy stays set, no reload) or null. */
  onFinishSleep: () => Promise<number | null>
  /** `elapsed` against `tick`, so a display that uses it follows the clock. */
  elapsed: (time: string) => string
  formatMinutes: typeof formatMinutes
  formatDate: typeof formatDate
  formatTime: typeof formatTime
}

const TICK_MS = 1000

/** A night that has neither a wake time nor a watch measurement is still open. */
function isOpen(record: SleepRecord): boolean {
  return record.wake_at === null && record.device_session === null
}

function isUnauthorized(failure: unknown): boolean {
  return failure instanceof ApiError && failure.response.status === 401
}

/**
 * The night state of one page. Call it while the page is being set up: the first load and the
 * one-second clock start when the page mounts, and the clock stops when it unmounts.
 */
export function useSleepLog(): SleepLog {
  const records = ref<SleepRecord[]>([])
  const loading = ref(true)
  const error = ref('')
  const busy = ref(false)
  const tick = ref(Date.now())

  const active = computed<SleepRecord | null>(() => {
    const first = records.value[0]
    return first !== undefined && isOpen(first) ? first : null
  })
  const history = computed(() => records.value.filter((record) => record.id !== active.value?.id))
  const phase = computed<OpenNightPhase>(() => {
    if (active.value === null) return 'idle'
    return active.value.sleep_at === null ? 'medicated' : 'sleeping'
  })

  async function load(): Promise<void> {
    try {
      records.value = (await listSleep()).data
    } catch (failure) {
      // By now the REST client's refresh-and-retry has not helped.
      if (isUnauthorized(failure)) forceSignOut()
      else error.value = LOAD_FAILED
    } finally {
      loading.value = false
    }
  }

  /** The open night's id at the moment of sending; without one the action fails unsent. */
  function openNightId(): number {
    if (active.value === null) throw new Error('no open night')
    return active.value.id
  }

  async function runAction(send: () => Promise<unknown>): Promise<void> {
    if (busy.value) return
    busy.value = true
    try {
      await send()
    } catch {
      // No reload after a failure.
      error.value = ACTION_FAILED
      busy.value = false
      return
    }
    await load()
    busy.value = false
  }

  const onTakeMedication = () => runAction(() => takeMedication())
  const onStartSleep = () => runAction(async () => markAsleep(openNightId()))
  const onMidWake = () => runAction(async () => addWake(openNightId(), new Date().toISOString()))

  async function onFinishSleep(): Promise<number | null> {
    const night = active.value
    if (busy.value || night === null) return null
    busy.value = true
    try {
      await markAwake(night.id)
      // The caller moves on to the night's page, which loads it; the buttons stay disabled till then.
      return night.id
    } catch {
      error.value = ACTION_FAILED
      busy.value = false
      return null
    }
  }

  let timer: ReturnType<typeof setInterval> | undefined
  onMounted(() => {
    void load()
    timer = setInterval(() => {
      tick.value = Date.now()
    }, TICK_MS)
  })
  onUnmounted(() => clearInterval(timer))

  return {
    records,
    loading,
    error,
    busy,
    tick,
    active,
    history,
    phase,
    load,
    onTakeMedication,
    onStartSleep,
    onMidWake,
    onFinishSleep,
    elapsed: (time) => elapsed(time, tick.value),
    formatMinutes,
    formatDate,
    formatTime,
  }
}
