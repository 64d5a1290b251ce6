import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { ARCH, archArcPoint } from '../../src/calc/arch.ts';
import { LANGUAGES } from '../../src/i18n/languages.ts';
import { LONDON } from '../fixtures.ts';
import { openMainPage, servedPages } from './page-harness.ts';

// The main page in every language at the main window's minimum width, in
// Chromium: the big countdown reads in the language's order and stays inside
// the arch, and Arabic, Persian and Urdu are drawn with the faces that have
// all their letters and digits apart.

// 20 December 2025, 19:00 in London: isha is open and fajr is over 11 hours
// away, so the countdown has two-digit hours and minutes.
const WINTER_EVENING = new Date('2025-12-20T19:00:00Z');
const MIN_WIDTH = 380;

// The face each language's text is drawn with first.
const FIRST_FAMILY: Readonly<Record<string, string>> = {
  ar: 'Noto Sans Arabic Variable',
  fa: 'Vazirmatn Variable',
  ur: 'Noto Sans Arabic Variable',
  bn: 'Noto Sans Bengali Variable',
};

const pages = servedPages();
let page: Page;
let problems: string[];

beforeEach(async () => {
  ({ page, problems } = await pages.openPage());
  await page.setViewportSize({ width: MIN_WIDTH, height: 760 });
});

async function load(code: string): Promise<void> {
  await page.clock.setFixedTime(WINTER_EVENING);
  await openMainPage(page, pages.server.origin, { place: LONDON, settings: { locale: code } }, '.left .duration');
}

/** The x range inside the arch's outline at height y, in the arch's own units. */
function insideAt(y: number): [number, number] {
  if (y >= ARCH.spring) return [ARCH.side, ARCH.width - ARCH.side];
  let low = 0;
  let high = 1;
  for (let step = 0; step < 40; step += 1) {
    const middle = (low + high) / 2;
    // The left arc rises from the spring (u = 0) to the apex (u = 1).
    if (archArcPoint(middle).y > y) low = middle;
    else high = middle;
  }
  const x = archArcPoint(low).x;
  return [x, ARCH.width - x];
}

interface Layout {
  dir: string;
  arch: { left: number; top: number; width: number };
  countdown: { left: number; right: number; top: number };
  parts: { left: number; right: number; gap: number }[];
  family: string;
  text: string;
}

const layout = (): Promise<Layout> =>
  page.evaluate(async () => {
    await document.fonts.ready;
    const box = (selector: string): DOMRect => {
      const element = document.querySelector(selector);
      if (!element) throw new Error(`no ${selector}`);
      return element.getBoundingClientRect();
    };
    const arch = box('svg.arch');
    const countdown = box('.left .duration');
    const element = document.querySelector('.left .duration');
    return {
      dir: document.documentElement.dir,
      arch: { left: arch.left, top: arch.top, width: arch.width },
      countdown: { left: countdown.left, right: countdown.right, top: countdown.top },
      parts: [...document.querySelectorAll('.left .duration .part')].map((part) => {
        const rect = part.getBoundingClientRect();
        const value = part.querySelector('.value')?.getBoundingClientRect();
        const unitElement = part.querySelector('.unit');
        const unit = unitElement?.getBoundingClientRect();
        // The room between the number and its unit, on whichever side the unit
        // stands; a unit that is a word brings its own space.
        const gap = /^\s/u.test(unitElement?.textContent ?? '')
          ? Infinity
          : value && unit
            ? Math.max(unit.left - value.right, value.left - unit.right)
            : 0;
        return { left: rect.left, right: rect.right, gap };
      }),
      family: element ? getComputedStyle(element).fontFamily : '',
      text: element?.textContent ?? '',
    };
  });

describe('the countdown in every language at the minimum width', () => {
  it.each(LANGUAGES.map((language) => language.code))('%s', async (code) => {
    await load(code);
    const seen = await layout();
    expect(seen.parts).toHaveLength(2);

    // Inside the arch, at the height of the countdown's top (the narrowest part).
    const scale = seen.arch.width / ARCH.width;
    const [inner, outer] = insideAt((seen.countdown.top - seen.arch.top) / scale);
    expect(seen.countdown.left, seen.text).toBeGreaterThanOrEqual(seen.arch.left + inner * scale);
    expect(seen.countdown.right, seen.text).toBeLessThanOrEqual(seen.arch.left + outer * scale);

    // Hours first in the reading order: from the right in a right-to-left
    // page, else from the left.
    const [hours, minutes] = seen.parts.map((part) => part.left);
    if (seen.dir === 'rtl') expect(hours, seen.text).toBeGreaterThan(minutes ?? Infinity);
    else expect(hours, seen.text).toBeLessThan(minutes ?? -Infinity);
    // In a right-to-left page no unit touches its number (a one-letter unit would read as a word).
    if (seen.dir === 'rtl') {
      for (const part of seen.parts) expect(part.gap, seen.text).toBeGreaterThanOrEqual(3);
    }

    const first = FIRST_FAMILY[code] ?? 'Readex Pro Variable';
    expect(seen.family.startsWith(`"${first}"`), seen.family).toBe(true);
    expect(problems).toEqual([]);
  });
});

describe('Persian and Urdu faces', () => {
  it.each([
    ['fa', 'Vazirmatn Variable'],
    ['ur', 'Noto Sans Arabic Variable'],
  ])('%s loads %s and not the faces of other languages', async (code, family) => {
    await load(code);
    const loaded = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((face) => face.status === 'loaded').map((face) => face.family);
    });
    expect(loaded).toContain(family);
    for (const other of ['Vazirmatn Variable', 'Noto Sans Arabic Variable', 'Noto Sans Bengali Variable']) {
      if (other !== family) expect(loaded).not.toContain(other);
    }
  });

  it('names each language in the picker in its own language and face', async () => {
    await load('en');
    await page.getByRole('button', { name: 'Settings' }).click();
    // Settings loads when first opened.
    await page.locator('[role="option"] span[lang]').first().waitFor({ state: 'attached' });
    const names = await page.evaluate(() =>
      [...document.querySelectorAll('[role="option"] span[lang]')].map((name) => [
        name.getAttribute('lang'),
        getComputedStyle(name).fontFamily.split(',')[0]?.replaceAll('"', ''),
      ]),
    );
    expect(Object.fromEntries(names)).toMatchObject({
      fa: 'Vazirmatn Variable',
      ur: 'Noto Sans Arabic Variable',
      bn: 'Noto Sans Bengali Variable',
      ar: 'Noto Sans Arabic Variable',
      en: 'Readex Pro Variable',
    });
  });
});
