// Seed data and set-up steps the end-to-end tests share. The places are the
// ones the front end's own tests use.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { START_TIMEOUT, makeHome, spawnProgram, sql, waitUntil } from './harness.mjs';

const places = JSON.parse(readFileSync(new URL('../../web/tests/places.json', import.meta.url), 'utf8'));

export const MAKKAH = places.makkah;
export const LONDON = places.london;
export const KUALA_LUMPUR = places.kualaLumpur;

/**
 * A place on the equator where it is half past one in the afternoon by the
 * sun right now: its dhuhr window opened about an hour and a half ago, so
 * its start reminder is due as soon as the program starts.
 */
export function placeInTheAfternoon() {
  const now = new Date();
  const utcHours = now.getUTCHours() + now.getUTCMinutes() / 60;
  let longitude = 15 * (13.5 - utcHours);
  while (longitude >= 180) longitude -= 360;
  while (longitude < -180) longitude += 360;
  const offset = Math.round(longitude / 15);
  const timezone = offset === 0 ? 'UTC' : offset > 0 ? `Etc/GMT-${offset}` : `Etc/GMT+${-offset}`;
  return {
    countryCode: 'KE',
    detail: 'Test Region, Kenya',
    id: 1,
    latitude: 0,
    longitude: Math.round(longitude * 1e5) / 1e5,
    method: 'muslimWorldLeague',
    name: 'Equator',
    timezone,
  };
}

/** Complete settings with no adjustments, changed by `changes`. */
export function settings(changes = {}) {
  return {
    calculation: {
      madhab: 'shafi',
      highLatitudeRule: 'twilightAngle',
      polarCircleResolution: 'aqrabBalad',
      adjustments: { fajr: 0, sunrise: 0, dhuhr: 0, asr: 0, maghrib: 0, isha: 0 },
      hijriDayOffset: 0,
    },
    method: null,
    preReminder: 0,
    sound: true,
    closingWarning: true,
    autostart: false,
    locale: 'en',
    theme: 'light',
    ...changes,
  };
}

/** Stores one section of the state through the bridge and expects it accepted. */
export async function saveSection(program, key, value, id) {
  assert.deepEqual(await program.invoke('save_state', { key, value, id }), { ok: true, value: null });
}

/**
 * A save of sections in one program, each under a fresh identifier (UUID
 * version 7 of now), as the pages make them.
 */
export function sectionSaver() {
  let saves = 0;
  return (program, key, value) => {
    saves += 1;
    const hex = Date.now().toString(16).padStart(12, '0');
    const tail = saves.toString(16).padStart(12, '0');
    return saveSection(program, key, value, `${hex.slice(0, 8)}-${hex.slice(8, 12)}-7000-8000-${tail}`);
  };
}

/** The main page after a reload in `settings.locale`, on the view `index` of the navigation bar (0 Today). */
export async function showMainIn(program, save, chosen, index) {
  const code = chosen.locale;
  await program.use('main');
  await save('settings', chosen);
  // The old document is marked, so that only the reloaded one answers.
  await program.execute(`document.documentElement.dataset.leaving = 'yes'; location.reload();`);
  await program.waitFor(`html[lang="${code}"]:not([data-leaving]) nav.bar .view:nth-child(3)`);
  await program.execute(`document.querySelectorAll('nav.bar .view')[${index}].click();`);
  await program.execute('return document.fonts.ready.then(() => true);');
}

/**
 * Fresh folders whose database, made by a first start of the program, holds
 * what the SQL `statements` put in: for stored data too large to save
 * through the page in good time.
 */
export async function seededHome(statements) {
  const home = makeHome();
  const first = spawnProgram({ home });
  const database = join(home.dataDir, 'quorvel.db');
  try {
    await waitUntil(() => existsSync(database) && sql(database, "SELECT value FROM meta WHERE key='schema_version'") === '3', {
      what: 'the database',
      timeout: START_TIMEOUT,
    });
  } finally {
    first.child.kill();
    await first.exited;
  }
  sql(database, `${statements} PRAGMA wal_checkpoint(TRUNCATE);`);
  return home;
}

/** SQL that stores `place` as the chosen city and `chosen` as the settings. */
export function placeAndSettingsSql(place, chosen = settings()) {
  const text = (value) => `'${JSON.stringify(value).replaceAll("'", "''")}'`;
  return `INSERT INTO settings VALUES('desktop',${text(chosen)},'01890a5d-ac96-774b-bcce-b302099a8058',1,NULL);
    INSERT INTO location VALUES(${text(place.name)},'${place.countryCode}',${place.latitude},${place.longitude},
      '${place.timezone}','manual',${text(place)},'01890a5d-ac96-774b-bcce-b302099a8057',1,NULL);`;
}

const numbers = (count) => `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<${count - 1})`;
const idOf = (base) => `printf('0190a0b0-c0d0-7e0f-8a0b-%012x',${base}+i)`;
const dayAfter1990 = (days) => `date('1990-01-01','+'||(${days})||' days')`;

/**
 * SQL that stores `count` prayer records, five a day from 1 January 1990,
 * as "late", one in forty deleted.
 */
export function recordsSql(count) {
  if (count === 0) return '';
  return `${numbers(count)} INSERT INTO prayer_log SELECT ${dayAfter1990('i/5')},
    CASE i%5 WHEN 0 THEN 'fajr' WHEN 1 THEN 'dhuhr' WHEN 2 THEN 'asr' WHEN 3 THEN 'maghrib' ELSE 'isha' END,
    'late',1700000000000+i,1700000000000+i,${idOf(1)},1700000000000+i,
    CASE WHEN i%40=0 THEN 1700000000000+i END FROM n;`;
}

/** SQL that stores `days` day states, one a day from 1 January 1990, and `qada` make-up entries. */
export function trackingSql(days, qada) {
  let statements = '';
  if (days > 0) {
    statements += `${numbers(days)} INSERT INTO tracking_day SELECT ${idOf(100000)},${dayAfter1990('i')},
      json_object('id',${idOf(100000)},'date',${dayAfter1990('i')},'break',json('false'),'travel',json('true'),
        'illness',json('false'),'fast','fasted','taraweeh',json('false'),'updatedAt',1700000000000+i,'deletedAt',NULL),
      1700000000000+i,NULL FROM n;`;
  }
  if (qada > 0) {
    statements += `${numbers(qada)} INSERT INTO tracking_qada SELECT ${idOf(200000)},
      json_object('id',${idOf(200000)},'prayer','asr','amount',1+i%3,'updatedAt',1700000000000+i,'deletedAt',NULL),
      1700000000000+i,NULL FROM n;`;
  }
  return statements;
}

/** Clicks the button whose text is exactly `text`, as the user would. */
export async function clickButton(program, text) {
  const found = await program.session.command('POST', '/element', {
    using: 'xpath',
    value: `//button[normalize-space()='${text}']`,
  });
  const element = Object.values(found)[0];
  // The settings screen scrolls inside the page; bring the button into view first.
  await program.execute('arguments[0].scrollIntoView({ block: "center" });', found);
  await program.session.command('POST', `/element/${element}/click`, {});
}

/** Opens the settings screen (its navigation button named `label`) at its data section. */
export async function openDataSection(program, label = 'Settings') {
  await program.waitFor(`nav button[aria-label="${label}"]`, { timeout: 30000 });
  await program.click(`nav button[aria-label="${label}"]`);
  await program.waitFor('input[type="file"]');
  await program.click('details:has(input[type="file"]) > summary');
}

/** Picks a file in the data section's chooser; read and checked, it waits for the confirmation. */
export async function chooseFile(program, path) {
  const input = await program.session.find('input[type="file"]');
  await program.session.command('POST', `/element/${input}/value`, { text: path });
  await program.waitFor('.confirm button.danger');
}

/** The data section's status line, or null. */
export function dataStatusLine(program) {
  return program.execute(
    `return document.querySelector('details:has(input[type="file"]) p[role="status"]')?.textContent ?? null;`,
  );
}
