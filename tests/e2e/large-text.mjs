// Every language in the real program (WebKitGTK) at the main window's
// smallest size, with the desktop's text at a scale (GDK_DPI_SCALE; the
// large-text-*.test.mjs files run it at 100 % and 150 %), in both themes, in
// a city with a long one-word name: no word breaks inside, nothing scrolls
// sideways or leaves the window where no scrolling reaches it, the city and
// the chosen values show whole, each time reads in its own order ("5:27 AM"
// in Urdu too), a month keeps its year and era on its line, the text over
// the arch stays clear of its outline and of the halo of now (also during
// fajr, where the mark button stands beside it), no line parts a number from
// its unit or splits a parenthesis (the list of methods open too), the
// catch-up dialog's focus ring stays inside it and no list opens over the
// title bar. Arabic is drawn with Noto Sans Arabic (its digits stay apart),
// its countdown reads from the right with room between each number and its
// unit, also in the overlay (whose window holds the enlarged pill), and the
// right-to-left languages join the parts of a line with their comma. The
// screenshots land in test-artifacts/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { layoutFindings } from '../../web/tests/layout-findings.js';
import { saveSection, settings } from './fixtures.mjs';
import { Program, makeHome, screenshot, visibleWindows, waitUntil, windowGeometry } from './harness.mjs';

const SMALLEST = { width: 380, height: 600 };
const MINUTE = 60000;
const LANGUAGES = JSON.parse(readFileSync(new URL('../../shared/languages.json', import.meta.url), 'utf8')).map(
  (language) => language.code,
);
const RIGHT_TO_LEFT = ['ar', 'fa', 'ur'];
// Both themes for the languages whose script or long words the layout is
// about; one theme each for the others, alternating.
const BOTH_THEMES = ['en', 'ar', 'fa', 'ur', 'de'];
// The languages whose month headings were seen to leave a year or an era alone.
const HIJRI_FIRST = ['ar', 'fa', 'de', 'es', 'tr'];
// The longest chosen values: a school of thought and the country's method.
const SETTINGS = settings({
  calculation: { ...settings().calculation, madhab: 'shafi' },
  sound: false,
});

/**
 * The longest one-word German town, moved east or west to where it is the
 * middle of the afternoon now: a prayer is open, so the arch holds the line
 * naming it and the button that marks it, and the day's times fall on both
 * sides of noon.
 */
function longNamedPlace() {
  const hours = new Date().getUTCHours() + new Date().getUTCMinutes() / 60;
  const offset = Math.round(((((15 - hours) % 24) + 36) % 24) - 12);
  return {
    id: 2888523,
    name: 'Kirchheimbolanden',
    detail: 'Rheinland-Pfalz, Deutschland',
    countryCode: 'DE',
    latitude: 49.66,
    longitude: offset * 15,
    timezone: zoneOf(offset),
    method: 'muslimWorldLeague',
  };
}

/**
 * The same name near the equator, moved to where the sun stands at 5:25 now:
 * fajr is open in every season, its mark on the arch low on the first leg,
 * beside the button that marks the prayer.
 */
function duringFajr() {
  const hours = new Date().getUTCHours() + new Date().getUTCMinutes() / 60;
  const longitude = (((((5.4 - hours) % 24) + 36) % 24) - 12) * 15;
  return {
    ...longNamedPlace(),
    latitude: 5,
    longitude,
    timezone: zoneOf(Math.round(longitude / 15)),
  };
}

/** The fixed zone `offset` whole hours east of UTC. */
const zoneOf = (offset) => (offset === 0 ? 'Etc/GMT' : `Etc/GMT${offset > 0 ? '-' : '+'}${Math.abs(offset)}`);

let saves = 0;
/** A fresh identifier for each save: UUID version 7 of now. */
function uuid() {
  saves += 1;
  const hex = Date.now().toString(16).padStart(12, '0');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-7000-8000-${saves.toString(16).padStart(12, '0')}`;
}

/** The main window's X id: the overlay's window carries the same name but is short. */
const mainWindow = () =>
  waitUntil(() => visibleWindows('Quorvel').find((id) => windowGeometry(id).height >= 300), {
    what: 'the main window',
  });

/** Brings the main window to its smallest size and waits until the page lays out in it. */
async function smallestWindow(program, scale) {
  const window = await mainWindow();
  const wanted = [Math.floor(SMALLEST.width / scale), Math.floor(SMALLEST.height / scale)];
  let size = [];
  await waitUntil(
    async () => {
      size = await program.execute('return [innerWidth, innerHeight];');
      if (Math.abs(size[0] - wanted[0]) <= 1 && Math.abs(size[1] - wanted[1]) <= 1) return true;
      execFileSync('xdotool', ['windowsize', window, String(SMALLEST.width), String(SMALLEST.height)]);
      return false;
    },
    { what: `the page at ${wanted.join(' x ')}`, interval: 300 },
  ).catch((error) => {
    throw new Error(`${error.message}; the page is ${size.join(' x ')}`);
  });
  return window;
}

/** The main page after a reload in `code` and `theme`, on the view `index` of the navigation bar (0 Today). */
async function showMain(program, code, theme, index) {
  await program.use('main');
  await saveSection(program, 'settings', { ...SETTINGS, locale: code, theme }, uuid());
  // The old document is marked, so that only the reloaded one answers.
  await program.execute(`document.documentElement.dataset.leaving = 'yes'; location.reload();`);
  await program.waitFor(`html[lang="${code}"]:not([data-leaving]) nav.bar .view:nth-child(3)`);
  await program.execute(`document.querySelectorAll('nav.bar .view')[${index}].click();`);
  // Laid out first, so that the fonts it shows are asked for before waiting on them.
  await program.execute('document.body.getBoundingClientRect(); return document.fonts.ready.then(() => true);');
}

const findings = (program) => program.execute(`return (${layoutFindings.toString()})();`);

function assertLayout(found, where) {
  const none = {
    brokenWords: [],
    sideways: [],
    cut: [],
    timeOrder: [],
    loneYears: [],
    overArch: [],
    splitGroups: [],
    focusRings: [],
    overTitleBar: [],
  };
  assert.deepEqual({ where, ...found }, { where, ...none });
}

/** Arabic's countdown: its face, its order from the right and room between number and unit. */
const arabicCountdown = (program) =>
  program.execute(`
    const duration = document.querySelector('.left .duration');
    const arch = document.querySelector('svg.arch').getBoundingClientRect();
    const box = duration.getBoundingClientRect();
    return {
      family: getComputedStyle(duration).fontFamily,
      loaded: [...document.fonts].filter((face) => face.status === 'loaded').map((face) => face.family),
      parts: [...duration.querySelectorAll('.part')].map((part) => {
        // One hour or two is the unit's word alone ("ساعة"), without a number.
        const value = part.querySelector('.value')?.getBoundingClientRect();
        if (!value) return { left: part.getBoundingClientRect().left, gap: null };
        const unitElement = part.querySelector('.unit');
        const unit = unitElement.getBoundingClientRect();
        // The room between number and unit, with the space a unit's text may start with.
        let gap = value.left - unit.right;
        if (/^\\s/u.test(unitElement.textContent)) {
          const space = document.createRange();
          space.setStart(unitElement.firstChild, 0);
          space.setEnd(unitElement.firstChild, 1);
          gap += space.getBoundingClientRect().width;
        }
        return { left: part.getBoundingClientRect().left, gap };
      }),
      inside: box.left >= arch.left && box.right <= arch.right,
      text: duration.textContent,
    };`);

/** The test of every language with the desktop's text at `scale` (1 is 100 %). */
export function everyLanguageAt(scale) {
  const percent = Math.round(scale * 100);
  test(`every language at the smallest window with the desktop's text at ${percent} %`, async () => {
    const home = makeHome();
    home.env.GDK_DPI_SCALE = String(scale);
    const program = await Program.launch({ home });
    try {
      await program.waitFor('#app');
      await saveSection(program, 'place', longNamedPlace(), uuid());
      const window = await smallestWindow(program, scale);
      for (const [index, code] of LANGUAGES.entries()) {
        const themes = BOTH_THEMES.includes(code) ? ['light', 'dark'] : [index % 2 ? 'light' : 'dark'];
        for (const theme of themes) {
          await showMain(program, code, theme, 0);
          await program.waitFor('.left .duration');
          await program.waitFor('.mark-now');
          assertLayout(await findings(program), `${code} ${theme} Today`);
          // Urdu's times carry a Latin part of the day, which the rule above keeps after the digits.
          if (code === 'ur') {
            const times = await program.execute(
              "return [...document.querySelectorAll('.prayers .time')].map((time) => time.textContent);",
            );
            assert.ok(
              times.some((time) => /\d:\d\d\s?(AM|PM)/u.test(time)),
              times.join(),
            );
          }
          const dateLine = await program.execute("return document.querySelector('.today .date').textContent;");
          if (RIGHT_TO_LEFT.includes(code)) {
            assert.ok(!dateLine.includes('·') && dateLine.includes('، '), `${code} date line: ${dateLine}`);
          }
          if (code === 'ar') {
            const countdown = await arabicCountdown(program);
            assert.ok(countdown.family.startsWith('"Noto Sans Arabic Variable"'), countdown.family);
            assert.ok(countdown.loaded.includes('Noto Sans Arabic Variable'), countdown.loaded.join());
            assert.ok(countdown.inside, countdown.text);
            if (countdown.parts.length === 2)
              assert.ok(countdown.parts[0].left > countdown.parts[1].left, countdown.text);
            for (const part of countdown.parts) {
              if (part.gap !== null) assert.ok(part.gap >= 3, `${countdown.text}: gap ${part.gap}`);
            }
          }
          screenshot(`large-text-${percent}-${code}-${theme}-today`, window);
        }

        // The calendar in the first theme: the month headings, the other calendar's month starts.
        await showMain(program, code, themes[0], 1);
        await program.waitFor('.calendar-view .day');
        assertLayout(await findings(program), `${code} Calendar`);
        screenshot(`large-text-${percent}-${code}-${themes[0]}-calendar`, window);
        // The Hijri calendar first: the range of Gregorian months under its heading spans two years in winter.
        if (HIJRI_FIRST.includes(code)) {
          await program.execute(
            `document.querySelector('.calendar-view h2 button[aria-haspopup="listbox"]').click(); return true;`,
          );
          await program.waitFor('.calendar-view [role="option"]:nth-child(2)');
          await program.execute(`document.querySelectorAll('.calendar-view [role="option"]')[1].click(); return true;`);
          await program.waitFor('.calendar-view [role="option"][aria-selected="true"]:nth-child(2)');
          assertLayout(await findings(program), `${code} Hijri calendar`);
          screenshot(`large-text-${percent}-${code}-${themes[0]}-hijri-calendar`, window);
        }

        // The settings with every section open, in the first theme.
        await showMain(program, code, themes[0], 2);
        await program.waitFor('section.settings details');
        await program.execute(
          "document.querySelectorAll('details').forEach((details) => (details.open = true)); return true;",
        );
        assertLayout(await findings(program), `${code} Settings`);
        screenshot(`large-text-${percent}-${code}-${themes[0]}-settings`, window);
        // The list of methods, whose names hold their angles in parentheses,
        // opened where its trigger stands low in the window, so that it opens
        // upwards (below the title bar).
        await program.execute(`const trigger = document.querySelector('details button[aria-haspopup="listbox"]');
          trigger.scrollIntoView({ block: 'end' });
          trigger.click();
          return true;`);
        await program.waitFor('[role="listbox"]:popover-open');
        assertLayout(await findings(program), `${code} list of methods`);
        screenshot(`large-text-${percent}-${code}-${themes[0]}-methods`, window);
      }

      // Today during fajr in the languages whose two-line mark button is
      // widest: it keeps clear of the legs and of the halo of now beside it.
      await saveSection(program, 'place', duringFajr(), uuid());
      for (const code of ['de', 'fr']) {
        await showMain(program, code, 'dark', 0);
        await program.waitFor('.mark-now');
        assertLayout(await findings(program), `${code} Today during fajr`);
        screenshot(`large-text-${percent}-${code}-fajr`, window);
      }
      await saveSection(program, 'place', longNamedPlace(), uuid());

      // The catch-up review in Persian (its footer joins "later" and "1 hour"),
      // in Malay (the longest heading beside the close button) and in German
      // (long words).
      for (const code of ['fa', 'ms', 'de']) {
        await showMain(program, code, 'light', 0);
        // Clicked from the page: WebDriver's pointer misses under the desktop's text scale.
        await program.execute("document.querySelector('button.chip').click();");
        await program.waitFor('dialog.catch-up[open] li');
        assertLayout(await findings(program), `${code} catch-up`);
        const dialog = await program.execute(`
          const close = document.querySelector('dialog.catch-up .close').getBoundingClientRect();
          const title = document.createRange();
          title.selectNodeContents(document.querySelector('#catch-up-title'));
          return {
            close: [close.width, close.height],
            later: document.querySelector('dialog.catch-up .later').textContent,
            titleLines: new Set([...title.getClientRects()].map((line) => Math.round(line.top))).size,
          };`);
        assert.ok(Math.min(...dialog.close) >= 44, `${code} close button ${dialog.close.join(' x ')}`);
        assert.ok(dialog.titleLines <= 2, `${code} heading on ${dialog.titleLines} lines`);
        if (code === 'fa') assert.ok(!dialog.later.includes('·'), dialog.later);
        screenshot(`large-text-${percent}-${code}-catch-up`, window);
      }

      // The overlay in Arabic: "بقي ساعة ودقيقة", one hour and one minute
      // each said by its word, joined by "و". The start of the window shows
      // first, then its repeat half an hour in, which says how long is left.
      await program.use('main');
      const now = Date.now();
      const asr = {
        date: new Date(now).toISOString().slice(0, 10),
        prayer: 'asr',
        start: now - 15 * MINUTE,
        displayTime: '15:30',
        end: now + 61 * MINUTE,
        marked: false,
        ramadan: false,
        fastRecorded: false,
      };
      // The pill's main line and hint once the overlay shows one.
      const pill = async (shown) => {
        await program.use('main');
        const published = await program.invoke('set_schedule', {
          windows: [shown],
          options: { locale: 'ar', sound: false, closingWarning: false },
        });
        assert.deepEqual(published, { ok: true, value: null });
        await program.use('overlay');
        return waitUntil(
          () =>
            program.execute(`const pill = document.querySelector('.pill');
              const hint = pill?.querySelector('.hint')?.textContent;
              return hint === undefined ? null : { main: pill.querySelector('.main').textContent, hint };`),
          { what: 'the Arabic pill' },
        );
      };
      // Asr's start is shown first, so that the repeat is the one reminder
      // due next: a pill already up (the city's own prayer, due at the
      // program's start) is not it.
      await waitUntil(async () => (await pill(asr)).main.includes('العصر'), {
        what: "Asr's pill",
      });
      const hint = await waitUntil(
        async () => {
          const { hint: text } = await pill({
            ...asr,
            start: now - 31 * MINUTE,
          });
          return text.includes('ساعة') && text;
        },
        { what: 'the time left on the Arabic pill' },
      );
      assert.match(hint, /ساعة و(دقيقة|دقيقتان|[٠-٩]+\u00a0(دقيقة|دقائق))/u, hint);
      assert.doesNotMatch(hint, /١\u00a0ساعة/u, hint);
      // The window holds the whole pill, which the text scale enlarges: the
      // page inside it grows to the pill's size.
      let room = [];
      await waitUntil(
        async () => {
          room = await program.execute(
            "const box = document.querySelector('.pill').getBoundingClientRect(); return [innerWidth, innerHeight, box.width, box.height];",
          );
          return room[0] >= room[2] - 1 && room[1] >= room[3] - 1;
        },
        { what: 'the overlay window to hold its pill', timeout: 5000 },
      ).catch((error) => {
        throw new Error(`${error.message}; the page and the pill: ${room.join(' x ')}`);
      });
      screenshot(`large-text-${percent}-ar-overlay`);
    } finally {
      await program.close();
    }
  });
}
