import type { DeviceSession, SleepRecord } from '@/api/sleep'

// Night records as the server sends them, finished by default; tests override what matters.

export function night(id: number, fields: Partial<SleepRecord> = {}): SleepRecord {
  return {
    id,
    medication_at: '2024-03-14T14:00:00.000Z',
    sleep_at: '2024-03-14T14:40:00.000Z',
    wake_at: '2024-03-14T22:40:00.000Z',
    notes: null,
    wake_events: [],
    device_session: null,
    effective_sleep_at: '2024-03-14T14:40:00.000Z',
    effective_duration_minutes: 480,
    effective_latency_minutes: 40,
    effective_source: 'manual',
    sleep_duration_minutes: 480,
    ...fields,
  }
}

/** A night still open: medication taken, nothing after it yet. */
export function openNight(id: number, fields: Partial<SleepRecord> = {}): SleepRecord {
  return night(id, {
    sleep_at: null,
    wake_at: null,
    effective_sleep_at: null,
    effective_duration_minutes: null,
    effective_latency_minutes: null,
    sleep_duration_minutes: null,
    ...fields,
  })
}

export const watchSession: DeviceSession = {
  device_model: 'Band 8',
  origin_package: 'com.example.band',
  source: 'health_connect',
  asleep_minutes: 430,
  duration_minutes: 470,
  start_at: '2024-03-14T14:35:00.000Z',
  end_at: '2024-03-14T22:25:00.000Z',
  stage_minutes: { deep: 90, rem: 80, light: 260 },
}
