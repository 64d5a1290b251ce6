import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { MAKKAH } from '../fixtures.ts';
import { openMainPage, servedPages, storedSection } from './page-harness.ts';

// The settings and calendar screens of the built main page in Chromium, with
// local storage (no desktop program around them).

// Friday 7 March 2025 (7 Ramadan 1446), 13:00 in Makkah.
const FRIDAY_AFTERNOON = new Date('2025-03-07T10:00:00Z');

const ISHA = {
  id: '0195678a-0000-7000-8000-000000000001',
  date: '2025-03-04',
  prayer: 'isha',
  status: 'on_time',
  updatedAt: 1_741_000_000_000,
  deletedAt: null,
};

const pages = servedPages();
let page: Page;
let problems: string[];

beforeEach(async () => {
  ({ page, problems } = await pages.openPage());
});

/** Opens the main page at a fixed time with these sections stored. */
async function load(sections: Record<string, unknown>): Promise<void> {
  await page.clock.setFixedTime(FRIDAY_AFTERNOON);
  await openMainPage(page, pages.server.origin, sections, 'nav');
}

const stored = (key: string): Promise<unknown> => storedSection(page, key);

async function show(view: 'Settings' | 'Calendar' | 'Einstellungen'): Promise<void> {
  await page.getByRole('navigation').getByRole('button', { name: view, exact: true }).click();
}

async function openSection(summary: string): Promise<void> {
  const details = page.locator('details', { has: page.locator(`summary:text-is("${summary}")`) });
  if (!(await details.evaluate((element) => (element as HTMLDetailsElement).open))) {
    await details.locator('summary').click();
  }
}

async function choose(select: string, option: string): Promise<void> {
  await page.getByRole('button', { name: select, exact: true }).click();
  await page.getByRole('listbox', { name: select }).getByRole('option', { name: option }).click();
}

const dayLabel = (date: string): Promise<string | null> =>
  page.locator(`button[data-date="${date}"]`).getAttribute('aria-label');

describe('settings in the browser', () => {
  it('keeps settings changed in Settings across a reload, the language included', async () => {
    await load({ place: MAKKAH });
    await show('Settings');
    await openSection('Reminders');
    await choose('Reminder before prayer', '10 minutes before');
    await openSection('Desktop');
    await page.getByRole('radio', { name: 'Dark' }).check();
    await expect.poll(() => stored('settings')).toMatchObject({ preReminder: 10, theme: 'dark' });

    // The page takes the new language at once and stays on Settings.
    await choose('Language', 'Deutsch');
    await page.getByRole('heading', { name: 'Einstellungen' }).waitFor();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('de');

    await page.reload();
    await page.waitForSelector('nav');
    await show('Einstellungen');
    await openSection('Erinnerungen');
    expect(await page.getByRole('button', { name: 'Erinnerung vor dem Gebet' }).textContent()).toContain('10');
    expect(await page.evaluate(() => document.body.dataset['theme'])).toBe('dark');
    expect(await stored('settings')).toMatchObject({ locale: 'de', preReminder: 10, theme: 'dark' });
    expect(problems).toEqual([]);
  });
});

describe('the calendar in the browser', () => {
  it('edits a past day and keeps the edit across a reload; a future day cannot be edited', async () => {
    await load({ place: MAKKAH });
    await show('Calendar');
    expect(await dayLabel('2025-03-05')).toBe(
      'Wednesday, March 5, 2025 · Ramadan 5, 1446 AH · Nothing recorded · Estimated',
    );
    await page.locator('button[data-date="2025-03-05"]').click();
    const editor = page.getByRole('region', { name: 'Edit day' });
    expect(await editor.getByRole('heading').textContent()).toBe('Wednesday, March 5, 2025');
    await editor.getByRole('button', { name: 'Mark Fajr as prayed' }).click();
    await editor.getByRole('button', { name: 'Fasted' }).click();
    await expect
      .poll(() => stored('records'))
      .toMatchObject({
        '2025-03-05:fajr': { status: 'on_time', deletedAt: null },
      });
    await expect.poll(() => stored('tracking')).toMatchObject({ days: { '2025-03-05': { fast: 'fasted' } } });
    expect(await dayLabel('2025-03-05')).toContain('Some prayed · Fasted');

    await page.reload();
    await page.waitForSelector('nav');
    await show('Calendar');
    expect(await dayLabel('2025-03-05')).toContain('Some prayed · Fasted');
    await page.locator('button[data-date="2025-03-05"]').click();
    expect(await editor.getByRole('button', { name: 'Unmark Fajr' }).getAttribute('aria-pressed')).toBe('true');

    await page.locator('button[data-date="2025-03-10"]').click();
    expect(await editor.count()).toBe(0);
    expect(await page.getByRole('heading', { name: 'Monday, March 10, 2025' }).isVisible()).toBe(true);
    expect(problems).toEqual([]);
  });
});

describe('export and import in the browser', () => {
  it('exports all data, deletes it, and brings it back from the file', async () => {
    await load({ place: MAKKAH, records: { '2025-03-04:isha': ISHA }, settings: { theme: 'light', preReminder: 5 } });
    await show('Settings');
    await openSection('Your data');
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Export data' }).click(),
    ]);
    expect(download.suggestedFilename()).toBe('quorvel.json');
    const file = await download.path();
    const exported = JSON.parse(readFileSync(file, 'utf8')) as Record<string, unknown>;
    expect(exported).toMatchObject({ version: 1, place: MAKKAH, records: { '2025-03-04:isha': ISHA } });

    // Everything goes; the page starts over at the first run.
    await page.getByRole('button', { name: 'Delete all data' }).click();
    await page
      .getByRole('group', { name: 'Delete all data on this device? This cannot be undone.' })
      .getByRole('button', { name: 'Confirm' })
      .click();
    const search = page.getByRole('searchbox', { name: 'Search for a city' });
    await search.waitFor();
    expect(await page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith('quorvel:')))).toEqual(
      [],
    );

    await search.fill('london');
    await page.getByRole('button', { name: /^London England/ }).click();
    await page.waitForSelector('nav');
    await show('Settings');
    await openSection('Your data');
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      page.getByLabel('Choose a file to import').click(),
    ]);
    await chooser.setFiles(file);
    const confirm = page.getByRole('group', {
      name: 'Replace all data on this device with this file? This cannot be undone.',
    });
    await confirm.getByRole('button', { name: 'Confirm' }).click();
    await page.getByRole('status').filter({ hasText: 'Import complete.' }).waitFor();
    expect(await stored('place')).toEqual(MAKKAH);
    expect(await stored('records')).toEqual({ '2025-03-04:isha': ISHA });
    expect(await stored('settings')).toMatchObject({ theme: 'light', preReminder: 5 });
    expect(await page.evaluate(() => document.body.dataset['theme'])).toBe('light');
    expect(problems).toEqual([]);
  });
});
