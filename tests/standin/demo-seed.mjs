// A week of finished nights for trying the app by hand ("--seed demo"),
// laid out before the moment the stand-in starts. One night carries a watch
// measurement with its stages, some carry wakes and notes.
const MINUTE = 60000;

function at(base, minutes) {
  return new Date(base + minutes * MINUTE).toISOString();
}

const NIGHTS = [
  // medication offset from the night's 22:00, minutes to fall asleep, minutes asleep, wakes, note
  { med: 20, latency: 35, asleep: 440, wakes: [180], notes: '睡前看了会儿书' },
  { med: 45, latency: 50, asleep: 395, wakes: [], notes: null },
  { med: 5, latency: 25, asleep: 470, wakes: [120, 300], notes: '半夜口渴' },
  { med: 30, latency: 40, asleep: 420, wakes: [], notes: null },
  { med: 60, latency: 70, asleep: 360, wakes: [210], notes: '喝了咖啡，入睡较慢' },
  { med: 15, latency: 30, asleep: 455, wakes: [], notes: null },
];

export function demoNights(now = Date.now()) {
  const today = new Date(now);
  today.setHours(22, 0, 0, 0);
  return NIGHTS.map((night, index) => {
    const evening = today.getTime() - (index + 1) * 24 * 60 * MINUTE;
    const medication = evening + night.med * MINUTE;
    const sleep = night.latency;
    const wake = sleep + night.asleep;
    const record = {
      medication_at: at(medication, 0),
      sleep_at: at(medication, sleep),
      wake_at: at(medication, wake),
      notes: night.notes,
      wake_events: night.wakes.map((offset) => ({ woke_at: at(medication, sleep + offset), notes: null })),
    };
    if (index === 0) {
      record.device_session = {
        device_model: 'Demo Watch 2',
        origin_package: 'com.example.sleeptracker',
        source: 'health_connect',
        start_at: at(medication, sleep - 5),
        end_at: at(medication, wake + 10),
        stage_minutes: { deep: 82, rem: 96, light: 238, awake: 24, out_of_bed: 3 },
      };
    }
    return record;
  });
}
