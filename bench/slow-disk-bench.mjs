// The program on a slow disk: every sync of a file in its data folder waits
// (bench/slow_fsync.c, loaded with LD_PRELOAD). Prints the longest time the
// main loop left a window manager's ping unanswered while the scheduler
// thread stored the keys of reminders and while the main page called
// set_schedule, as it does on every change, and around a Ctrl+Alt+P mark,
// which writes its record on the main thread itself.
// Run through bench/slow-disk.sh, which gives it a display, a session bus
// and a window manager.

import { execFileSync } from 'node:child_process';
import { Program, makeHome, sql, startPing, visibleWindows, waitUntil } from '../tests/e2e/harness.mjs';

const DELAYS = (process.env.QUORVEL_BENCH_SYNC_MS ?? '0,300,1000').split(',').map(Number);
const ROUNDS = Number(process.env.QUORVEL_BENCH_ROUNDS ?? 5);
const slowDisk = process.env.QUORVEL_SLOW_DISK_LIBRARY;
const MINUTE = 60000;
const PRAYERS = ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

/** A prayer window open now whose reminder no earlier round fired. */
function freshWindow(round) {
  const now = Date.now();
  const date = new Date(now - (round + 1) * 86400000).toISOString().slice(0, 10);
  const prayer = PRAYERS[round % PRAYERS.length];
  return { date, prayer, start: now - MINUTE, displayTime: '12:00', end: now + 60 * MINUTE, marked: false };
}

function firedKeys(home) {
  return Number(sql(`${home.dataDir}/quorvel.db`, 'SELECT count(*) FROM fired_reminder'));
}

/**
 * Publishes the round's window again and again, as the page publishes on
 * every change, until the scheduler thread has stored its key and a little
 * after; the calls meet the thread's hold of the scheduler.
 */
async function publishUntilStored(program, home, window) {
  const before = firedKeys(home);
  let storedAt = null;
  const options = { locale: 'en', sound: false };
  while (storedAt === null || Date.now() - storedAt < 500) {
    const published = await program.invoke('set_schedule', { windows: [window], options });
    if (!published.ok) throw new Error(`set_schedule: ${published.error}`);
    if (storedAt === null && firedKeys(home) > before) storedAt = Date.now();
  }
}

async function measure(delay) {
  const home = makeHome();
  if (delay > 0) {
    home.env.LD_PRELOAD = slowDisk;
    home.env.QUORVEL_SLOW_DISK_UNDER = home.dataDir;
    home.env.QUORVEL_SLOW_DISK_MS = String(delay);
  }
  const program = await Program.launch({ home });
  const lines = [];
  try {
    await program.waitFor('#app');
    const ping = await startPing();
    // The first showing loads the overlay's page: not measured.
    await publishUntilStored(program, home, freshWindow(ROUNDS));
    await waitUntil(() => visibleWindows('Quorvel').length > 1, { what: 'the overlay' });
    await ping.read();

    const stores = [];
    for (let round = 0; round < ROUNDS; round++) {
      await publishUntilStored(program, home, freshWindow(round));
      stores.push(await ping.read());
    }
    lines.push(`  reminder keys stored while the page publishes: median ${ms(median(stores))}, at most ${ms(Math.max(...stores))} over ${ROUNDS} rounds`);

    // The latest reminder's window is open and unmarked: Ctrl+Alt+P marks it.
    const marks = [];
    for (let round = 0; round < ROUNDS; round++) {
      await publishUntilStored(program, home, freshWindow(ROUNDS + 1 + round));
      await ping.read();
      const before = Number(sql(`${home.dataDir}/quorvel.db`, 'SELECT count(*) FROM prayer_log'));
      execFileSync('xdotool', ['key', 'ctrl+alt+p']);
      await waitUntil(() => Number(sql(`${home.dataDir}/quorvel.db`, 'SELECT count(*) FROM prayer_log')) > before, {
        what: 'the mark',
        interval: 20,
      });
      await new Promise((done) => setTimeout(done, 300));
      marks.push(await ping.read());
    }
    lines.push(`  Ctrl+Alt+P over a reminder: median ${ms(median(marks))}, at most ${ms(Math.max(...marks))} over ${ROUNDS} rounds`);
    await ping.stop();
  } finally {
    await program.close();
  }
  return lines;
}

if (!slowDisk) throw new Error('QUORVEL_SLOW_DISK_LIBRARY names no library');
for (const delay of DELAYS) {
  console.log(`every sync in the data folder ${delay} ms slower; main loop unanswered:`);
  for (const line of await measure(delay)) console.log(line);
}
