// The JSON form of one stored night, with the figures the server works out:
// from the watch measurement when the night has one, else from the user's
// own times. Minute counts are whole minutes and null when they cannot be
// known or would be negative.

function minutesBetween(from, to) {
  if (from === null || to === null) return null;
  const minutes = Math.floor((Date.parse(to) - Date.parse(from)) / 60000);
  return minutes >= 0 ? minutes : null;
}

function clone(value) {
  return value === null ? null : structuredClone(value);
}

export function recordView(record) {
  const session = record.device_session;
  const sleepDuration = minutesBetween(record.sleep_at, record.wake_at);
  const effective = session
    ? {
      effective_sleep_at: session.start_at,
      effective_duration_minutes: session.asleep_minutes,
      effective_latency_minutes: minutesBetween(record.medication_at, session.start_at),
      effective_source: 'device',
    }
    : {
      effective_sleep_at: record.sleep_at,
      effective_duration_minutes: sleepDuration,
      effective_latency_minutes: minutesBetween(record.medication_at, record.sleep_at),
      effective_source: 'manual',
    };
  return {
    id: record.id,
    medication_at: record.medication_at,
    sleep_at: record.sleep_at,
    wake_at: record.wake_at,
    notes: record.notes,
    wake_events: record.wake_events.map((wake) => ({ ...wake })),
    device_session: clone(session),
    ...effective,
    sleep_duration_minutes: sleepDuration,
  };
}
