// The in-memory log of nights. Answers are always fresh JSON views, so a
// caller can never change a stored night by editing what it was given.
import { recordView } from './sleep-record.mjs';

// Newest night first: by medication time, the later-made night first on a tie.
function newestFirst(a, b) {
  return Date.parse(b.medication_at) - Date.parse(a.medication_at) || b.id - a.id;
}

export class SleepStore {
  #nights = new Map();
  #nextId = 1;
  #nextWakeId = 1;

  list() {
    return [...this.#nights.values()].sort(newestFirst).map(recordView);
  }

  // The view of one night, or null when there is none with that id.
  get(id) {
    const night = this.#nights.get(id);
    return night ? recordView(night) : null;
  }

  create({ medication_at, sleep_at, notes }) {
    const night = {
      id: this.#nextId++,
      medication_at,
      sleep_at,
      wake_at: null,
      notes,
      wake_events: [],
      device_session: null,
    };
    this.#nights.set(night.id, night);
    return recordView(night);
  }

  update(id, change) {
    const night = this.#nights.get(id);
    if (!night) return null;
    Object.assign(night, change);
    return recordView(night);
  }

  addWake(id, { woke_at, notes }) {
    const night = this.#nights.get(id);
    if (!night) return null;
    night.wake_events.push({ id: this.#nextWakeId++, woke_at, notes });
    night.wake_events.sort((a, b) => Date.parse(a.woke_at) - Date.parse(b.woke_at) || a.id - b.id);
    return recordView(night);
  }

  delete(id) {
    return this.#nights.delete(id);
  }

  // Seeded nights keep a given id (replacing a night of that id) or take the next one.
  seed(nights) {
    return nights.map((seeded) => {
      const id = seeded.id ?? this.#nextId;
      this.#nextId = Math.max(this.#nextId, id + 1);
      const night = {
        ...seeded,
        id,
        wake_events: seeded.wake_events.map((wake) => ({ id: this.#nextWakeId++, ...wake })),
      };
      this.#nights.set(id, night);
      return recordView(night);
    });
  }

  clear() {
    this.#nights.clear();
    this.#nextId = 1;
    this.#nextWakeId = 1;
  }
}
