// Persian and Urdu in the real program (WebKitGTK): the screens draw every
// word from one font and the countdown reads right to left; the Ramadan
// overlay names the meal only where a reminder is about breaking the fast;
// and with the desktop's text at 150 % in the smallest window, the calendar's
// weekday names stand whole in their columns and the licences read name first
// in Arabic.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { LONDON, sectionSaver, settings, showMainIn } from './fixtures.mjs';
import { Program, makeHome, screenshot, visibleWindows, waitUntil, windowGeometry } from './harness.mjs';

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

/**
 * Publishes a schedule of one window in `code` until the overlay's pill reads
 * `expected`, its no-break spaces read as spaces (the page keeps a question's
 * particle on its word's line: "kıldınız mı?").
 */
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
      const text = await program.execute(
        `return document.querySelector('.pill .main')?.textContent.replaceAll('\\u00a0', ' ') ?? null;`,
      );
      return text === expected.replaceAll('\u00a0', ' ') && text;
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

/**
 * Brings the main window of `scaled` (not one of the windows in `others`) to
 * its smallest size, 380 x 600, with the desktop's text at `scale`; returns its X id.
 */
async function smallestWindow(scaled, scale, others) {
  const window = await waitUntil(
    () => visibleWindows('Quorvel').find((id) => !others.has(id) && windowGeometry(id).height >= 300),
    { what: 'the main window' },
  );
  const wanted = [Math.floor(380 / scale), Math.floor(600 / scale)];
  let size = [];
  await waitUntil(
    async () => {
      size = await scaled.execute('return [innerWidth, innerHeight];');
      if (Math.abs(size[0] - wanted[0]) <= 1 && Math.abs(size[1] - wanted[1]) <= 1) return true;
      execFileSync('xdotool', ['windowsize', window, '380', '600']);
      return false;
    },
    { what: `the page at ${wanted.join(' x ')}`, interval: 300 },
  ).catch((error) => {
    const geometry = windowGeometry(window);
    throw new Error(`${error.message}; the page is ${size.join(' x ')} in window ${window} (${geometry.width} x ${geometry.height}) of ${visibleWindows('Quorvel').join(', ')}`);
  });
  return window;
}

test('at 150 % text in the smallest window, weekday names fit their columns and Arabic licences read name first', async () => {
  const home = makeHome();
  home.env.GDK_DPI_SCALE = '1.5';
  // The other tests' program keeps its windows meanwhile.
  const others = new Set(visibleWindows('Quorvel'));
  const scaled = await Program.launch({ home });
  try {
    await scaled.waitFor('#app');
    const saveScaled = sectionSaver();
    const show = (code, index) =>
      showMainIn(scaled, (key, value) => saveScaled(scaled, key, value), { ...SETTINGS, locale: code }, index);
    await saveScaled(scaled, 'place', LONDON);
    const window = await smallestWindow(scaled, 1.5, others);

    // The languages whose weekday row is names rather than single letters.
    for (const code of ['tr', 'ru', 'ur', 'id', 'ms']) {
      await show(code, 1);
      await scaled.waitFor('.calendar-view .weekday');
      // A name too wide for its column shrinks once it is laid out (to within a pixel's rounding).
      const read = () =>
        scaled.execute(`
          return [...document.querySelectorAll('.calendar-view .weekday')].map((cell) => {
            const text = document.createRange();
            text.selectNodeContents(cell.querySelector('.name') ?? cell);
            const lines = new Set([...text.getClientRects()].map((rect) => Math.round(rect.top)));
            const box = cell.getBoundingClientRect();
            const drawn = text.getBoundingClientRect();
            const inside = drawn.left >= box.left - 1 && drawn.right <= box.right + 1;
            return { name: cell.textContent, lines: lines.size, inside };
          });`);
      let weekdays = [];
      await waitUntil(async () => {
        weekdays = await read();
        return weekdays.every((day) => day.inside && day.lines === 1);
      }).catch(() => {});
      assert.deepEqual(
        weekdays.map((day) => day.name),
        bundle(code)['calendar.weekdays'].split(' '),
        code,
      );
      for (const day of weekdays) assert.deepEqual({ code, ...day }, { code, name: day.name, lines: 1, inside: true });
      screenshot(`languages-150-${code}-calendar`, window);
    }

    await show('ar', 2);
    await scaled.waitFor('section.settings details.about');
    const credits = await scaled.execute(`
      const about = document.querySelector('details.about');
      about.open = true;
      about.scrollIntoView({ block: 'end' });
      return [...about.querySelectorAll('.credits li')].map((item) => {
        const links = [...item.querySelectorAll('a')];
        // The licence's own text: the whole link, or what follows the dash in it.
        const node = links.at(-1).firstChild;
        const whole = node.textContent;
        const licenceText = whole.slice(whole.lastIndexOf('—') + 1).trim();
        const text = document.createRange();
        text.setStart(node, whole.lastIndexOf(licenceText));
        text.setEnd(node, whole.lastIndexOf(licenceText) + licenceText.length);
        const lines = new Set([...text.getClientRects()].map((rect) => Math.round(rect.top)));
        const [name, licence] = links.map((link) => link.getBoundingClientRect());
        return {
          text: item.textContent.replace(/\\s+/gu, ' ').trim(),
          nameFirst: !licence || name.right <= licence.left,
          licenceLines: lines.size,
        };
      });`);
    assert.ok(credits.length > 0);
    for (const credit of credits) assert.deepEqual(credit, { text: credit.text, nameFirst: true, licenceLines: 1 });
    screenshot('languages-150-ar-licences', window);
  } finally {
    await scaled.close();
  }
});
