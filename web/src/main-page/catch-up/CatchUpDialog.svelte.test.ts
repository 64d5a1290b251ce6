import { cleanup, fireEvent, within } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installDomPolyfills } from '../../../tests/dom-polyfills.ts';
import { MAKKAH, record } from '../../../tests/fixtures.ts';
import { flush, renderApp, type Screen } from '../../../tests/screen-harness.ts';
import type { FakeNative } from '../../../tests/fake-native.ts';
import { setLocalePreference } from '../../i18n/locale.svelte.ts';

beforeAll(installDomPolyfills);
afterEach(() => {
  cleanup();
  setLocalePreference('system');
});

const HOUR = 3_600_000;
// Saturday 1 March 2025 (1 Ramadan 1446) in Makkah: 19:00, after maghrib, and noon.
const RAMADAN_EVENING = Date.UTC(2025, 2, 1, 16, 0);
const NOON = Date.UTC(2025, 2, 1, 9, 0);

async function open(time: number, prepare: (native: FakeNative) => void): Promise<Screen> {
  return renderApp(time, (native) => {
    native.place = { ...MAKKAH };
    prepare(native);
  });
}

const chip = (screen: Screen) => screen.view.queryByRole('button', { name: /^Catch up:/ });
const dialog = (screen: Screen) => screen.view.container.querySelector('dialog') as HTMLDialogElement;
const questions = (screen: Screen) =>
  within(dialog(screen))
    .queryAllByRole('listitem')
    .map((row) => [row.querySelector('.prayer')?.textContent, row.querySelector('time')?.getAttribute('datetime')]);

describe('catch-up review', () => {
  it('counts the unanswered prayers and the fast; the fasting question stands above the list', async () => {
    const screen = await open(RAMADAN_EVENING, (native) => (native.settings = { focusPrayers: ['isha'] }));
    const button = chip(screen);
    expect(button?.getAttribute('aria-label')).toBe('Catch up: 4');
    expect(button?.getAttribute('title')).toBe('Catch up');
    expect(button?.getAttribute('aria-haspopup')).toBe('dialog');
    expect(dialog(screen).open).toBe(false);

    await fireEvent.click(button as HTMLElement);
    expect(dialog(screen).open).toBe(true);
    expect(dialog(screen).getAttribute('aria-labelledby')).toBe('catch-up-title');
    expect(document.getElementById('catch-up-title')?.textContent).toBe('Catch up');
    const text = dialog(screen).textContent ?? '';
    expect(text.indexOf('Did you fast today?')).toBeLessThan(text.indexOf('Isha'));
    expect(questions(screen)).toEqual([
      ['Isha', '2025-02-26'],
      ['Isha', '2025-02-27'],
      ['Isha', '2025-02-28'],
    ]);
    expect(within(dialog(screen)).getAllByRole('listitem')[0]?.querySelector('time')?.textContent).toBe('Wed, Feb 26');

    await fireEvent.click(within(dialog(screen)).getByRole('button', { name: 'Yes' }));
    await flush();
    expect(screen.native.days.get('2025-03-01')).toMatchObject({ fast: 'fasted' });
    expect(dialog(screen).textContent).not.toContain('Did you fast today?');
    expect(chip(screen)?.getAttribute('aria-label')).toBe('Catch up: 3');

    // Persian dates the rows in the Gregorian calendar too, like the rest of the window.
    setLocalePreference('fa');
    await flush();
    expect(within(dialog(screen)).getAllByRole('listitem')[0]?.querySelector('time')?.textContent).toBe(
      'چهارشنبه ۲۶ فوریه',
    );
  });

  it('asks “Did you pray Fajr?” and names a Friday’s dhuhr Jumu’ah', async () => {
    const screen = await open(NOON, (native) => (native.settings = { focusPrayers: ['fajr', 'dhuhr'] }));
    screen.store.catchUpOpen = true;
    await flush();
    expect(questions(screen)).toEqual([
      ['Did you pray Fajr?', '2025-02-26'],
      ['Dhuhr', '2025-02-26'],
      ['Did you pray Fajr?', '2025-02-27'],
      ['Dhuhr', '2025-02-27'],
      ['Did you pray Fajr?', '2025-02-28'],
      ['Jumu’ah', '2025-02-28'],
      ['Did you pray Fajr?', '2025-03-01'],
    ]);
  });

  it('answers each prayer; the last answer leaves the dialog open saying all is caught up', async () => {
    const screen = await open(NOON, (native) => {
      native.settings = { focusPrayers: ['isha'] };
      native.records.set('2025-02-26:isha', { ...record('2025-02-26', 'isha') });
    });
    await fireEvent.click(chip(screen) as HTMLElement);
    const rows = () => within(dialog(screen)).getAllByRole('listitem');
    await fireEvent.click(within(rows()[0] as HTMLElement).getByRole('button', { name: 'Prayed' }));
    await flush();
    expect(screen.native.records.get('2025-02-27:isha')).toMatchObject({ status: 'on_time', deletedAt: null });
    expect(questions(screen)).toEqual([['Isha', '2025-02-28']]);
    await fireEvent.click(within(rows()[0] as HTMLElement).getByRole('button', { name: 'Not prayed' }));
    await flush();
    expect(screen.native.records.get('2025-02-28:isha')).toMatchObject({ status: 'missed', deletedAt: null });
    expect(dialog(screen).open).toBe(true);
    expect(within(dialog(screen)).getByRole('status').textContent).toBe('All caught up');
    expect(within(dialog(screen)).queryByRole('button', { name: 'Later · 1h' })).toBeNull();
    expect(chip(screen)).toBeNull();

    await fireEvent.click(within(dialog(screen)).getByRole('button', { name: 'Dismiss' }));
    expect(dialog(screen).open).toBe(false);
    expect(screen.store.catchUpOpen).toBe(false);
  });

  it('opens on “open-catch-up” with nothing to answer; “catch-up” opens only while the chip shows', async () => {
    const screen = await open(NOON, (native) => (native.settings = { focusPrayers: ['asr'] }));
    for (const date of ['2025-02-26', '2025-02-27', '2025-02-28']) {
      screen.native.records.set(`${date}:asr`, { ...record(date, 'asr') });
    }
    screen.native.emit('records-changed');
    await flush();
    expect(chip(screen)).toBeNull();
    screen.native.emit('catch-up');
    await flush();
    expect(dialog(screen).open).toBe(false);
    screen.native.emit('open-catch-up');
    await flush();
    expect(dialog(screen).open).toBe(true);
    expect(within(dialog(screen)).getByRole('status').textContent).toBe('All caught up');
    expect(within(dialog(screen)).queryByRole('button', { name: 'Later · 1h' })).toBeNull();
    screen.native.emit('catch-up-deferred', NOON + HOUR);
    await flush();
    expect(dialog(screen).open).toBe(false);
  });

  it('“Later · 1h” hides the chip for an hour, during which “catch-up” opens nothing', async () => {
    const screen = await open(NOON, (native) => (native.settings = { focusPrayers: ['isha'] }));
    await fireEvent.click(chip(screen) as HTMLElement);
    await fireEvent.click(within(dialog(screen)).getByRole('button', { name: 'Later · 1h' }));
    await flush();
    expect(dialog(screen).open).toBe(false);
    expect(screen.native.commands()).toContain('defer_catch_up');
    expect(screen.native.settings).toMatchObject({ catchUpDeferredUntil: NOON + HOUR });
    expect(chip(screen)).toBeNull();
    screen.native.emit('catch-up');
    await screen.at(NOON + HOUR - 1);
    expect(dialog(screen).open).toBe(false);
    expect(chip(screen)).toBeNull();
    await screen.at(NOON + HOUR);
    expect(chip(screen)).not.toBeNull();
  });

  it('keeps an entry whose answer could not be written, and a refused deferral keeps the dialog open', async () => {
    const screen = await open(NOON, (native) => (native.settings = { focusPrayers: ['isha'] }));
    await fireEvent.click(chip(screen) as HTMLElement);
    screen.native.failNext('save_state', 'Invalid data');
    const first = within(dialog(screen)).getAllByRole('listitem')[0] as HTMLElement;
    await fireEvent.click(within(first).getByRole('button', { name: 'Prayed' }));
    await flush();
    expect(questions(screen)).toHaveLength(3);
    expect(screen.view.getByText('Something went wrong. Try again.')).toBeTruthy();

    screen.native.failNext('defer_catch_up', 'Not allowed');
    await fireEvent.click(within(dialog(screen)).getByRole('button', { name: 'Later · 1h' }));
    await flush();
    expect(dialog(screen).open).toBe(true);
    expect(chip(screen)).not.toBeNull();
  });
});
