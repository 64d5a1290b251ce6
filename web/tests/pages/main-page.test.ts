import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { keepTogether } from '../../src/i18n/typeset.ts';
import { MAKKAH } from '../fixtures.ts';
import { openMainPage, servedPages, storedSection } from './page-harness.ts';

// Every colour token of the main window: [name, dark, light].
const THEME_TOKENS: readonly (readonly [string, string, string])[] = [
  ['--night', '#0e1014', '#f2eee5'],
  ['--surface', '#171a20', '#fbf9f4'],
  ['--fast-surface', '#1a1c27', '#eae1d4'],
  ['--raised', '#1d2128', '#fbf9f4'],
  ['--popover', '#262b34', '#ffffff'],
  ['--inset', '#101318', '#e9e4da'],
  ['--line', '#2a2e37', '#d9d3c6'],
  ['--chalk', '#ece7dc', '#17191e'],
  ['--mist', '#a4a9b3', '#5e636d'],
  ['--on-accent', '#0e1014', '#ffffff'],
  ['--sage', '#a7bba5', '#496346'],
  ['--terracotta', '#d8a28b', '#895036'],
  ['--error', '#ffb4ba', '#ac2541'],
  ['--fill-hover-mix', 'white', 'black'],
  ['--sky-fajr', '#8e96e8', '#4a53b8'],
  ['--fill-fajr', '#8e96e8', '#4a53b8'],
  ['--sky-dhuhr', '#8cc4e8', '#24658f'],
  ['--fill-dhuhr', '#8cc4e8', '#24658f'],
  ['--sky-asr', '#e7b067', '#885014'],
  ['--fill-asr', '#e7b067', '#885014'],
  ['--sky-maghrib', '#e8826f', '#993d2f'],
  ['--fill-maghrib', '#e8826f', '#993d2f'],
  ['--sky-isha', '#a99bea', '#6650c2'],
  ['--fill-isha', '#a99bea', '#6650c2'],
  ['--window-close', '#c42b1c', '#c42b1c'],
  ['--on-window-close', '#ffffff', '#ffffff'],
];

const FIXED_TOKENS: Readonly<Record<string, string>> = {
  '--overlay-sky-fajr': '#8e96e8',
  '--overlay-sky-dhuhr': '#8cc4e8',
  '--overlay-sky-asr': '#e7b067',
  '--overlay-sky-maghrib': '#e8826f',
  '--overlay-sky-isha': '#a99bea',
  '--overlay-surface': '#171a20',
  '--overlay-text': '#ece7dc',
  '--overlay-muted': '#b1b5bf',
  '--overlay-line': '#383d48',
  '--text-xs': '0.75rem',
  '--text-sm': '0.875rem',
  '--text-md': '0.9375rem',
  '--text-display': '3.25rem',
  '--space-1': '4px',
  '--space-2': '8px',
  '--space-3': '12px',
  '--space-4': '16px',
  '--space-6': '24px',
  '--radius-pill': '999px',
  '--radius-md': '12px',
  '--today-arch-width': '280px',
};

const DARK_BACKGROUND = 'rgb(14, 16, 20)';
const LIGHT_BACKGROUND = 'rgb(242, 238, 229)';

// Friday 7 March 2025, 13:00 in Makkah: Jumu'ah is open.
const FRIDAY_AFTERNOON = new Date('2025-03-07T10:00:00Z');

const pages = servedPages();
let page: Page;
let problems: string[];

beforeEach(async () => {
  ({ page, problems } = await pages.openPage());
  page.on('requestfailed', (request) => {
    // A navigation of the test aborts what the page was still loading.
    const error = request.failure()?.errorText;
    if (error !== 'net::ERR_ABORTED') problems.push(`${request.url()} ${error}`);
  });
});

/** Opens the main page with these sections stored, the clock fixed at `time` when given. */
async function load(sections: Record<string, unknown> = {}, time?: Date): Promise<void> {
  if (time) await page.clock.setFixedTime(time);
  await openMainPage(page, pages.server.origin, sections, sections['place'] ? 'nav' : 'input[type="search"]');
}

const stored = (key: string): Promise<unknown> => storedSection(page, key);

/**
 * The tokens whose values differ from the table's, both sides resolved by the
 * browser (the minifier writes #ffffff as #fff and 0.75rem as .75rem).
 */
function tokenMismatches(target: Page, expected: Readonly<Record<string, string>>): Promise<string[]> {
  return target.evaluate((table) => {
    const probe = (value: string, property: 'color' | 'width'): string => {
      const element = document.createElement('span');
      element.style.display = 'block';
      element.style.setProperty(property, value);
      document.body.append(element);
      const computed = getComputedStyle(element).getPropertyValue(property);
      element.remove();
      return computed;
    };
    const mismatches: string[] = [];
    for (const [name, literal] of Object.entries(table)) {
      const property = /^(#|[a-z]+$)/.test(literal) ? 'color' : 'width';
      const actual = probe(`var(${name})`, property);
      if (getComputedStyle(document.body).getPropertyValue(name).trim() === '' || actual !== probe(literal, property)) {
        mismatches.push(`${name}: ${actual}, expected ${literal}`);
      }
    }
    return mismatches;
  }, expected);
}

const bodyBackground = (target: Page): Promise<string> =>
  target.evaluate(() => getComputedStyle(document.body).backgroundColor);

const dark = Object.fromEntries(THEME_TOKENS.map(([name, value]) => [name, value]));
const light = Object.fromEntries(THEME_TOKENS.map(([name, , value]) => [name, value]));

describe('the built main page in a browser', () => {
  it('loads from local storage with the shared style sheet and the font', async () => {
    await load();
    expect(await page.getByRole('heading', { name: 'Choose your city' }).isVisible()).toBe(true);
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir])).toEqual([
      'en',
      'ltr',
    ]);
    expect(await page.evaluate(() => document.body.dataset['theme'])).toBe('system');
    expect(await tokenMismatches(page, FIXED_TOKENS)).toEqual([]);
    const font = await page.evaluate(async () => {
      await document.fonts.ready;
      return {
        family: getComputedStyle(document.body).fontFamily,
        loaded: [...document.fonts].filter((face) => face.status === 'loaded').map((face) => face.unicodeRange),
      };
    });
    expect(font.family.startsWith('"Readex Pro Variable", "Nirmala UI", "Segoe UI"')).toBe(true);
    // The Latin subset (the printable ASCII and Latin-1 characters it has) is loaded for the Latin text shown.
    expect(font.loaded.some((range) => range.split(', ').includes('U+20-7E'))).toBe(true);
    expect(problems).toEqual([]);
  });

  it('draws its first screen once, in the stored language, fetching each script once', async () => {
    const scripts: string[] = [];
    page.on('request', (request) => {
      if (request.resourceType() === 'script') scripts.push(new URL(request.url()).pathname);
    });
    // Whether the loading note or any other screen was in the document before the first screen.
    await page.addInitScript(() => {
      const seen: string[] = [];
      (window as unknown as { seen: string[] }).seen = seen;
      new MutationObserver(() => {
        const app = document.getElementById('app');
        if (app?.querySelector('.loading')) seen.push('loading');
        if (app?.querySelector('nav') && !seen.includes('nav')) seen.push('nav');
      }).observe(document, { childList: true, subtree: true });
    });
    await load({ place: MAKKAH, settings: { locale: 'de' } }, FRIDAY_AFTERNOON);
    expect(await page.getByRole('navigation').getAttribute('aria-label')).toBe('Hauptmenü');
    expect(await page.evaluate(() => (window as unknown as { seen: string[] }).seen)).toEqual(['nav']);
    expect(scripts.length).toBe(new Set(scripts).size);
    // The stored language's bundle, and the system's, asked for before the stored state was read.
    const bundles = scripts.map((path) => /^\/assets\/([a-z]{2})-[\w-]+\.js$/.exec(path)?.[1]).filter(Boolean);
    expect(bundles.sort()).toEqual(['de', 'en']);
    expect(problems).toEqual([]);
  });

  it('first run: a chosen city is stored and Today shows its prayers', async () => {
    await load();
    const search = page.getByRole('searchbox', { name: 'Search for a city' });
    await expect.poll(() => search.evaluate((field) => field === document.activeElement)).toBe(true);
    await search.fill('mecca');
    await page.getByRole('button', { name: /^Mecca Mecca Region, Saudi Arabia/ }).click();
    await page.getByRole('button', { name: 'Change city, currently Mecca' }).waitFor();
    expect(await stored('place')).toMatchObject({ name: 'Mecca', countryCode: 'SA', timezone: 'Asia/Riyadh' });
    expect(await page.locator('ol li .name').allTextContents()).toHaveLength(5);
    expect(await page.getByRole('navigation', { name: 'Main' }).isVisible()).toBe(true);
    expect(problems).toEqual([]);
  });

  it('keeps a saved setting across a reload', async () => {
    await load();
    const trigger = page.getByRole('button', { name: 'Calculation method' });
    await trigger.click();
    await page.getByRole('option', { name: 'Morocco (19°, 17°)' }).click();
    await expect.poll(() => stored('settings')).toMatchObject({ method: 'morocco' });
    await page.reload();
    await page.waitForSelector('input[type="search"]');
    // Set as the page sets it: no line break inside the parenthesis.
    expect(await trigger.textContent()).toContain(keepTogether('Morocco (19°, 17°)'));
    expect(problems).toEqual([]);
  });

  it('opens the method list with Space once, and types ahead', async () => {
    await load();
    const trigger = page.getByRole('button', { name: 'Calculation method' });
    await trigger.focus();
    await page.keyboard.press(' ');
    const list = page.getByRole('listbox', { name: 'Calculation method' });
    expect(await list.isVisible()).toBe(true);
    expect(await trigger.getAttribute('aria-expanded')).toBe('true');
    await page.keyboard.type('mo');
    const active = await list.getAttribute('aria-activedescendant');
    expect(await page.locator(`[id="${active}"]`).textContent()).toContain('Morocco');
    await page.keyboard.press('Escape');
    expect(await list.isVisible()).toBe(false);
    expect(await trigger.evaluate((element) => element === document.activeElement)).toBe(true);
    // A click outside closes the list by itself.
    await trigger.click();
    expect(await list.isVisible()).toBe(true);
    await page.mouse.click(5, 600);
    // The popover reports its light dismiss with an event that comes a moment later.
    await expect.poll(() => list.isVisible()).toBe(false);
    await expect.poll(() => trigger.getAttribute('aria-expanded')).toBe('false');
    expect(problems).toEqual([]);
  });

  it('marks a prayer from Today, and the mark survives a reload', async () => {
    await load({ place: MAKKAH }, FRIDAY_AFTERNOON);
    expect(await page.getByRole('status').textContent()).toContain('Jumu’ah is now');
    await page.getByRole('button', { name: 'Mark prayed' }).click();
    const mark = page.getByRole('button', { name: 'Unmark Jumu’ah' });
    await mark.waitFor();
    expect(await mark.getAttribute('aria-pressed')).toBe('true');
    expect(await stored('records')).toMatchObject({
      '2025-03-07:dhuhr': { date: '2025-03-07', prayer: 'dhuhr', status: 'on_time', deletedAt: null },
    });
    await page.reload();
    await page.waitForSelector('nav');
    expect(await page.getByRole('button', { name: 'Unmark Jumu’ah' }).getAttribute('aria-pressed')).toBe('true');
    expect(await page.locator('svg.arch polygon').count()).toBe(1);
    expect(problems).toEqual([]);
  });

  it('offers the catch-up review of unanswered prayers and puts it off for an hour', async () => {
    const record = (date: string) => ({
      id: '0195520a-b000-7000-8000-000000000001'.replace(/1$/, date.slice(-1)),
      date,
      prayer: 'isha',
      status: 'on_time',
      updatedAt: 1_740_000_000_000,
      deletedAt: null,
    });
    await load(
      { place: MAKKAH, settings: { focusPrayers: ['isha'] }, records: { '2025-03-04:isha': record('2025-03-04') } },
      FRIDAY_AFTERNOON,
    );
    const chip = page.getByRole('button', { name: 'Catch up: 2' });
    await chip.click();
    const dialog = page.getByRole('dialog', { name: 'Catch up' });
    expect(await dialog.isVisible()).toBe(true);
    expect(
      await dialog.locator('li time').evaluateAll((times) => times.map((time) => time.getAttribute('datetime'))),
    ).toEqual(['2025-03-05', '2025-03-06']);
    await dialog.locator('li').first().getByRole('button', { name: 'Not prayed' }).click();
    await page.getByRole('button', { name: 'Catch up: 1' }).waitFor();
    expect(await stored('records')).toMatchObject({ '2025-03-05:isha': { status: 'missed', deletedAt: null } });

    await dialog.getByRole('button', { name: 'Later · 1h' }).click();
    await dialog.waitFor({ state: 'hidden' });
    expect(await page.getByRole('button', { name: /^Catch up/ }).count()).toBe(0);
    expect(await stored('settings')).toMatchObject({ catchUpDeferredUntil: FRIDAY_AFTERNOON.getTime() + 3_600_000 });
    expect(problems).toEqual([]);
  });

  it('turns right-to-left in Arabic, and lists open from the trigger’s end', async () => {
    await load({ settings: { locale: 'ar' } });
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir])).toEqual([
      'ar',
      'rtl',
    ]);
    const trigger = page.getByRole('button', { name: 'طريقة الحساب' });
    await trigger.click();
    const list = page.getByRole('listbox');
    const [triggerBox, listBox] = [await trigger.boundingBox(), await list.boundingBox()];
    expect(listBox && triggerBox && Math.round(listBox.x + listBox.width)).toBe(
      triggerBox && Math.round(triggerBox.x + triggerBox.width),
    );
    expect(await list.getAttribute('dir')).toBe('rtl');
    expect(problems).toEqual([]);
  });

  it('applies the tokens of the theme chosen, following the system for "system"', async () => {
    await load();
    await page.emulateMedia({ colorScheme: 'dark' });
    expect(await tokenMismatches(page, dark)).toEqual([]);
    expect(await bodyBackground(page)).toBe(DARK_BACKGROUND);

    // "system" follows the system's appearance live, without a reload.
    await page.emulateMedia({ colorScheme: 'light' });
    expect(await tokenMismatches(page, light)).toEqual([]);
    expect(await bodyBackground(page)).toBe(LIGHT_BACKGROUND);

    await load({ settings: { theme: 'dark' } });
    expect(await page.evaluate(() => document.body.dataset['theme'])).toBe('dark');
    expect(await tokenMismatches(page, dark)).toEqual([]);
    expect(await bodyBackground(page)).toBe(DARK_BACKGROUND);
    expect(await page.evaluate(() => getComputedStyle(document.body).colorScheme)).toBe('dark');

    await page.emulateMedia({ colorScheme: 'dark' });
    await load({ settings: { theme: 'light' } });
    expect(await tokenMismatches(page, light)).toEqual([]);
    expect(await bodyBackground(page)).toBe(LIGHT_BACKGROUND);
    expect(await page.evaluate(() => getComputedStyle(document.body).colorScheme)).toBe('light');
    expect(problems).toEqual([]);
  });

  it('follows the system while the page has no theme yet', async () => {
    // As before the stored settings are in: the body carries no theme.
    await load({ settings: { theme: 'dark' } });
    await page.evaluate(() => delete document.body.dataset['theme']);
    await page.emulateMedia({ colorScheme: 'light' });
    expect(await bodyBackground(page)).toBe(LIGHT_BACKGROUND);
    await page.emulateMedia({ colorScheme: 'dark' });
    expect(await bodyBackground(page)).toBe(DARK_BACKGROUND);
  });

  it('keeps the overlay page dark under a light system', async () => {
    await page.emulateMedia({ colorScheme: 'light' });
    await page.goto(`${pages.server.origin}/overlay.html`);
    expect(await tokenMismatches(page, dark)).toEqual([]);
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgba(0, 0, 0, 0)');
    expect(problems).toEqual([]);
  });

  it('switches transitions off when reduced motion is asked for', async () => {
    await load();
    const duration = (): Promise<string> =>
      page.evaluate(() => getComputedStyle(document.querySelector('button') ?? document.body).transitionDuration);
    expect(await duration()).toBe('0.14s, 0.14s');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    expect(await duration()).toBe('0s');
  });
});
