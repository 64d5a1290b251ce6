// The stored state through the real bridge and the real database.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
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
