// Years of data at the limits the saves set, in the real program: a table
// holding more records than a save may add still takes every change to its
// rows, and whatever the saves stored comes back through an export and an
// import.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  MAKKAH,
  chooseFile,
  clickButton,
  dataStatusLine,
  openDataSection,
  placeAndSettingsSql,
  placeInTheAfternoon,
  recordsSql,
  seededHome,
  settings,
  trackingSql,
} from './fixtures.mjs';
import { Program, sql, waitUntil } from './harness.mjs';

const english = JSON.parse(readFileSync(new URL('../../locales/en.json', import.meta.url), 'utf8'));

// The catch-up review stays put off: nothing covers the screens.
const quietSettings = settings({ catchUpDeferredUntil: 253402300799999 });

/** Today's date key at the place. */
function todayAt(place) {
  return new Intl.DateTimeFormat('en-CA', { timeZone: place.timezone }).format(new Date());
}

test('a table holding more records than a save may add still saves every change to its rows', async () => {
  // 20,001 rows, as an older version could leave the table: one of them is
  // today's dhuhr, recorded as missed.
  const place = placeInTheAfternoon();
  const today = todayAt(place);
  const home = await seededHome(
    `${placeAndSettingsSql(place, quietSettings)} ${recordsSql(20000)}
     INSERT INTO prayer_log VALUES('${today}','dhuhr','missed',1700000000000,1700000000000,
       '0190a0b0-c0d0-7e0f-8a0b-0000000fffff',1700000000000,NULL);`,
  );
  const database = join(home.dataDir, 'quorvel.db');
  const row = (prayer) =>
    sql(database, `SELECT status||'|'||(deleted_at IS NOT NULL) FROM prayer_log WHERE date='${today}' AND prayer='${prayer}'`);
  const program = await Program.launch({ home });
  try {
    // Today's list: fajr first, dhuhr second.
    const mark = (prayer) => `ol.prayers > li:nth-child(${prayer === 'fajr' ? 1 : 2}) button.mark`;
    const error = () => program.execute(`return document.querySelector('p.error[role="alert"]')?.textContent ?? null;`);
    await program.waitFor(`${mark('dhuhr')}[aria-pressed="false"]`, { timeout: 60000 });

    // Marked on Today: the missed dhuhr becomes prayed, then unmarked, a
    // tombstone; each a save of all 20,001 records.
    for (const expected of ['on_time|0', 'on_time|1']) {
      await program.click(mark('dhuhr'));
      await waitUntil(async () => row('dhuhr') === expected || (await error()), { what: `dhuhr stored as ${expected}` });
      assert.equal(await error(), null);
      assert.equal(row('dhuhr'), expected);
    }

    // A prayer with no row yet would grow the table further: refused.
    await program.click(mark('fajr'));
    assert.equal(await waitUntil(error, { what: 'the error line' }), english['common.error']);
    assert.equal(row('fajr'), '');
    assert.equal(sql(database, 'SELECT count(*) FROM prayer_log'), '20001');
  } finally {
    await program.close();
  }
});

/** The stored entries an export carries: their numbers and a fingerprint of them all. */
function storedEntries(database) {
  const [counts, digest] = sql(
    database,
    `SELECT (SELECT count(*) FROM prayer_log)||' '||(SELECT count(*) FROM tracking_day)||' '||(SELECT count(*) FROM tracking_qada);
     SELECT hex(sha3_query('SELECT id,date,prayer,status,updated_at,deleted_at FROM prayer_log ORDER BY date,prayer;
       SELECT json FROM tracking_day ORDER BY date; SELECT json FROM tracking_qada ORDER BY id'));`,
  ).split('\n');
  return { counts, digest };
}

test('whatever the saves took comes back through an export and an import', async () => {
  const home = await seededHome(placeAndSettingsSql(MAKKAH, quietSettings));
  const downloads = join(home.root, 'Downloads');
  mkdirSync(downloads);
  writeFileSync(join(home.root, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  const database = join(home.dataDir, 'quorvel.db');
  const program = await Program.launch({ home });
  // The data section's line once it reads one of `ends`.
  const settledLine = (ends) =>
    waitUntil(
      async () => {
        const line = await dataStatusLine(program);
        return ends.includes(line) && line;
      },
      { what: `one of ${ends.join(' | ')}`, timeout: 60000 },
    );
  try {
    // At each limit of the saves: 20,000 records, 20,000 day states and
    // qada entries, and both together, which makes a file larger than any
    // one saved section may be.
    const cases = [
      { name: 'records at their limit', records: 20000, days: 1, qada: 0 },
      { name: 'tracking entries at their limit', records: 1, days: 10000, qada: 10000 },
      { name: 'both at their limits', records: 20000, days: 10000, qada: 10000 },
    ];
    for (const [index, { name, records, days, qada }] of cases.entries()) {
      const store = (statements) =>
        sql(database, `PRAGMA busy_timeout=10000; DELETE FROM prayer_log; DELETE FROM tracking_day; DELETE FROM tracking_qada; ${statements}`);
      store(`${recordsSql(records)} ${trackingSql(days, qada)}`);
      const before = storedEntries(database);
      assert.equal(before.counts, `${records} ${days} ${qada}`, name);
      await program.execute('document.documentElement.dataset.leaving = "yes"; location.reload();');
      await program.waitFor('html:not([data-leaving]) #app', { timeout: 60000 });
      await openDataSection(program);

      await clickButton(program, 'Export data');
      const saved = join(downloads, index === 0 ? 'quorvel.json' : `quorvel (${index}).json`);
      assert.equal(await settledLine([`Saved as \u2068${saved}\u2069`, english['data.exportFailed']]), `Saved as \u2068${saved}\u2069`, name);
      if (records + days + qada === 40000) assert.ok(statSync(saved).size > 5 * 1024 * 1024, name);

      // Gone from the database, then back from the file.
      store('');
      await chooseFile(program, saved);
      await clickButton(program, 'Confirm');
      assert.equal(await settledLine([english['data.done'], english['data.importFailed']]), english['data.done'], name);
      assert.deepEqual(storedEntries(database), before, name);
    }
  } finally {
    await program.close();
  }
});
