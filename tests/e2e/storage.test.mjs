// The stored state through the real bridge and the real database.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Program } from './harness.mjs';

let program;
before(async () => {
  program = await Program.launch();
  await program.waitFor('#app');
});
after(async () => {
  await program?.close();
});

const settingsId = '01890a5d-ac96-774b-bcce-b302099a8057';

/** A fingerprint of the database file and its write-ahead log. */
function databaseBytes() {
  return ['quorvel.db', 'quorvel.db-wal']
    .map((name) => join(program.home.dataDir, name))
    .map((path) => (existsSync(path) ? createHash('sha256').update(readFileSync(path)).digest('hex') : '-'))
    .join(' ');
}

test('a saved section comes back from load_state', async () => {
  const fresh = await program.invoke('load_state');
  assert.equal(fresh.ok, true);
  assert.deepEqual(Object.keys(fresh.value).sort(), ['place', 'records', 'settings', 'tracking']);

  const settings = {
    calculation: {
      madhab: 'hanafi',
      highLatitudeRule: 'twilightAngle',
      polarCircleResolution: 'aqrabBalad',
      adjustments: { fajr: 0, sunrise: 0, dhuhr: 2, asr: 0, maghrib: 0, isha: -3 },
      hijriDayOffset: 0,
    },
    method: 'karachi',
    preReminder: 10,
    sound: false,
    closingWarning: true,
    autostart: false,
    locale: 'fr',
    theme: 'dark',
  };
  const saved = await program.invoke('save_state', { key: 'settings', value: settings, id: settingsId });
  assert.deepEqual(saved, { ok: true, value: null });
  const loaded = await program.invoke('load_state');
  // Loading fills in the automatic updates and the stored catch-up deferral.
  assert.deepEqual(loaded.value.settings, {
    ...settings,
    automaticUpdates: true,
    catchUpDeferredUntil: 0,
  });
});

test('a refused save names its check and writes nothing', async () => {
  const before = databaseBytes();
  const stored = (await program.invoke('load_state')).value;
  const refused = await program.invoke('save_state', {
    key: 'records',
    value: { '2025-03-01:fajr': { status: 'on_time' } },
    id: settingsId,
  });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /^Invalid /);
  assert.deepEqual((await program.invoke('load_state')).value, stored);
  assert.equal(databaseBytes(), before);

  const unknownSection = await program.invoke('save_state', { key: 'nope', value: {}, id: settingsId });
  assert.equal(unknownSection.ok, false);
  assert.equal(databaseBytes(), before);
});

test('eleven years of records are saved and loaded through the page intact, and one change is one row', async () => {
  // A program of its own: WebDriver is slow to carry the answers of the
  // other cases once they hold 20,000 records.
  const own = await Program.launch();
  try {
    await own.waitFor('#app');
    await saveAndLoadElevenYears(own);
  } finally {
    await own.close();
  }
});

async function saveAndLoadElevenYears(own) {
  // Built and compared in the page, as the page's store sends and reads them.
  await own.session.command('POST', '/timeouts', { script: 300000 });
  const outcome = await own.session.executeAsync(
    `const done = arguments[0];
     const call = (command, args) =>
       window.webkit.messageHandlers.quorvel
         .postMessage(JSON.stringify({ command, args }))
         .then((text) => JSON.parse(text));
     const prayers = ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'];
     const records = {};
     const day = new Date(Date.UTC(2015, 0, 1));
     for (let i = 0; i < 20000; i++) {
       if (i > 0 && i % 5 === 0) day.setUTCDate(day.getUTCDate() + 1);
       const date = day.toISOString().slice(0, 10);
       const id = '0190a0b0-c0d0-7e0f-8a0b-' + (i + 1).toString(16).padStart(12, '0');
       records[date + ':' + prayers[i % 5]] = {
         id, date, prayer: prayers[i % 5], status: ['on_time', 'late', 'missed'][i % 3],
         updatedAt: 1700000000000 + i, deletedAt: i % 40 === 0 ? 1700000000000 + i : null,
       };
     }
     // Field by field: the native side writes an object's keys in byte order.
     const text = (record) => JSON.stringify(record, Object.keys(record).sort());
     const same = (a, b) => {
       const keys = Object.keys(a);
       return keys.length === Object.keys(b).length && keys.every((key) => text(a[key]) === text(b[key]));
     };
     (async () => {
       await call('save_state', { key: 'records', value: records, id: '01890a5d-ac96-774b-bcce-b302099a8090' });
       const loaded = (await call('load_state', {})).records;
       const first = same(loaded, records);
       const key = '2020-06-01:asr';
       const changed = { ...loaded, [key]: { ...loaded[key], status: 'missed', updatedAt: loaded[key].updatedAt + 1 } };
       // The same time as stored: the stored record stays.
       const stale = '2020-06-01:isha';
       changed[stale] = { ...loaded[stale], status: 'on_time' };
       await call('save_state', { key: 'records', value: changed, id: '01890a5d-ac96-774b-bcce-b302099a8091' });
       const again = (await call('load_state', {})).records;
       done({ count: Object.keys(again).length, first, second: same(again, { ...changed, [stale]: loaded[stale] }) });
     })().catch((error) => done({ error: String((error && error.message) || error) }));`,
  );
  assert.deepEqual(outcome, { count: 20000, first: true, second: true });
  // Another program reading the file sees them too.
  const rows = execFileSync(
    'sqlite3',
    [
      join(own.home.dataDir, 'quorvel.db'),
      "SELECT count(*), sum(deleted_at IS NOT NULL), (SELECT status||' '||updated_at FROM prayer_log WHERE date='2020-06-01' AND prayer='asr') FROM prayer_log",
    ],
    { encoding: 'utf8' },
  );
  assert.equal(rows.trim(), '20000|500|missed 1700000009893');
}

/** Calls import_data from the page with a payload nested `depth` arrays deep. */
function importNested(depth) {
  return program.session.executeAsync(
    `const [depth, id, done] = arguments;
     let payload = {};
     for (let i = 0; i < depth; i++) payload = [payload];
     try {
       window.webkit.messageHandlers.quorvel
         .postMessage({ command: 'import_data', args: { payload, id } })
         .then(
           (value) => done({ ok: true, value: JSON.parse(value) }),
           (error) => done({ ok: false, error: error.message }));
     } catch (error) {
       done({ ok: false, error: 'not sent: ' + error.message });
     }`,
    depth,
    settingsId,
  );
}

test('a call nested deeper than any stored document is refused and the program goes on', async () => {
  const before = databaseBytes();
  const stored = (await program.invoke('load_state')).value;
  assert.deepEqual(await importNested(100), { ok: false, error: 'Malformed command' });
  assert.deepEqual(await importNested(20000), { ok: false, error: 'Malformed command' });
  assert.equal(databaseBytes(), before);
  assert.deepEqual((await program.invoke('load_state')).value, stored);
});

test('the update status reaches the page with its keys in order', async () => {
  const keys = await program.session.executeAsync(
    `const done = arguments[0];
     window.webkit.messageHandlers.quorvel
       .postMessage({ command: 'updater_status', args: {} })
       .then((value) => done(Object.keys(JSON.parse(value))), (error) => done(error.message));`,
  );
  assert.deepEqual(keys, ['phase', 'version', 'percent', 'error']);
});

test('the overlay page may not use the main window’s commands', async () => {
  await program.use('overlay');
  try {
    for (const [command, args] of [
      ['load_state', {}],
      ['save_state', { key: 'settings', value: {}, id: settingsId }],
      ['delete_all_data', {}],
    ]) {
      assert.deepEqual(await program.invoke(command, args), { ok: false, error: 'Not allowed' }, command);
    }
  } finally {
    await program.use('main');
  }
  await program.screenshot('main-page-after-storage');
});
