// The soak run of bench/soak.sh (see there). Drives the program through the
// end-to-end harness; prints figures, asserts nothing about them.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { LONDON, saveSection, settings } from '../tests/e2e/fixtures.mjs';
import { Program, makeHome, processTree, waitUntil } from '../tests/e2e/harness.mjs';

// QUORVEL_SOAK_SCALE (say 0.2) shortens every phase for a quick look.
const SCALE = Number(process.env.QUORVEL_SOAK_SCALE ?? 1);
const scaled = (count) => Math.max(1, Math.round(count * SCALE));
const SHOWINGS = scaled(200);
const TRAY_REBUILDS = scaled(1000);
const LANGUAGE_CHANGES = scaled(50);
const DAY_ROLLOVERS = scaled(30);
const PER_PASS = 4; // reminders falling due in one pass of the scheduler thread
const PASS_MS = 2000;
const SETTLE_MS = 8000;
const IDLE_MS = 70000;
const MINUTE = 60000;
const DAY = 86400000;
const LANGUAGES = ['fr', 'ar', 'de', 'ur', 'en'];

/**
 * The memory of a process tree as if nothing else ran, in kB: every
 * process's anonymous pages, and each file's pages once, as many as the
 * process that touched most of them holds (as bench/startup.sh counts).
 */
function aloneKb(pid) {
  let anonymous = 0;
  const most = new Map();
  for (const process of processTree(pid)) {
    let text;
    try {
      text = readFileSync(`/proc/${process}/smaps`, 'utf8');
    } catch {
      continue;
    }
    const used = new Map();
    let file = '';
    let rss = 0;
    for (const line of text.split('\n')) {
      const mapping = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
      if (mapping) {
        file = mapping[1].trim();
        continue;
      }
      const field = line.match(/^(Rss|Anonymous):\s+(\d+) kB/);
      if (!field) continue;
      if (field[1] === 'Rss') rss = Number(field[2]);
      else {
        anonymous += Number(field[2]);
        if (file !== '') used.set(file, (used.get(file) ?? 0) + rss - Number(field[2]));
      }
    }
    for (const [name, kb] of used) if (kb > (most.get(name) ?? 0)) most.set(name, kb);
  }
  let total = anonymous;
  for (const kb of most.values()) total += kb;
  return total;
}

const mb = (kb) => (kb / 1024).toFixed(1);

/** Each process's own share: its anonymous pages and its PSS, in MB. */
function perProcess(pid) {
  const parts = [];
  for (const process of processTree(pid)) {
    try {
      const name = readFileSync(`/proc/${process}/comm`, 'utf8').trim();
      const rollup = readFileSync(`/proc/${process}/smaps_rollup`, 'utf8');
      const field = (key) => Number(rollup.match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
      parts.push(`${name} anon ${mb(field('Anonymous'))} lazy-free ${mb(field('LazyFree'))} pss ${mb(field('Pss'))}`);
    } catch {
      // ended meanwhile
    }
  }
  return parts.join('; ');
}

/** Prints a phase's figure: the tree as if alone, then each process. */
function report(phase, pid) {
  const kb = aloneKb(pid);
  console.log(`${phase}: ${mb(kb)} MB as if alone`);
  console.log(`  ${perProcess(pid)}`);
  return kb;
}

let saves = 0;
function uuid() {
  saves += 1;
  const hex = Date.now().toString(16).padStart(12, '0');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-7000-8000-${saves.toString(16).padStart(12, '0')}`;
}

const home = makeHome();
const clockFile = join(home.root, 'clock-offset');
writeFileSync(clockFile, '0');
home.env.QUORVEL_TEST_CLOCK_FILE = clockFile;
let offset = 0;

const program = await Program.launch({ home });
try {
  const settingsFor = (locale) => settings({ method: 'muslimWorldLeague', sound: false, locale });
  await program.waitFor('#app');
  await saveSection(program, 'place', LONDON, uuid());
  await saveSection(program, 'settings', settingsFor('en'), uuid());
  await program.execute('location.reload();');
  await program.waitFor('nav .views button');
  const pid = program.pid;
  await sleep(SETTLE_MS);
  const start = report('start', pid);

  // Reminders: windows that opened a minute ago (on the program's clock),
  // each of a date of its own so that each start reminder fires once.
  const base = Date.UTC(2001, 0, 1);
  let shown = 0;
  let published = 0;
  const prayers = ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'];
  while (published < SHOWINGS) {
    const now = Date.now() + offset;
    const windows = [];
    for (let i = 0; i < PER_PASS && published < SHOWINGS; i += 1, published += 1) {
      const date = new Date(base + Math.floor(published / prayers.length) * DAY).toISOString().slice(0, 10);
      windows.push({
        date,
        prayer: prayers[published % prayers.length],
        start: now - MINUTE,
        displayTime: '12:00',
        end: now + 60 * MINUTE,
        marked: false,
      });
    }
    const answer = await program.invoke('set_schedule', { windows, options: { locale: 'en', sound: false } });
    if (!answer.ok) throw new Error(`set_schedule: ${answer.error}`);
    await sleep(PASS_MS + 200);
  }
  await sleep(PASS_MS * 2);
  const database = join(home.dataDir, 'quorvel.db');
  shown = Number(
    execFileSync('sqlite3', [database, "SELECT count(*) FROM fired_reminder WHERE key LIKE '200%:start'"], {
      encoding: 'utf8',
    }).trim(),
  );
  const afterShowings = report(`after ${shown} reminders shown`, pid);

  // In the tray the overlay is hidden nearly always: let the last showing
  // end (12 s), and any still on its way from a late pass, or every change
  // below would redraw a pill on the screen.
  await program.use('overlay');
  const hidden = () => program.execute(`return document.visibilityState === 'hidden';`);
  // Hidden, and still hidden two passes of the scheduler later.
  const settled = async () => (await hidden()) && sleep(PASS_MS * 2).then(hidden);
  await waitUntil(settled, { timeout: 40000, what: 'the last showing to end' });
  await program.use('main');

  // The tray menu is rebuilt with every change of the native language.
  for (let i = 0; i < TRAY_REBUILDS; i += 1) {
    const answer = await program.invoke('configure_native', {
      locale: i % 2 === 0 ? 'fr' : 'en',
    });
    if (!answer.ok) throw new Error(`configure_native: ${answer.error}`);
  }
  report(`after ${TRAY_REBUILDS} tray menus`, pid);

  // The user's language, chosen on the settings screen: the page rebuilds
  // its screens in it, stores it and hands it to the native side.
  // QUORVEL_SOAK_LANGUAGE=reload stores it and starts the page again instead.
  const byReload = process.env.QUORVEL_SOAK_LANGUAGE === 'reload';
  if (!byReload) await program.execute(`document.querySelectorAll('nav .views button')[2].click();`);
  for (let i = 0; i < LANGUAGE_CHANGES; i += 1) {
    const locale = LANGUAGES[i % LANGUAGES.length];
    if (byReload) {
      await saveSection(program, 'settings', settingsFor(locale), uuid());
      await program.execute(`document.documentElement.dataset.leaving = 'yes'; location.reload();`);
      await program.waitFor(`html[lang="${locale}"]:not([data-leaving]) nav .views button`);
      continue;
    }
    const chosen = `[role="listbox"] [role="option"] span[lang="${locale}"]`;
    await program.waitFor(chosen);
    await program.execute(
      `const option = document.querySelector(arguments[0]).closest('[role="option"]');
       const list = option.closest('[role="listbox"]');
       document.querySelector('[aria-controls="' + list.id + '"]').click();
       option.click();`,
      chosen,
    );
    await program.waitFor(`html[lang="${locale}"] nav .views button[aria-current="page"]`);
    // One line per round of the languages: what the screens and each
    // language cost once levels off after the first rounds; a leak goes on.
    if ((i + 1) % LANGUAGES.length === 0) {
      console.log(`  after round ${(i + 1) / LANGUAGES.length} of the languages: ${mb(aloneKb(pid))} MB as if alone`);
    }
  }
  // The last choice is stored before the next phase looks.
  await sleep(PASS_MS);
  report(`after ${LANGUAGE_CHANGES} language changes`, pid);

  // Day rollovers on the test clock: a day on and back, each a new local date.
  for (let i = 0; i < DAY_ROLLOVERS; i += 1) {
    offset = offset === 0 ? DAY : 0;
    writeFileSync(clockFile, String(offset));
    await sleep(PASS_MS + 500);
  }
  offset = 0;
  writeFileSync(clockFile, '0');
  await sleep(SETTLE_MS);
  report(`after ${DAY_ROLLOVERS} day rollovers`, pid);
  // Then idle, as the program mostly is: long enough for the web process's
  // memory-pressure check (every 5 s) to give back what it no longer uses.
  await sleep(IDLE_MS);
  const end = report(`after ${IDLE_MS / 1000} s idle`, pid);
  console.log(`end: ${mb(end)} MB as if alone; growth ${mb(end - start)} MB`);
  console.log(`growth per 100 showings: ${mb(((afterShowings - start) * 100) / Math.max(shown, 1))} MB`);
} finally {
  await program.close();
}
