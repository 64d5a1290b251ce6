// Export and import through the data section of the real program: the file
// lands in the download folder, comes back through the page's file chooser,
// and an import that changes the language reports in the new language.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  MAKKAH,
  chooseFile as chooseShared,
  clickButton as clickShared,
  dataStatusLine,
  openDataSection,
  saveSection,
} from './fixtures.mjs';
import { makeHome, Program, waitUntil } from './harness.mjs';

const RECORDS = {
  '2026-01-10:fajr': {
    id: '019ba5d0-0000-7000-8000-000000000001',
    updatedAt: 1768000000000,
    deletedAt: null,
    date: '2026-01-10',
    prayer: 'fajr',
    status: 'on_time',
  },
  '2026-01-10:isha': {
    id: '019ba5d0-0000-7000-8000-000000000002',
    updatedAt: 1768000000001,
    deletedAt: null,
    date: '2026-01-10',
    prayer: 'isha',
    status: 'late',
  },
};
const SAVE_ID = '019ba5d0-0000-7000-8000-0000000000ff';

let program;
let downloads;
let userDirs;

before(async () => {
  const home = makeHome();
  downloads = join(home.root, 'Téléchargements');
  userDirs = join(home.root, 'config', 'user-dirs.dirs');
  writeFileSync(userDirs, `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  mkdirSync(downloads);
  // Taken already: the export must not replace it.
  writeFileSync(join(downloads, 'quorvel.json'), 'older file');
  program = await Program.launch({ home });
  await program.waitFor('#app');
});
after(async () => {
  await program?.close();
});

const clickButton = (text) => clickShared(program, text);
const chooseFile = (path) => chooseShared(program, path);
const statusLine = () => dataStatusLine(program);
const openSettings = (label) => openDataSection(program, label);

async function loadedRecords() {
  const loaded = await program.invoke('load_state');
  assert.equal(loaded.ok, true);
  return loaded.value.records;
}

test('an export lands in the download folder and comes back after everything was deleted', async () => {
  for (const [key, value] of [
    ['place', MAKKAH],
    ['records', RECORDS],
  ]) {
    await saveSection(program, key, value, SAVE_ID);
  }
  await program.execute('location.reload();');
  await openSettings();

  await clickButton('Export data');
  const saved = join(downloads, 'quorvel (1).json');
  const shown = await waitUntil(statusLine, { what: 'the export’s status line' });
  assert.equal(shown, `Saved as \u2068${saved}\u2069`);
  await program.screenshot('data-export-saved');
  assert.equal(readFileSync(join(downloads, 'quorvel.json'), 'utf8'), 'older file');
  const file = JSON.parse(readFileSync(saved, 'utf8'));
  assert.equal(file.version, 1);
  assert.deepEqual(file.place, MAKKAH);
  assert.deepEqual(file.records, RECORDS);

  // Delete everything through the page; it starts again at the choice of the city.
  await clickButton('Delete all data');
  await clickButton('Confirm');
  await program.waitFor('input[type="search"]', { timeout: 30000 });
  assert.deepEqual(await loadedRecords(), {});
  await program.type('input[type="search"]', 'Medina');
  await program.waitFor('li button', { timeout: 30000 });
  await program.click('li button');
  await openSettings();

  await chooseFile(saved);
  await clickButton('Confirm');
  await waitUntil(async () => (await statusLine()) === 'Import complete.', { what: 'the import’s status line' });
  assert.deepEqual(await loadedRecords(), RECORDS);
  assert.deepEqual((await program.invoke('load_state')).value.place, MAKKAH);
});

test('a download folder that cannot be written shows the failure, and nothing is saved', async () => {
  const before = readdirSync(downloads).sort();
  writeFileSync(userDirs, `XDG_DOWNLOAD_DIR="${join(downloads, 'quorvel.json', 'below a file')}"\n`);
  try {
    await clickButton('Export data');
    await waitUntil(async () => (await statusLine()) === 'Export failed. Try again.', {
      what: 'the failed export’s status line',
    });
  } finally {
    writeFileSync(userDirs, `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  }
  assert.deepEqual(readdirSync(downloads).sort(), before);
});

test('an import that changes the language reports in the new language', async () => {
  const exported = JSON.parse(readFileSync(join(downloads, 'quorvel (1).json'), 'utf8'));
  for (const [locale, done, settings] of [
    ['fr', 'Importation terminée.', 'Paramètres'],
    ['ar', 'اكتمل الاستيراد.', 'الإعدادات'],
  ]) {
    const path = join(downloads, `quorvel-${locale}.json`);
    writeFileSync(path, JSON.stringify({ ...exported, settings: { ...exported.settings, locale } }));
    await chooseFile(path);
    await program.click('.confirm button.danger');
    await waitUntil(async () => (await statusLine()) === done, { what: `the ${locale} status line` });
    assert.equal(await program.execute('return document.documentElement.lang;'), locale);
    // Still the settings screen, rebuilt in the new language, with the data
    // section open on the line and no file pending.
    await program.waitFor(`nav button[aria-label="${settings}"][aria-current="page"]`);
    assert.equal(await program.execute(`return document.querySelector('details:has(input[type="file"])').open;`), true);
    assert.equal(await program.execute(`return document.querySelector('.confirm') === null;`), true);
    await program.screenshot(`data-import-${locale}`);
    assert.deepEqual(await loadedRecords(), RECORDS);
  }

  // In Arabic the line reads right to left, the path inside it left to right.
  await clickButton('تصدير البيانات');
  const saved = join(downloads, 'quorvel (2).json');
  await waitUntil(async () => (await statusLine()) === `تم الحفظ باسم \u2068${saved}\u2069`, {
    what: 'the Arabic export line',
  });
  assert.ok(existsSync(saved));
  await program.screenshot('data-export-ar');
});
