import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openBrowser, serveStatic, type Browser, type StaticServer } from './page-harness.ts';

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

let server: StaticServer;
let browser: Browser;
let page: Page;
let problems: string[];

beforeAll(async () => {
  server = await serveStatic();
  browser = await openBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

beforeEach(async () => {
  page = await browser.context.newPage();
  problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => {
    // Failed loads are taken from the responses, which name the file.
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
      problems.push(message.text());
    }
  });
  page.on('response', (response) => {
    // The browser asks for an icon that the program never serves.
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) {
      problems.push(`${response.status()} ${response.url()}`);
    }
  });
  page.on('requestfailed', (request) => problems.push(`${request.url()} ${request.failure()?.errorText}`));
  await page.goto(`${server.origin}/index.html`);
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitForSelector('[data-place]');
});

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

async function chooseTheme(label: string): Promise<void> {
  await page.getByLabel(label, { exact: true }).check();
  await page.waitForFunction(
    (theme) => document.body.dataset['theme'] === theme,
    label.toLowerCase(),
  );
}

const dark = Object.fromEntries(THEME_TOKENS.map(([name, value]) => [name, value]));
const light = Object.fromEntries(THEME_TOKENS.map(([name, , value]) => [name, value]));

describe('the built main page in a browser', () => {
  it('loads from local storage with the shared style sheet and the font', async () => {
    expect(await page.textContent('[data-version]')).toBe('web');
    expect(await page.textContent('[data-place]')).toBe('—');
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
    // The Latin subset (U+0000-00FF) is loaded for the Latin text shown.
    expect(font.loaded.some((range) => range.startsWith('U+0-FF'))).toBe(true);
    expect(problems).toEqual([]);
  });

  it('keeps a saved setting across a reload', async () => {
    await chooseTheme('Dark');
    await page.waitForFunction(() => localStorage.getItem('quorvel:settings')?.includes('"theme":"dark"'));
    await page.reload();
    await page.waitForSelector('[data-place]');
    expect(await page.evaluate(() => document.body.dataset['theme'])).toBe('dark');
    expect(await page.getByLabel('Dark', { exact: true }).isChecked()).toBe(true);
    expect(problems).toEqual([]);
  });

  it('applies the tokens of the theme chosen, following the system for "system"', async () => {
    await page.emulateMedia({ colorScheme: 'dark' });
    expect(await tokenMismatches(page, dark)).toEqual([]);
    expect(await bodyBackground(page)).toBe(DARK_BACKGROUND);

    // "system" follows the system's appearance live, without a reload.
    await page.emulateMedia({ colorScheme: 'light' });
    expect(await tokenMismatches(page, light)).toEqual([]);
    expect(await bodyBackground(page)).toBe(LIGHT_BACKGROUND);

    await chooseTheme('Dark');
    expect(await tokenMismatches(page, dark)).toEqual([]);
    expect(await bodyBackground(page)).toBe(DARK_BACKGROUND);
    expect(await page.evaluate(() => getComputedStyle(document.body).colorScheme)).toBe('dark');

    await page.emulateMedia({ colorScheme: 'dark' });
    await chooseTheme('Light');
    expect(await tokenMismatches(page, light)).toEqual([]);
    expect(await bodyBackground(page)).toBe(LIGHT_BACKGROUND);
    expect(await page.evaluate(() => getComputedStyle(document.body).colorScheme)).toBe('light');
    expect(problems).toEqual([]);
  });

  it('keeps the overlay page dark under a light system', async () => {
    await page.emulateMedia({ colorScheme: 'light' });
    await page.goto(`${server.origin}/overlay.html`);
    expect(await tokenMismatches(page, dark)).toEqual([]);
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgba(0, 0, 0, 0)');
    expect(problems).toEqual([]);
  });

  it('switches transitions off when reduced motion is asked for', async () => {
    const duration = (): Promise<string> =>
      page.evaluate(() => getComputedStyle(document.querySelector('button') ?? document.body).transitionDuration);
    await page.fill('input[type="search"]', '');
    await page.evaluate(() => {
      const button = document.createElement('button');
      button.textContent = 'x';
      document.getElementById('app')?.append(button);
    });
    expect(await duration()).toBe('0.14s, 0.14s');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    expect(await duration()).toBe('0s');
  });
});
