import { beforeAll, describe, expect, it } from 'vitest';
import { LANGUAGES } from '../../src/i18n/languages.ts';
import { KUALA_LUMPUR } from '../fixtures.ts';
import { layoutFindings, type LayoutFindings } from '../layout-findings.js';
import { openMainPage, servedPages } from './page-harness.ts';

// The layout rules of the main page in every language, at the main window's
// smallest size with the desktop's text at 150 % and at its default size
// with the text at 100 %, in a city with a long one-word name: no word breaks
// inside, nothing scrolls sideways or leaves the window, neither the city nor
// a chosen value is cut off, every time reads in its pattern's order, no
// heading leaves a year alone on a line, nothing crosses the arch or comes
// near it, no line parts a number from its unit or splits a parenthesis, and
// a focus ring stays inside its dialog. Today (with its catch-up dialog open
// and its close button focused from the keyboard, and again during fajr),
// the calendar, every section of the settings and the list of methods are
// looked at.
//
// The desktop's text scale enlarges the whole page in WebKitGTK, as a page
// zoom: the page then lays out in the window's size divided by the scale.

const SIZES = [
  { name: '380×600 at 150 %', width: 380, height: 600, textScale: 1.5 },
  { name: '800×900 at 100 %', width: 800, height: 900, textScale: 1 },
] as const;

// Friday 7 March 2025, 18:00 in Kuala Lumpur, in Ramadan: the prayers of the
// days before wait in the catch-up review (a two-digit count), and the
// Ramadan cells show.
const RAMADAN_EVENING = new Date('2025-03-07T10:00:00Z');
// 6:40 the next morning, during fajr.
const FAJR = new Date('2025-03-07T22:40:00Z');

// The longest chosen values: a school of thought and the country's method.
const SETTINGS = { calculation: { madhab: 'shafi' }, method: null, theme: 'dark' };
// The longest one-word German town's name on Kuala Lumpur's times.
const PLACE = { ...KUALA_LUMPUR, name: 'Kirchheimbolanden' };

const pages = servedPages();
const cases = LANGUAGES.flatMap((language) => SIZES.map((size) => ({ code: language.code, size })));

describe.each(cases)('$code, $size.name', ({ code, size }) => {
  const found: LayoutFindings = {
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
  const add = (more: LayoutFindings): void => {
    for (const rule of Object.keys(found) as (keyof LayoutFindings)[]) found[rule].push(...more[rule]);
  };

  // One visit of the views for the three rules.
  beforeAll(async () => {
    const { page, problems } = await pages.openPage();
    await page.setViewportSize({
      width: Math.floor(size.width / size.textScale),
      height: Math.floor(size.height / size.textScale),
    });
    await page.clock.setFixedTime(RAMADAN_EVENING);
    await openMainPage(
      page,
      pages.server.origin,
      { place: PLACE, settings: { ...SETTINGS, locale: code } },
      'nav .views button',
    );
    add(await page.evaluate(layoutFindings));

    await page.locator('button.chip').click();
    await page.locator('dialog.catch-up[open] li').first().waitFor();
    // The close button, first in the dialog, reached from the keyboard: its ring shows.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Shift+Tab');
    await page.locator('dialog.catch-up .close:focus-visible').waitFor();
    add(await page.evaluate(layoutFindings));
    await page.locator('dialog.catch-up .close').click();

    const views = page.locator('nav .views button');
    await views.nth(1).click();
    await page.locator('.calendar-view').waitFor();
    add(await page.evaluate(layoutFindings));

    await views.nth(2).click();
    await page.locator('details > summary').first().waitFor();
    await page.evaluate(() => document.querySelectorAll('details').forEach((details) => (details.open = true)));
    add(await page.evaluate(layoutFindings));

    // The list of methods, whose names hold their angles in parentheses.
    await page.locator('details button[aria-haspopup="listbox"]').first().click();
    await page.locator('[role="listbox"]:popover-open').waitFor();
    add(await page.evaluate(layoutFindings));
    await page.keyboard.press('Escape');

    // Today during fajr, whose countdown names sunrise ("Sonnenaufgang in").
    await page.clock.setFixedTime(FAJR);
    await page.reload();
    await page.locator('.mark-now').waitFor();
    add(await page.evaluate(layoutFindings));
    expect(problems).toEqual([]);
    await page.close();
  });

  it('breaks no word inside', () => {
    expect([...new Set(found.brokenWords)]).toEqual([]);
  });

  it('scrolls nothing sideways and keeps every control in the window', () => {
    expect([...new Set(found.sideways)]).toEqual([]);
  });

  it('shows the city, every chosen value and every control whole', () => {
    expect([...new Set(found.cut)]).toEqual([]);
  });

  it('reads every time in the order of its pattern', () => {
    expect([...new Set(found.timeOrder)]).toEqual([]);
  });

  it('leaves no year or era alone on a line of a heading', () => {
    expect([...new Set(found.loneYears)]).toEqual([]);
  });

  it('keeps the text over the arch clear of its outline and of the halo of now', () => {
    expect([...new Set(found.overArch)]).toEqual([]);
  });

  it('parts no number from its unit, no parenthesis and no question from its particle', () => {
    expect([...new Set(found.splitGroups)]).toEqual([]);
  });

  it('keeps a focus ring inside its dialog', () => {
    expect([...new Set(found.focusRings)]).toEqual([]);
  });
});

// A font that arrives after a text was fitted in another (the first moments
// of a page, a slow disk): the big countdown fits again once it is there.
describe('a late font', () => {
  it('leaves the countdown fitted (fa, 380×600 at 150 %)', async () => {
    const { page, problems } = await pages.openPage();
    let arrive: () => void = () => {};
    const arrived = new Promise<void>((resolve) => (arrive = resolve));
    await page.route(/vazirmatn[^/]*\.woff2$/u, async (route) => {
      await arrived;
      await route.continue();
    });
    await page.setViewportSize({ width: Math.floor(380 / 1.5), height: Math.floor(600 / 1.5) });
    await page.clock.setFixedTime(RAMADAN_EVENING);
    await openMainPage(
      page,
      pages.server.origin,
      { place: PLACE, settings: { ...SETTINGS, locale: 'fa' } },
      '.left .duration',
    );
    // Fitted in the fallback font: two frames after the first drawing.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    arrive();
    const found = await page.evaluate(layoutFindings);
    expect(found.cut).toEqual([]);
    expect(problems).toEqual([]);
  });
});
