import { cleanup, fireEvent, render, within } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installDomPolyfills } from '../../../tests/dom-polyfills.ts';
import { MAKKAH } from '../../../tests/fixtures.ts';
import { keepTogether } from '../../i18n/typeset.ts';
import { settle } from '../../../tests/store-harness.ts';
import { renderView, type ViewOptions } from '../../../tests/view-harness.ts';
import type { Settings } from '../../state/settings.ts';
import SettingsView from './SettingsView.svelte';

beforeAll(installDomPolyfills);
afterEach(cleanup);

// Saturday 1 March 2025, noon in Makkah.
const NOON = Date.UTC(2025, 2, 1, 9, 0);

async function renderSettings(options: Partial<ViewOptions> = {}) {
  const onback = vi.fn();
  const screen = await renderView({ time: NOON, ...options }, ({ store, services, context }) =>
    render(SettingsView, { props: { place: store.place ?? MAKKAH, onback, services }, context }),
  );
  return { ...screen, onback };
}

type Screen = Awaited<ReturnType<typeof renderSettings>>;

const flush = async (): Promise<void> => {
  await settle();
  await settle();
};

async function choose(screen: Screen, select: string, option: string): Promise<void> {
  await fireEvent.click(screen.view.getByRole('button', { name: select }));
  const list = screen.view
    .getAllByRole('listbox', { hidden: true })
    .find((element) => element.getAttribute('aria-label') === select);
  if (!list) throw new Error(`no list ${select}`);
  await fireEvent.click(within(list).getByRole('option', { name: keepTogether(option), hidden: true }));
  await flush();
}

/** The settings as written to local storage. */
const saved = (screen: Screen): Partial<Settings> =>
  JSON.parse(screen.storage.getItem('quorvel:settings') ?? '{}') as Partial<Settings>;

describe('settings that map to setSettings', () => {
  it.each([
    ['Asr calculation', 'Hanafi', (s: Settings) => s.calculation.madhab, 'hanafi'],
    ['High latitudes', 'Seventh of the night', (s: Settings) => s.calculation.highLatitudeRule, 'seventhOfTheNight'],
    // The adjustment is the calculation's day offset as well.
    ['Hijri date adjustment', '+1', (s: Settings) => [s.hijriAdjustment, s.calculation.hijriDayOffset], [1, 1]],
    ['Hijri date adjustment', '-1', (s: Settings) => s.hijriAdjustment, -1],
    ['Reminder before prayer', '15 minutes before', (s: Settings) => s.preReminder, 15],
    ['Language', 'Deutsch', (s: Settings) => s.locale, 'de'],
    ['Calculation method', 'Jafari (16°, 14°)', (s: Settings) => s.method, 'jafari'],
  ] as const)('%s: %s', async (select, option, read, expected) => {
    const screen = await renderSettings();
    await choose(screen, select, option);
    expect(read(screen.store.settings)).toEqual(expected);
    expect(read(saved(screen) as Settings)).toEqual(expected);
  });

  it('offers the place’s own method first and stores null for it', async () => {
    const screen = await renderSettings({ stored: { settings: { method: 'karachi' } } });
    const trigger = screen.view.getByRole('button', { name: 'Calculation method' });
    expect(trigger.textContent).toContain('University of Islamic Sciences, Karachi');
    await choose(screen, 'Calculation method', 'Country default · Umm al-Qura University, Makkah');
    expect(screen.store.settings.method).toBeNull();
    expect(saved(screen).method).toBeNull();
  });

  it('writes the switches and the theme', async () => {
    const screen = await renderSettings();
    await fireEvent.click(screen.view.getByRole('switch', { name: 'Play a sound' }));
    await flush();
    await fireEvent.click(screen.view.getByRole('switch', { name: keepTogether('Warn 30 min before a prayer ends') }));
    await flush();
    await fireEvent.click(screen.view.getByRole('radio', { name: 'Dark' }));
    await flush();
    expect(saved(screen)).toMatchObject({ sound: false, closingWarning: false, theme: 'dark' });
    expect((screen.view.getByRole('radio', { name: 'Dark' }) as HTMLInputElement).checked).toBe(true);
  });

  it('keeps every change made while the ones before it are still being saved', async () => {
    const screen = await renderSettings({ desktop: true });
    const release = screen.native.hold('save_state');
    await fireEvent.click(screen.view.getByRole('switch', { name: 'Play a sound' }));
    await fireEvent.click(screen.view.getByRole('switch', { name: keepTogether('Warn 30 min before a prayer ends') }));
    await fireEvent.click(screen.view.getByRole('button', { name: 'Fajr: Increase' }));
    await fireEvent.click(screen.view.getByRole('button', { name: 'Fajr: Increase' }));
    await fireEvent.click(screen.view.getByRole('radio', { name: 'Dark' }));
    await fireEvent.click(screen.view.getByRole('checkbox', { name: 'Isha' }));
    await choose(screen, 'Reminder before prayer', '15 minutes before');
    release();
    for (let turn = 0; turn < 8; turn++) await flush();
    const expected = {
      sound: false,
      closingWarning: false,
      theme: 'dark',
      focusPrayers: ['isha'],
      preReminder: 15,
      calculation: { adjustments: { fajr: 2 } },
    };
    expect(screen.native.settings).toMatchObject(expected);
    expect(screen.store.settings).toMatchObject(expected);
    expect(within(screen.view.getByRole('group', { name: 'Fajr' })).getByText('+2')).toBeTruthy();
  });

  it('steps a time adjustment by one minute, within ±30', async () => {
    const adjustments = { fajr: 29, sunrise: 0, dhuhr: 0, asr: 0, maghrib: 0, isha: -30 };
    const screen = await renderSettings({ stored: { settings: { calculation: { adjustments } } } });
    const plus = screen.view.getByRole('button', { name: 'Fajr: Increase' }) as HTMLButtonElement;
    expect(plus.disabled).toBe(false);
    await fireEvent.click(plus);
    await flush();
    expect(screen.store.settings.calculation.adjustments.fajr).toBe(30);
    expect(plus.disabled).toBe(true);
    expect(within(screen.view.getByRole('group', { name: 'Fajr' })).getByText('+30')).toBeTruthy();
    expect((screen.view.getByRole('button', { name: 'Isha: Decrease' }) as HTMLButtonElement).disabled).toBe(true);
    await fireEvent.click(screen.view.getByRole('button', { name: 'Sunrise: Decrease' }));
    await flush();
    expect(saved(screen).calculation?.adjustments).toEqual({ ...adjustments, fajr: 30, sunrise: -1 });
  });

  it('keeps at most two focus prayers and clears them', async () => {
    const screen = await renderSettings();
    const box = (name: string) => screen.view.getByRole('checkbox', { name }) as HTMLInputElement;
    await fireEvent.click(box('Isha'));
    await flush();
    await fireEvent.click(box('Fajr'));
    await flush();
    expect(screen.store.settings.focusPrayers).toEqual(['isha', 'fajr']);
    expect(['Dhuhr', 'Asr', 'Maghrib'].map((name) => box(name).disabled)).toEqual([true, true, true]);
    expect(box('Isha').disabled).toBe(false);
    await fireEvent.click(box('Isha'));
    await flush();
    expect(screen.store.settings.focusPrayers).toEqual(['fajr']);
    expect(box('Dhuhr').disabled).toBe(false);
    await fireEvent.click(screen.view.getByRole('button', { name: 'All prayer reminders' }));
    await flush();
    expect(saved(screen).focusPrayers).toEqual([]);
    expect(screen.view.queryByRole('button', { name: 'All prayer reminders' })).toBeNull();
  });

  it('shows the Friday minutes only while the Friday reminder is on', async () => {
    const screen = await renderSettings();
    expect(screen.view.queryByRole('button', { name: 'Minutes before' })).toBeNull();
    await fireEvent.click(screen.view.getByRole('switch', { name: 'Jumu’ah reminder' }));
    await flush();
    await choose(screen, 'Minutes before', '45 minutes before');
    expect(saved(screen)).toMatchObject({ jumuahReminder: true, jumuahMinutes: 45 });
  });
});

describe('the desktop settings', () => {
  it('outside the program: the two switches are disabled and described, and no update is asked for', async () => {
    const screen = await renderSettings();
    for (const name of ['Launch at sign-in', 'Automatic updates']) {
      const toggle = screen.view.getByRole('switch', { name }) as HTMLInputElement;
      expect(toggle.disabled).toBe(true);
      expect(toggle.getAttribute('aria-describedby')).toBe('desktop-only');
    }
    expect(document.getElementById('desktop-only')?.textContent).toBe('Available in the desktop app');
    const check = screen.view.getByRole('button', { name: 'Check for updates' }) as HTMLButtonElement;
    expect(check.disabled).toBe(true);
    expect(screen.updater.calls).toEqual([]);
  });

  it('inside the program: start at login goes to the native side with the save', async () => {
    const screen = await renderSettings({ desktop: true });
    const autostart = screen.view.getByRole('switch', { name: 'Launch at sign-in' }) as HTMLInputElement;
    expect(autostart.disabled).toBe(false);
    expect(autostart.hasAttribute('aria-describedby')).toBe(false);
    expect(document.getElementById('desktop-only')).toBeNull();
    await fireEvent.click(autostart);
    await flush();
    expect(screen.native.autostart).toBe(true);
    expect(screen.native.settings).toMatchObject({ autostart: true });
  });

  it('updated by the system’s package manager: it says so and offers no update switch or button', async () => {
    const screen = await renderSettings({ desktop: true, updaterSource: 'package' });
    expect(screen.view.queryByRole('switch', { name: 'Automatic updates' })).toBeNull();
    expect(screen.view.getByRole('switch', { name: 'Launch at sign-in' })).toBeTruthy();
    const panel = screen.view.container.querySelector('.updates') as HTMLElement;
    expect(within(panel).queryByRole('button')).toBeNull();
    expect(within(panel).getByText('Updates come through your system’s package manager.')).toBeTruthy();
    expect(within(panel).getByText('0.2.1')).toBeTruthy();
    expect(screen.updater.calls).toEqual(['updater_status', 'updater_source']);
  });

  it('a refused save leaves every control on the value in force', async () => {
    const screen = await renderSettings({ desktop: true });
    screen.native.failNext('save_state', 'Invalid data');
    await fireEvent.click(screen.view.getByRole('radio', { name: 'Light' }));
    await flush();
    expect(screen.store.settings.theme).toBe('system');
    expect((screen.view.getByRole('radio', { name: 'Light' }) as HTMLInputElement).checked).toBe(false);
    expect((screen.view.getByRole('radio', { name: 'System' }) as HTMLInputElement).checked).toBe(true);
    screen.native.failNext('save_state', 'Invalid data');
    await fireEvent.click(screen.view.getByRole('checkbox', { name: 'Asr' }));
    await flush();
    expect((screen.view.getByRole('checkbox', { name: 'Asr' }) as HTMLInputElement).checked).toBe(false);
    expect(screen.store.error).toBe('Something went wrong. Try again.');
  });

  it('goes back to today', async () => {
    const screen = await renderSettings();
    await fireEvent.click(screen.view.getByRole('button', { name: 'Back to today' }));
    expect(screen.onback).toHaveBeenCalledOnce();
  });
});

describe('About', () => {
  it('credits the data and every embedded font, and opens pages in a new tab that learns nothing of this one', async () => {
    const screen = await renderSettings();
    const credits = [...screen.view.container.querySelectorAll('.credits li')].map((item) =>
      item.textContent?.replace(/\s+/g, ' ').trim(),
    );
    expect(credits).toEqual([
      'GeoNames — CC BY 4.0',
      'Countries — MIT',
      'adhan-js — MIT',
      'Readex Pro — SIL OFL 1.1',
      'Vazirmatn — SIL OFL 1.1',
      'Noto Sans Arabic — SIL OFL 1.1',
      'Noto Sans Bengali — SIL OFL 1.1',
      'Noto Sans — SIL OFL 1.1',
    ]);
    // Name first whatever the page's direction, and a licence's name in one piece.
    for (const item of screen.view.container.querySelectorAll('.credits li')) {
      expect(item.querySelector(':scope > bdi[dir="ltr"]')?.textContent).toBe(item.textContent);
    }
    expect(screen.view.getByRole('link', { name: 'CC\u00a0BY\u00a04.0' })).toBeDefined();
    expect(screen.view.getByRole('link', { name: 'adhan-js — MIT' })).toBeDefined();
    expect(screen.view.getAllByRole('link', { name: /— SIL\u00a0OFL\u00a01\.1$/u })).toHaveLength(5);
    expect(screen.view.getByText('0.2.1').closest('p')?.textContent).toBe('Quorvel 0.2.1');
    await fireEvent.click(screen.view.getByRole('button', { name: 'Support Quorvel' }));
    expect(screen.services.openWindow).toHaveBeenCalledExactlyOnceWith(
      'https://quorvel.com/support',
      '_blank',
      'noopener,noreferrer',
    );
  });

  // A distribution's package has no updater: nothing in it connects.
  it.each([
    ['feed', 'Prayer times and tracking work offline; only the updater connects to the internet.'],
    ['package', 'Prayer times and tracking work offline; the app never connects to the internet.'],
  ])('updated through the %s, it says what connects to the internet', async (updaterSource, said) => {
    const screen = await renderSettings({ desktop: true, updaterSource });
    const privacy = [...screen.view.container.querySelectorAll('.about p')]
      .map((paragraph) => paragraph.textContent ?? '')
      .filter((text) => text.startsWith('Free and accountless. Your data stays on this device.'));
    expect(privacy).toHaveLength(1);
    expect(privacy[0]?.endsWith(said)).toBe(true);
  });

  it('inside the program hands the pages to the browser', async () => {
    const screen = await renderSettings({ desktop: true });
    await fireEvent.click(screen.view.getByRole('button', { name: 'Support Quorvel' }));
    await fireEvent.click(screen.view.getByRole('link', { name: /^CC\sBY\s4\.0$/u }));
    await flush();
    expect(screen.native.opened).toEqual([
      'https://quorvel.com/support',
      'https://creativecommons.org/licenses/by/4.0/',
    ]);
    expect(screen.services.openWindow).not.toHaveBeenCalled();
  });
});
