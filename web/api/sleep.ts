import { apiClient, type ApiResponse } from './client'

// The server keeps every night; these calls are one request each and catch, cache and keep nothing.
// Times are ISO 8601 texts (what toISOString writes when we send them); durations are whole minutes.

/** One mid-night wake, in the order the server lists them. */
export interface WakeEvent {
  id: number | string
  woke_at: string
  /** Shown only when not empty. */
  notes: string | null
}

/** Stage keys of `stage_minutes`, in the order the watch card shows them; a missing key means 0. */
export type SleepStage = 'deep' | 'rem' | 'light' | 'sleeping' | 'awake' | 'out_of_bed' | 'unknown'

/** The server's watch measurement linked to a night. */
export interface DeviceSession {
  device_model: string
  origin_package: string
  source: string
  /** Net sleep. */
  asleep_minutes: number
  /** Time in bed. */
  duration_minutes: number
  start_at: string
  end_at: string
  stage_minutes: Partial<Record<SleepStage, number>>
}

/** One night as GET /sleep (newest first) and GET /sleep/{id} return it. */
export interface SleepRecord {
  id: number
  /** Every night begins with it; it dates the night when `effective_sleep_at` is null. */
  medication_at: string
  sleep_at: string | null
  /** Non-null finishes the night. */
  wake_at: string | null
  notes: string | null
  wake_events: WakeEvent[]
  /** A night with a watch measurement counts as finished even without `wake_at`. */
  device_session: DeviceSession | null
  // Computed by the server alone; never derived, sent or corrected here.
  effective_sleep_at: string | null
  effective_duration_minutes: number | null
  effective_latency_minutes: number | null
  /** "device" when the effective values come from the watch. */
  effective_source: string | null
  sleep_duration_minutes: number | null
}

/**
 * Body of PATCH /sleep/{id}: a key left out keeps its field. A clear is sent in place of its time,
 * never beside it.
 */
export interface SleepPatch {
  medication_at?: string
  sleep_at?: string
  wake_at?: string
  notes?: string | null
  clear_sleep_at?: true
  clear_wake_at?: true
}

/** Body of POST /sleep: {medication_at}, or {medication_at, sleep_at, notes} from the manual form. */
export interface NewSleep {
  medication_at: string
  sleep_at?: string
  notes?: string
}

/** The time that dates a night: when the user fell asleep, or the medication before that is known. */
export function referenceTime(night: SleepRecord): string {
  return night.effective_sleep_at ?? night.medication_at
}

function recordPath(id: number): string {
  return `/sleep/${id}`
}

/** GET /sleep: `data` is every night, newest first. */
export function listSleep(): Promise<ApiResponse<SleepRecord[]>> {
  return apiClient.get<SleepRecord[]>('/sleep')
}

/** GET /sleep/{id}. */
export function getSleep(id: number): Promise<ApiResponse<SleepRecord>> {
  return apiClient.get<SleepRecord>(recordPath(id))
}

/** POST /sleep with the given fields as the body; the answer is not read. */
export function createSleep(fields: NewSleep): Promise<ApiResponse<unknown>> {
  return apiClient.post('/sleep', fields)
}

/** Starts a night: POST /sleep with the current time as `medication_at`. */
export function takeMedication(): Promise<ApiResponse<unknown>> {
  return createSleep({ medication_at: new Date().toISOString() })
}

/** PATCH /sleep/{id}/sleep without a body: the server stamps the time. */
export function markAsleep(id: number): Promise<ApiResponse<unknown>> {
  return apiClient.patch(`${recordPath(id)}/sleep`)
}

/** PATCH /sleep/{id}/wake without a body: the server stamps the time. */
export function markAwake(id: number): Promise<ApiResponse<unknown>> {
  return apiClient.patch(`${recordPath(id)}/wake`)
}

/** POST /sleep/{id}/wakes; without a note the body holds `woke_at` alone, an empty note is sent. */
export function addWake(id: number, wokeAt: string, notes?: string): Promise<ApiResponse<unknown>> {
  const body: { woke_at: string; notes?: string } = { woke_at: wokeAt }
  if (notes !== undefined) body.notes = notes
  return apiClient.post(`${recordPath(id)}/wakes`, body)
}

/** PATCH /sleep/{id} with the patch as given (nulls written, absent keys left out). */
export function updateSleep(id: number, patch: SleepPatch): Promise<ApiResponse<unknown>> {
  return apiClient.patch(recordPath(id), patch)
}

/** PATCH /sleep/{id} with {notes} alone. */
export function updateNotes(id: number, notes: string): Promise<ApiResponse<unknown>> {
  return updateSleep(id, { notes })
}

/** DELETE /sleep/{id}. */
export function deleteSleep(id: number): Promise<ApiResponse<unknown>> {
  return apiClient.delete(recordPath(id))
}
