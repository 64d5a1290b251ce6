import { cleanup, fireEvent, within } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installDomPolyfills } from '../../../tests/dom-polyfills.ts';
import { MAKKAH, record } from '../../../tests/fixtures.ts';
import { flush, renderApp, type Screen } from '../../../tests/screen-harness.ts';
import type { PrayerWindow } from '../../calc/day.ts';
import type { PrayerName } from '../../calc/methods.ts';

beforeAll(installDomPolyfills);
afterEach(cleanup);

const MINUTE = 60_000;
// Friday 7 March 2025 (7 Ramadan 1446) and the Saturday after, in Makkah.
const FRIDAY_MORNING = Date.UTC(2025, 2, 7, 5, 0);
const SATURDAY_MORNING = Date.UTC(2025, 2, 8, 5, 0);

function todayWindow(screen: Screen, prayer: PrayerName): PrayerWindow {
  const window = screen.store.days?.today.windows.find((entry) => entry.prayer === prayer);
  if (!window) throw new Error(`no ${prayer} window`);
  return window;
}

/** Today in Makkah at `time`, then the clock moved to `prayer`'s start + `offset`. */
async function during(time: number, prayer: PrayerName, offset: number, prepare = (_native: Screen['native']) => {}) {
  const screen = await renderApp(time, (native) => {
    native.place = { ...MAKKAH };
    prepare(native);
  });
  await screen.at(todayWindow(screen, prayer).start + offset);
  return screen;
}

const rows = (screen: Screen) => screen.view.getAllByRole('listitem');
const rowOf = (screen: Screen, name: string) => {
  const row = rows(screen).find((item) => item.querySelector('.name')?.textContent === name);
  if (!row) throw new Error(`no row ${name}`);
  return row;
};
const stars = (screen: Screen) => screen.view.container.querySelectorAll('svg.arch polygon').length;

describe('Today', () => {
  it('names Friday’s dhuhr Jumu’ah, marks the open prayer and un-marks it from its row', async () => {
    const screen = await during(FRIDAY_MORNING, 'dhuhr', 10 * MINUTE);
    const { view, store, native } = screen;
    expect(rows(screen).map((row) => row.querySelector('.name')?.textContent)).toEqual([
      'Fajr',
      'Jumu’ah',
      'Asr',
      'Maghrib',
      'Isha',
    ]);
    expect(view.getByRole('status').textContent?.trim()).toBe('Jumu’ah is now');
    // The countdown names the next window plainly.
    const asr = todayWindow(screen, 'asr');
    expect(view.getByText('Asr in')).toBeTruthy();
    const left = Math.ceil((asr.start - store.now) / MINUTE);
    expect(view.container.querySelector('.left')?.textContent?.replace(/\s+/g, '')).toBe(
      `${Math.floor(left / 60)}h${left % 60}m`,
    );
    expect(stars(screen)).toBe(0);

    await fireEvent.click(view.getByRole('button', { name: 'Mark prayed' }));
    await flush();
    expect(native.records.get('2025-03-07:dhuhr')).toMatchObject({ status: 'on_time', deletedAt: null });
    expect(view.queryByRole('status')).toBeNull();
    expect(view.queryByRole('button', { name: 'Mark prayed' })).toBeNull();
    const mark = view.getByRole('button', { name: 'Unmark Jumu’ah' });
    expect(mark.getAttribute('aria-pressed')).toBe('true');
    expect(rowOf(screen, 'Jumu’ah').classList.contains('prayed')).toBe(true);
    expect(stars(screen)).toBe(1);

    await fireEvent.click(mark);
    await flush();
    expect(native.records.get('2025-03-07:dhuhr')).toMatchObject({ status: 'on_time' });
    expect(native.records.get('2025-03-07:dhuhr')?.['deletedAt']).not.toBeNull();
    expect(view.getByRole('button', { name: 'Mark Jumu’ah as prayed' }).getAttribute('aria-pressed')).toBe('false');
    expect(rowOf(screen, 'Jumu’ah').classList.contains('prayed')).toBe(false);
    expect(stars(screen)).toBe(0);
  });

  it('a double click on “Mark prayed” marks the prayer once, not on and off again', async () => {
    const screen = await during(SATURDAY_MORNING, 'dhuhr', 10 * MINUTE);
    const button = screen.view.getByRole('button', { name: 'Mark prayed' });
    // The second click comes while the first mark is still being written.
    const release = screen.native.hold('save_state');
    await fireEvent.click(button);
    await fireEvent.click(button);
    release();
    await flush();
    await flush();
    expect(screen.native.records.get('2025-03-08:dhuhr')).toMatchObject({ status: 'on_time', deletedAt: null });
    expect(screen.view.getByRole('button', { name: 'Unmark Dhuhr' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('offers no mark button for a window that has not begun', async () => {
    const screen = await during(SATURDAY_MORNING, 'dhuhr', MINUTE);
    const withButton = rows(screen).map((row) => within(row).queryByRole('button') !== null);
    expect(withButton).toEqual([true, true, false, false, false]);
    expect(rowOf(screen, 'Asr').classList.contains('upcoming')).toBe(true);
    expect(rowOf(screen, 'Dhuhr').classList.contains('current')).toBe(true);
  });

  it('during fajr counts down to sunrise', async () => {
    const screen = await during(SATURDAY_MORNING, 'fajr', 5 * MINUTE);
    expect(screen.view.getByRole('status').textContent?.trim()).toBe('Fajr is now');
    expect(screen.view.getByText('Sunrise in')).toBeTruthy();
  });

  it('after midnight marks yesterday’s isha under yesterday’s date', async () => {
    const screen = await renderApp(SATURDAY_MORNING, (native) => (native.place = { ...MAKKAH }));
    // 00:30 in Makkah on Saturday: Friday's isha is still open.
    await screen.at(Date.UTC(2025, 2, 7, 21, 30));
    expect(screen.store.current?.date).toBe('2025-03-07');
    expect(screen.view.getByRole('status').textContent?.trim()).toBe('Isha is now');
    expect(screen.view.getByText('Fajr in')).toBeTruthy();
    await fireEvent.click(screen.view.getByRole('button', { name: 'Mark prayed' }));
    await flush();
    expect(screen.native.records.get('2025-03-07:isha')).toMatchObject({ status: 'on_time' });
    expect(screen.native.records.has('2025-03-08:isha')).toBe(false);
  });

  it('with focus prayers, an open prayer outside them is not offered and its row is dimmed', async () => {
    const screen = await during(SATURDAY_MORNING, 'dhuhr', MINUTE, (native) => {
      native.settings = { focusPrayers: ['fajr', 'isha'] };
    });
    expect(screen.view.queryByRole('status')).toBeNull();
    expect(screen.view.queryByRole('button', { name: 'Mark prayed' })).toBeNull();
    expect(screen.view.getByText('Asr in')).toBeTruthy();
    expect(rowOf(screen, 'Dhuhr').classList.contains('unfocused')).toBe(true);
    expect(rowOf(screen, 'Fajr').classList.contains('focus')).toBe(true);
  });

  it('in Ramadan counts to suhoor and iftar, then says they have passed', async () => {
    const screen = await during(SATURDAY_MORNING, 'fajr', -30 * MINUTE);
    const cells = () =>
      [...screen.view.container.querySelectorAll('.ramadan .cell')].map((cell) =>
        cell.textContent?.replace(/\s+/g, ' ').trim(),
      );
    expect(cells()[0]).toBe('Suhoor 30m');
    expect(cells()[1]).toMatch(/^Iftar \d+h/);
    await screen.at(todayWindow(screen, 'maghrib').start);
    expect(cells()).toEqual(['Suhoor Ended for today', 'Iftar Time to break the fast']);
  });

  it('toggles today’s fast, with the hint of the day in the tooltip', async () => {
    // Thursday 13 March 2025 is 13 Ramadan: a white day.
    const screen = await during(Date.UTC(2025, 2, 13, 5, 0), 'dhuhr', MINUTE);
    const fast = screen.view.getByRole('button', { name: 'Fasting today' });
    expect(fast.getAttribute('title')).toBe('Fasting today · White days (13–15)');
    expect(fast.classList.contains('glow')).toBe(true);
    await fireEvent.click(fast);
    await flush();
    expect(screen.store.tracking.days['2025-03-13']).toMatchObject({ fast: 'fasted', deletedAt: null });
    expect(fast.getAttribute('aria-pressed')).toBe('true');
    expect(fast.getAttribute('title')).toBe('Fasting today');
    await fireEvent.click(fast);
    await flush();
    expect(screen.store.tracking.days['2025-03-13']).toMatchObject({ fast: null });
  });

  it('suggests a further prayer after a week of the focus prayers, until dismissed', async () => {
    const screen = await during(SATURDAY_MORNING, 'dhuhr', MINUTE, (native) => {
      native.settings = { focusPrayers: ['fajr'] };
      for (let day = 1; day <= 7; day++) {
        const date = `2025-03-0${day}`;
        native.records.set(`${date}:fajr`, { ...record(date, 'fajr') });
      }
    });
    expect(screen.view.getByText('Add Dhuhr?')).toBeTruthy();
    await fireEvent.click(screen.view.getByRole('button', { name: 'Dismiss' }));
    await flush();
    expect(screen.view.queryByText('Add Dhuhr?')).toBeNull();
    expect(screen.native.preferences).toMatchObject({ suggestionDismissed: true });
  });
});
