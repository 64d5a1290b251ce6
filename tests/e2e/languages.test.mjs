// Persian and Urdu in the real program (WebKitGTK): the screens draw every
// word from one font and the countdown reads right to left; and the Ramadan
// overlay names the meal only where a reminder is about breaking the fast.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { LONDON, sectionSaver, settings, showMainIn } from './fixtures.mjs';
import { Program, waitUntil } from './harness.mjs';

const MINUTE = 60000;
const bundle = (code) => JSON.parse(readFileSync(new URL(`../../locales/${code}.json`, import.meta.url), 'utf8'));
const LANGUAGES = JSON.parse(readFileSync(new URL('../../shared/languages.json', import.meta.url), 'utf8')).map(
  (language) => language.code,
);

const SETTINGS = settings({ method: 'muslimWorldLeague', sound: false, theme: 'dark' });

let program;
before(async () => {
  program = await Program.launch();
  await program.waitFor('#app');
});
after(async () => {
  await program?.close();
});

const saveSection = sectionSaver();
const save = (key, value) => saveSection(program, key, value);

/** The main page after a reload in `code`, on the view `index` of the navigation bar (0 Today). */
const showMain = (code, index) => showMainIn(program, save, { ...SETTINGS, locale: code }, index);

test('Persian and Urdu screens use their own face and a countdown that reads right to left', async () => {
  await save('place', LONDON);
  for (const code of ['fa', 'ur']) {
    const face = code === 'fa' ? 'Vazirmatn Variable' : 'Noto Sans Arabic Variable';
    await showMain(code, 0);
    await program.waitFor('.left .duration');
    const today = await program.execute(`
      const duration = document.querySelector('.left .duration');
      const parts = [...duration.querySelectorAll('.part')].map((part) => part.getBoundingClientRect());
      const arch = document.querySelector('svg.arch').getBoundingClientRect();
      const box = duration.getBoundingClientRect();
      return {
        dir: document.documentElement.dir,
        family: getComputedStyle(duration).fontFamily,
        loaded: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family),
        parts: parts.map((p) => p.left),
        inside: box.left >= arch.left && box.right <= arch.right,
        text: duration.textContent,
      };`);
    assert.equal(today.dir, 'rtl');
    assert.ok(today.family.startsWith(`"${face}"`), today.family);
    assert.ok(today.loaded.includes(face), today.loaded.join());
    assert.ok(today.inside, today.text);
    // More than an hour is hours then minutes: the hours stand to the right.
    if (today.parts.length === 2) assert.ok(today.parts[0] > today.parts[1], today.text);
    program.screenshot(`languages-${code}-today`);

    await showMain(code, 2);
    await program.waitFor('section.settings');
    program.screenshot(`languages-${code}-settings`);
    await showMain(code, 1);
    await program.execute('return new Promise((done) => setTimeout(() => done(true), 300));');
    program.screenshot(`languages-${code}-calendar`);
  }
  await save('settings', SETTINGS);
});

/** Publishes a schedule of one window in `code` until the overlay's pill reads `expected`. */
async function pillReads(code, window, expected) {
  await program.use('main');
  const published = await program.invoke('set_schedule', {
    windows: [window],
    options: { locale: code, sound: false, closingWarning: true },
  });
  assert.deepEqual(published, { ok: true, value: null });
  await program.use('overlay');
  return waitUntil(
    async () => {
      const text = await program.execute(`return document.querySelector('.pill .main')?.textContent ?? null;`);
      return text === expected && text;
    },
    { what: `the pill to read ${expected}` },
  ).catch(async (error) => {
    const text = await program.execute(`return document.querySelector('.pill .main')?.textContent ?? null;`);
    throw new Error(`${error.message}; it reads ${text}`);
  });
}

test('the Ramadan overlay asks about Maghrib and says Iftar only for breaking the fast, in every language', async () => {
  let day = 1;
  for (const code of LANGUAGES) {
    const texts = bundle(code);
    const fill = (key, prayer) => texts[key].replace('{prayer}', prayer);
    // Each language its own window (a date of its own), so each one's reminders fire anew.
    const date = `2024-03-${String(day).padStart(2, '0')}`;
    day += 1;
    const now = Date.now();
    const window = {
      date,
      prayer: 'maghrib',
      start: now - 15 * MINUTE,
      displayTime: '18:00',
      end: now + 90 * MINUTE,
      marked: false,
      ramadan: true,
      fastRecorded: true,
    };
    // The start of the window is the meal.
    await pillReads(code, window, fill('overlay.start', texts['ramadan.iftar']));
    // Half an hour in, the repeat asks about the prayer.
    await pillReads(code, { ...window, start: now - 31 * MINUTE }, fill('overlay.prompt', texts['prayer.maghrib']));
    if (['en', 'ar', 'ur', 'fa'].includes(code)) program.screenshot(`languages-${code}-ramadan-repeat`);
  }
});
