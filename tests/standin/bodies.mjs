// Checks of what clients send for nights, wakes and seeded records. Every
// fault is a 400 naming the key, so a test that sends a wrong body sees why.
import { HttpError } from './http-util.mjs';

const ISO_DATE_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?(Z|[+-]\d{2}:\d{2})?$/;
const STAGE_KEYS = ['deep', 'rem', 'light', 'sleeping', 'awake', 'out_of_bed', 'unknown'];
const COMPUTED_KEYS = [
  'effective_sleep_at', 'effective_duration_minutes', 'effective_latency_minutes',
  'effective_source', 'sleep_duration_minutes',
];

function bad(message) {
  return new HttpError(400, { error: message });
}

function requireObject(body, what) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    throw bad(`${what} must be a JSON object`);
  }
  return body;
}

function onlyKeys(body, allowed, what) {
  const unknown = Object.keys(body).filter((key) => !allowed.includes(key));
  if (unknown.length > 0) throw bad(`${what} has unknown keys: ${unknown.join(', ')}`);
}

// Times are kept in the one form that toISOString writes.
export function isoTime(value, key) {
  if (typeof value !== 'string' || !ISO_DATE_TIME.test(value) || Number.isNaN(Date.parse(value))) {
    throw bad(`${key} must be an ISO 8601 date-time`);
  }
  return new Date(value).toISOString();
}

function optionalTime(body, key) {
  if (!(key in body) || body[key] === null) return null;
  return isoTime(body[key], key);
}

function noteText(value, key) {
  if (value !== null && typeof value !== 'string') throw bad(`${key} must be text or null`);
  return value;
}

function wholeMinutes(value, key) {
  if (!Number.isInteger(value) || value < 0) throw bad(`${key} must be a whole number of minutes`);
  return value;
}

function optionalText(body, key) {
  if (!(key in body) || body[key] === null) return null;
  if (typeof body[key] !== 'string') throw bad(`${key} must be text or null`);
  return body[key];
}

export function parseCreate(body, now) {
  requireObject(body, 'the night');
  onlyKeys(body, ['medication_at', 'sleep_at', 'notes'], 'the night');
  return {
    medication_at: 'medication_at' in body ? isoTime(body.medication_at, 'medication_at') : now.toISOString(),
    sleep_at: optionalTime(body, 'sleep_at'),
    notes: 'notes' in body ? noteText(body.notes, 'notes') : null,
  };
}

// The change to apply: only the keys that were sent, with the clears turned
// into nulls.
export function parsePatch(body) {
  requireObject(body, 'the change');
  onlyKeys(body, ['medication_at', 'sleep_at', 'wake_at', 'notes', 'clear_sleep_at', 'clear_wake_at'], 'the change');
  const change = {};
  if ('medication_at' in body) change.medication_at = isoTime(body.medication_at, 'medication_at');
  for (const field of ['sleep_at', 'wake_at']) {
    const clearKey = `clear_${field}`;
    if (clearKey in body) {
      if (body[clearKey] !== true) throw bad(`${clearKey} must be true when given`);
      if (field in body) throw bad(`${clearKey} cannot be sent beside ${field}`);
      change[field] = null;
    } else if (field in body) {
      change[field] = isoTime(body[field], field);
    }
  }
  if ('notes' in body) change.notes = noteText(body.notes, 'notes');
  return change;
}

export function parseWake(body) {
  requireObject(body, 'the wake');
  onlyKeys(body, ['woke_at', 'notes'], 'the wake');
  if (!('woke_at' in body)) throw bad('woke_at is required');
  return {
    woke_at: isoTime(body.woke_at, 'woke_at'),
    notes: 'notes' in body ? noteText(body.notes, 'notes') : null,
  };
}

function parseStageMinutes(value) {
  if (value === undefined) return {};
  requireObject(value, 'stage_minutes');
  onlyKeys(value, STAGE_KEYS, 'stage_minutes');
  const stages = {};
  for (const key of STAGE_KEYS) {
    if (key in value) stages[key] = wholeMinutes(value[key], `stage_minutes.${key}`);
  }
  return stages;
}

// A watch measurement needs its two ends; the minute figures default to what
// the ends and the stages say.
function parseDeviceSession(value) {
  if (value === undefined || value === null) return null;
  requireObject(value, 'device_session');
  onlyKeys(value, ['device_model', 'origin_package', 'source', 'asleep_minutes', 'duration_minutes',
    'start_at', 'end_at', 'stage_minutes'], 'device_session');
  if (!('start_at' in value) || !('end_at' in value)) throw bad('device_session needs start_at and end_at');
  const startAt = isoTime(value.start_at, 'device_session.start_at');
  const endAt = isoTime(value.end_at, 'device_session.end_at');
  const stages = parseStageMinutes(value.stage_minutes);
  const inBed = Math.max(0, Math.floor((Date.parse(endAt) - Date.parse(startAt)) / 60000));
  const asleepStages = ['deep', 'rem', 'light', 'sleeping'].filter((key) => key in stages);
  return {
    device_model: optionalText(value, 'device_model'),
    origin_package: optionalText(value, 'origin_package'),
    source: optionalText(value, 'source'),
    asleep_minutes: 'asleep_minutes' in value
      ? wholeMinutes(value.asleep_minutes, 'device_session.asleep_minutes')
      : (asleepStages.length > 0 ? asleepStages.reduce((sum, key) => sum + stages[key], 0) : inBed),
    duration_minutes: 'duration_minutes' in value
      ? wholeMinutes(value.duration_minutes, 'device_session.duration_minutes')
      : inBed,
    start_at: startAt,
    end_at: endAt,
    stage_minutes: stages,
  };
}

// A seeded night: any stored field may be given; the server's own figures
// are always computed and cannot be seeded.
export function parseSeedRecord(value, now) {
  requireObject(value, 'a seeded night');
  const computed = COMPUTED_KEYS.filter((key) => key in value);
  if (computed.length > 0) throw bad(`computed fields cannot be seeded: ${computed.join(', ')}`);
  onlyKeys(value, ['id', 'medication_at', 'sleep_at', 'wake_at', 'notes', 'wake_events', 'device_session'],
    'a seeded night');
  if ('id' in value && (!Number.isInteger(value.id) || value.id < 1)) throw bad('id must be a positive integer');
  if ('wake_events' in value && !Array.isArray(value.wake_events)) throw bad('wake_events must be an array');
  return {
    id: value.id ?? null,
    medication_at: 'medication_at' in value ? isoTime(value.medication_at, 'medication_at') : now.toISOString(),
    sleep_at: optionalTime(value, 'sleep_at'),
    wake_at: optionalTime(value, 'wake_at'),
    notes: 'notes' in value ? noteText(value.notes, 'notes') : null,
    wake_events: (value.wake_events ?? []).map((wake) => parseWake(wake)),
    device_session: parseDeviceSession(value.device_session),
  };
}
