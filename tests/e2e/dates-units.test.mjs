// Dates and durations in every language, in the real program (WebKitGTK with
// the system's locale data): the calendar's weekday row and Hijri headings,
// Today's date line, and a number never glued to its unit, on Today and in
// the overlay.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { LONDON, sectionSaver, settings, showMainIn } from './fixtures.mjs';
import { Program, sql, waitUntil } from './harness.mjs';

const MINUTE = 60000;
const NBSP = '\u00a0';
const bundle = (code) => JSON.parse(readFileSync(new URL(`../../locales/${code}.json`, import.meta.url), 'utf8'));
const LANGUAGES = JSON.parse(readFileSync(new URL('../../shared/languages.json', import.meta.url), 'utf8')).map(
  (language) => language.code,
);
const SETTINGS = settings({
  method: 'muslimWorldLeague',
  sound: false,
  theme: 'dark',
});

// Digits of the four scripts the languages write numbers in.
const DIGIT = '[0-9٠-٩۰-۹০-৯]';
const ZERO = '[0٠۰০]';

/** A regular expression that a text made from `template` must match whole. */
function shapeOf(template) {
  const escaped = template.replace(/[.*+?^$()|[\]\\]/g, '\\$&');
  const filled = escaped
    .replace('{month}', '(?:\\S.*\\S|\\S)')
    .replace('{day}', `(?!${ZERO})${DIGIT}{1,2}`)
    .replace('{year}', `${DIGIT}{4}`);
  return filled;
}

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
const database = () => join(program.home.dataDir, 'quorvel.db');

/** The main page after a reload in `code`, on the view `index` of the navigation bar (0 Today). */
const showMain = (code, index) => showMainIn(program, save, { ...SETTINGS, locale: code }, index);

/** Every number in `text` with the character that follows it. */
const numberEnds = (text) => [...text.matchAll(new RegExp(`${DIGIT}+(.|$)`, 'gu'))].map((match) => match[1]);

test('the calendar and the date line read as each language writes dates', async () => {
  await save('place', LONDON);
  for (const code of LANGUAGES) {
    const texts = bundle(code);
    await showMain(code, 0);
    await program.waitFor('p.date');
    const dateLine = await program.execute(`return document.querySelector('p.date').textContent;`);
    assert.match(dateLine, new RegExp(`(${shapeOf(texts['calendar.hijriDay'])})$`, 'u'), `${code}: ${dateLine}`);

    // Units: a no-break space after every number of the countdown but in English.
    await program.waitFor('.left .duration');
    const countdown = await program.execute(`return document.querySelector('.left .duration').textContent.trim();`);
    for (const end of numberEnds(countdown)) {
      if (code === 'en') assert.notEqual(end, NBSP, countdown);
      else assert.equal(end, NBSP, `${code}: ${JSON.stringify(countdown)}`);
    }
    program.screenshot(`dates-${code}-today`);

    await showMain(code, 1);
    await program.waitFor('.calendar-view .weekday');
    // The Hijri calendar as the primary one.
    await program.execute(`document.querySelector('.calendar-view h2 button[aria-haspopup="listbox"]').click();`);
    await program.waitFor('.calendar-view [role="option"]:nth-child(2)');
    await program.execute(`document.querySelectorAll('.calendar-view [role="option"]')[1].click();`);
    const calendar = await waitUntil(
      async () => {
        const read = await program.execute(`return {
          weekdays: [...document.querySelectorAll('.calendar-view .weekday')].map((day) => day.textContent),
          heading: document.querySelector('.month-heading h3').textContent,
          range: document.querySelector('.month-heading p').textContent,
          hijri: document.querySelector('.detail .hijri').textContent,
          primary: document.querySelector('.calendar-view .primary').textContent,
        };`);
        return read.primary === texts['calendar.hijri'] && read;
      },
      { what: `the ${code} calendar to show Hijri months` },
    );
    assert.deepEqual(calendar.weekdays, texts['calendar.weekdays'].split(' '), code);
    assert.match(calendar.heading, new RegExp(`^${shapeOf(texts['calendar.hijriMonthYear'])}$`, 'u'), code);
    assert.match(calendar.hijri, new RegExp(`^${shapeOf(texts['calendar.hijriDate'])}$`, 'u'), code);
    // No era in a foreign script or word, no Latin weekdays in another script.
    if (code !== 'en') assert.doesNotMatch(`${calendar.heading} ${calendar.hijri}`, /\bAH\b/u, code);
    assert.doesNotMatch(calendar.hijri, /যুগ/u, code);
    assert.doesNotMatch(calendar.range, /فوریهٔ/u, code);
    program.screenshot(`dates-${code}-calendar`);
  }
  await save('settings', SETTINGS);
});

test('the overlay keeps a no-break space between a number and its unit', async () => {
  // Without a place the main page publishes no windows of its own over these.
  await program.use('main');
  await save('place', null);
  await program.execute(`document.documentElement.dataset.leaving = 'yes'; location.reload();`);
  await program.waitFor('html:not([data-leaving]) input[type="search"]');
  let day = 1;
  for (const code of LANGUAGES) {
    const date = `2024-04-${String(day).padStart(2, '0')}`;
    day += 1;
    const now = Date.now();
    const window = {
      date,
      prayer: 'asr',
      start: now - 15 * MINUTE,
      displayTime: '15:00',
      end: now + 90 * MINUTE,
      marked: false,
      ramadan: false,
      fastRecorded: true,
    };
    const publish = async (start) => {
      await program.use('main');
      const published = await program.invoke('set_schedule', {
        windows: [{ ...window, start }],
        options: { locale: code, sound: false, closingWarning: true },
      });
      assert.deepEqual(published, { ok: true, value: null });
      await program.use('overlay');
    };
    // A new window's first reminder is its start; half an hour in, the
    // question follows with the time left. The second schedule goes out only
    // once a pass has fired the first one's start: a pass that saw only the
    // second would fire both and show the start. (The overlay may still hold
    // an earlier "Asr time" pill, such as the chosen city's own while its
    // afternoon prayer is open, so the pill's text alone does not tell.)
    await publish(now - 15 * MINUTE);
    await waitUntil(() => sql(database(), `SELECT count(*) FROM fired_reminder WHERE key='${date}:asr:start'`) === '1', {
      what: `the ${code} start to fire`,
    });
    const startText = bundle(code)['overlay.start'].replace('{prayer}', bundle(code)['prayer.asr']);
    await waitUntil(
      async () =>
        (await program.execute(`return document.querySelector('.pill .main')?.textContent ?? null;`)) === startText,
      { what: `the ${code} start pill` },
    );
    await publish(now - 31 * MINUTE);
    const hint = await waitUntil(
      async () => {
        const text = await program.execute(
          `
          return document.documentElement.lang === arguments[0]
            ? document.querySelector('.pill .hint')?.textContent ?? null
            : null;`,
          code,
        );
        return text && new RegExp(DIGIT, 'u').test(text) && text;
      },
      { what: `the ${code} pill to show the time left` },
    ).catch(async (error) => {
      const text = await program.execute(`return document.querySelector('.pill')?.textContent ?? null;`);
      throw new Error(`${error.message}; the pill reads ${text}`);
    });
    const ends = numberEnds(hint);
    // An hour and a half: Arabic says the one hour by its word alone ("ساعة و٣٠ دقيقة").
    assert.ok(ends.length >= (code === 'ar' ? 1 : 2), `${code}: ${hint}`);
    for (const end of ends) {
      if (code === 'en') assert.notEqual(end, NBSP, hint);
      else assert.equal(end, NBSP, `${code}: ${JSON.stringify(hint)}`);
    }
    program.screenshot(`units-${code}-overlay`);
  }
});
