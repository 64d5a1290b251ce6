import { cleanup, fireEvent, render, within } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installDomPolyfills } from '../../../tests/dom-polyfills.ts';
import { day, record, tracking } from '../../../tests/fixtures.ts';
import { settle } from '../../../tests/store-harness.ts';
import { renderView, type ViewOptions } from '../../../tests/view-harness.ts';
import type { PrayerName } from '../../calc/methods.ts';
import { recordKey, type PrayerRecord } from '../../records/record-model.ts';
import CalendarView from './CalendarView.svelte';

beforeAll(installDomPolyfills);
afterEach(cleanup);

// Friday 7 March 2025 (7 Ramadan 1446), noon in Makkah. Ramadan 1446 ran
// from 1 to 29 March.
const FRIDAY_NOON = Date.UTC(2025, 2, 7, 9, 0);
const PRAYERS: PrayerName[] = ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'];

function records(...entries: PrayerRecord[]): Record<string, PrayerRecord> {
  return Object.fromEntries(entries.map((entry) => [recordKey(entry.date, entry.prayer), entry]));
}

const renderCalendar = (options: Partial<ViewOptions> = {}) =>
  renderView({ time: FRIDAY_NOON, ...options }, ({ context }) => render(CalendarView, { context }));

type Screen = Awaited<ReturnType<typeof renderCalendar>>;

const flush = async (): Promise<void> => {
  await settle();
  await settle();
};

const cell = (screen: Screen, date: string): HTMLElement => {
  const button = screen.view.container.querySelector<HTMLElement>(`button[data-date="${date}"]`);
  if (!button) throw new Error(`no day ${date}`);
  return button;
};
const days = (screen: Screen) => screen.view.container.querySelectorAll('button.day');
const blanks = (screen: Screen) => screen.view.container.querySelectorAll('.grid .blank').length;
const heading = (screen: Screen) =>
  screen.view.container.querySelector('.month-heading')?.textContent?.replace(/\s+/g, ' ').trim();
const mark = (screen: Screen, date: string) =>
  cell(screen, date).querySelector('.marks [role="img"]:not(:has(.moon))')?.getAttribute('aria-label');
const editor = (screen: Screen) => screen.view.queryByRole('region', { name: 'Edit day' });

async function chooseCalendar(screen: Screen, label: 'Gregorian' | 'Hijri'): Promise<void> {
  await fireEvent.click(screen.view.getByRole('button', { name: 'Calendar' }));
  await fireEvent.click(screen.view.getByRole('option', { name: label, hidden: true }));
}

describe('the month grid', () => {
  it('opens on today’s Gregorian month with today selected, the Hijri days beside', async () => {
    const screen = await renderCalendar();
    // 1 March 2025 was a Saturday: five blanks before it.
    expect(blanks(screen)).toBe(5);
    expect(days(screen)).toHaveLength(31);
    expect(heading(screen)).toBe('March 2025 Ramadan – Shawwal 1446 AH');
    const today = cell(screen, '2025-03-07');
    expect(today.getAttribute('aria-current')).toBe('date');
    expect(today.getAttribute('aria-pressed')).toBe('true');
    expect(today.getAttribute('aria-label')).toBe(
      'Friday, March 7, 2025 · Ramadan 7, 1446 AH · Nothing recorded · Estimated',
    );
    // 1 March was 1 Ramadan: the month's short name in the accent colour.
    const first = cell(screen, '2025-03-01').querySelector('.secondary');
    expect(first?.textContent).toBe('Ram.');
    expect(first?.classList.contains('month-start')).toBe(true);
    expect(cell(screen, '2025-03-01').getAttribute('aria-label')).toContain('Ramadan begins · Estimated');
    expect(screen.view.container.querySelector('.weekday')?.textContent).toBe('M');
  });

  it('pages through months and comes back to today', async () => {
    const screen = await renderCalendar();
    await fireEvent.click(screen.view.getByRole('button', { name: 'Next month' }));
    expect(heading(screen)).toBe('April 2025 Shawwal – Dhuʻl-Qiʻdah 1446 AH');
    expect(blanks(screen)).toBe(1);
    for (let i = 0; i < 3; i++) await fireEvent.click(screen.view.getByRole('button', { name: 'Previous month' }));
    expect(heading(screen)?.startsWith('January 2025')).toBe(true);
    await fireEvent.click(cell(screen, '2025-01-15'));
    await fireEvent.click(screen.view.getByRole('button', { name: 'Today' }));
    expect(heading(screen)?.startsWith('March 2025')).toBe(true);
    expect(cell(screen, '2025-03-07').getAttribute('aria-pressed')).toBe('true');
  });

  it('shows Hijri months, shifted by the adjustment, and moves to the selected day on a change of calendar', async () => {
    const screen = await renderCalendar();
    await fireEvent.click(cell(screen, '2025-03-20'));
    await chooseCalendar(screen, 'Hijri');
    expect(screen.view.container.querySelector('.primary')?.textContent).toBe('Hijri');
    expect(heading(screen)).toBe('Ramadan 1446 AH March 2025');
    expect(days(screen)).toHaveLength(29);
    expect(days(screen)[0]?.getAttribute('data-date')).toBe('2025-03-01');
    expect(cell(screen, '2025-03-07').querySelector('.number')?.textContent).toBe('7');
    await fireEvent.click(screen.view.getByRole('button', { name: 'Next month' }));
    expect(heading(screen)).toBe('Shawwal 1446 AH March – April 2025');
  });

  it('starts every Hijri month a day earlier with the adjustment +1', async () => {
    const screen = await renderCalendar({ stored: { settings: { hijriAdjustment: 1 } } });
    await chooseCalendar(screen, 'Hijri');
    expect(days(screen)[0]?.getAttribute('data-date')).toBe('2025-02-28');
    expect(days(screen)).toHaveLength(29);
    expect(cell(screen, '2025-03-07').querySelector('.number')?.textContent).toBe('8');
    await fireEvent.click(screen.view.getByRole('button', { name: 'Previous month' }));
    expect(heading(screen)).toBe('Shaʻban 1446 AH January – February 2025');
    expect(days(screen)[0]?.getAttribute('data-date')).toBe('2025-01-30');
  });
});

describe('the day editor', () => {
  it('marks and unmarks a past day’s prayers; the day’s mark follows', async () => {
    const all = PRAYERS.map((prayer) => record('2025-03-05', prayer));
    const screen = await renderCalendar({
      desktop: true,
      prepare: (native) =>
        all.forEach((entry) =>
          native.records.set(recordKey(entry.date, entry.prayer), JSON.parse(JSON.stringify(entry))),
        ),
    });
    expect(mark(screen, '2025-03-05')).toBe('All prayed');
    await fireEvent.click(cell(screen, '2025-03-05'));
    const section = editor(screen) as HTMLElement;
    expect(within(section).getByRole('heading').textContent).toBe('Wednesday, March 5, 2025');
    await fireEvent.click(within(section).getByRole('button', { name: 'Unmark Asr' }));
    await flush();
    const asr = screen.store.records['2025-03-05:asr'];
    expect(asr?.deletedAt).not.toBeNull();
    expect(asr?.status).toBe('on_time');
    expect(screen.native.records.get('2025-03-05:asr')?.['deletedAt']).not.toBeNull();
    expect(mark(screen, '2025-03-05')).toBe('Some prayed');

    await fireEvent.click(within(section).getByRole('button', { name: 'Mark Asr as prayed' }));
    await flush();
    expect(screen.store.records['2025-03-05:asr']).toMatchObject({
      id: all[2]?.id,
      status: 'on_time',
      deletedAt: null,
    });
    expect(mark(screen, '2025-03-05')).toBe('All prayed');
  });

  it('names Friday’s dhuhr Jumu’ah and can mark today’s prayer before its time', async () => {
    const screen = await renderCalendar();
    const section = editor(screen) as HTMLElement;
    const rows = within(section)
      .getAllByRole('listitem')
      .map((row) => row.querySelector('span')?.textContent);
    expect(rows).toEqual(['Fajr', 'Jumu’ah', 'Asr', 'Maghrib', 'Isha']);
    await fireEvent.click(within(section).getByRole('button', { name: 'Mark Isha as prayed' }));
    await flush();
    expect(screen.store.isPrayed('2025-03-07', 'isha')).toBe(true);
    expect(JSON.parse(screen.storage.getItem('quorvel:records') ?? '{}')).toHaveProperty(
      ['2025-03-07:isha', 'status'],
      'on_time',
    );
    expect(mark(screen, '2025-03-07')).toBe('Some prayed');
  });

  it('tells a prayer recorded as missed from one never recorded, and marks it prayed', async () => {
    const missed = record('2025-03-05', 'asr', 'missed');
    const screen = await renderCalendar({
      desktop: true,
      prepare: (native) =>
        native.records.set(recordKey(missed.date, missed.prayer), JSON.parse(JSON.stringify(missed))),
    });
    await fireEvent.click(cell(screen, '2025-03-05'));
    const section = editor(screen) as HTMLElement;
    const asr = within(section).getByRole('button', { name: 'Mark Asr as prayed' });
    const dhuhr = within(section).getByRole('button', { name: 'Mark Dhuhr as prayed' });
    expect(asr.classList.contains('missed')).toBe(true);
    expect(asr.querySelector('.cross')).not.toBeNull();
    expect(asr.title).toBe('Mark Asr as prayed · Missed');
    expect(dhuhr.classList.contains('missed')).toBe(false);
    expect(dhuhr.querySelector('.cross')).toBeNull();
    await fireEvent.click(asr);
    await flush();
    expect(screen.store.records['2025-03-05:asr']).toMatchObject({ id: missed.id, status: 'on_time', deletedAt: null });
    const prayed = within(section).getByRole('button', { name: 'Unmark Asr' });
    expect(prayed.classList.contains('missed')).toBe(false);
    expect(prayed.querySelector('.cross')).toBeNull();
  });

  it('toggles the fast of a past day', async () => {
    const screen = await renderCalendar({ stored: { tracking: tracking([day('2025-03-04')]) } });
    expect(cell(screen, '2025-03-04').classList.contains('fasted')).toBe(true);
    expect(cell(screen, '2025-03-04').getAttribute('aria-label')).toContain('Nothing recorded · Fasted');
    await fireEvent.click(cell(screen, '2025-03-04'));
    const fast = within(editor(screen) as HTMLElement).getByRole('button', { name: 'Fasted' });
    expect(fast.getAttribute('aria-pressed')).toBe('true');
    await fireEvent.click(fast);
    await flush();
    expect(screen.store.tracking.days['2025-03-04']).toMatchObject({ fast: null, deletedAt: null, travel: true });
    expect(cell(screen, '2025-03-04').classList.contains('fasted')).toBe(false);
    await fireEvent.click(fast);
    await flush();
    expect(screen.store.tracking.days['2025-03-04']?.fast).toBe('fasted');
  });

  it('a future day shows its date only, and its cell no mark even with a fast stored', async () => {
    const screen = await renderCalendar({
      stored: { tracking: tracking([day('2025-03-10')]), records: records(record('2025-03-10', 'fajr')) },
    });
    const future = cell(screen, '2025-03-10');
    expect(future.querySelector('.marks')?.children).toHaveLength(0);
    expect(future.classList.contains('fasted')).toBe(false);
    expect(future.getAttribute('aria-label')).toBe('Monday, March 10, 2025 · Ramadan 10, 1446 AH · Estimated');
    await fireEvent.click(future);
    expect(editor(screen)).toBeNull();
    expect(screen.view.getByRole('heading', { name: 'Monday, March 10, 2025' })).toBeTruthy();
  });
});
