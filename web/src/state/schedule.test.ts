import { describe, expect, it } from 'vitest';
import { FakeNative } from '../../tests/fake-native.ts';
import { day, MAKKAH, record, recordsOf, tracking } from '../../tests/fixtures.ts';
import { calculateDays } from './derive.ts';
import { buildSchedule } from './schedule.ts';
import { normalizeSettings } from './settings.ts';

// Saturday 1 March 2025 is 1 Ramadan 1446; the six days run from Wednesday
// 26 February (27 Sha'ban) to Monday 3 March, Friday 28 February among them.
const TODAY = '2025-03-01';
const settings = normalizeSettings({
  jumuahReminder: true,
  jumuahMinutes: 45,
  preIftarReminder: true,
  preIftarMinutes: 20,
  preReminder: 10,
  closingWarning: false,
  sound: false,
  focusPrayers: ['maghrib', 'fajr'],
  catchUpDeferredUntil: 1_740_800_000_000,
});

function payload(overrides: Partial<Parameters<typeof buildSchedule>[0]> = {}): ReturnType<typeof buildSchedule> {
  return buildSchedule({
    place: MAKKAH,
    days: calculateDays(MAKKAH, settings, TODAY).days,
    settings,
    records: {},
    tracking: tracking(),
    locale: 'ar',
    ...overrides,
  });
}

describe('buildSchedule', () => {
  it('sends 30 windows of the six days in order, with whole-millisecond bounds', () => {
    const { windows } = payload();
    expect(windows).toHaveLength(30);
    expect([...new Set(windows.map((window) => window.date))]).toEqual([
      '2025-02-26',
      '2025-02-27',
      '2025-02-28',
      '2025-03-01',
      '2025-03-02',
      '2025-03-03',
    ]);
    expect(windows.slice(0, 5).map((window) => window.prayer)).toEqual(['fajr', 'dhuhr', 'asr', 'maghrib', 'isha']);
    for (const window of windows) {
      expect(Object.keys(window)).toEqual([
        'date',
        'prayer',
        'start',
        'displayTime',
        'end',
        'marked',
        'ramadan',
        'recorded',
        'fastRecorded',
        'fasting',
      ]);
      expect(Number.isInteger(window.start) && Number.isInteger(window.end)).toBe(true);
      expect(window.start).toBeLessThan(window.end);
    }
    // Each isha window ends where the next day's fajr begins.
    expect(windows[4]?.end).toBe(windows[5]?.start);
  });

  it('marks the Ramadan days, shifted by the Hijri adjustment', () => {
    const ramadanDates = (schedule: ReturnType<typeof buildSchedule>): string[] => [
      ...new Set(schedule.windows.filter((window) => window.ramadan).map((window) => window.date)),
    ];
    expect(ramadanDates(payload())).toEqual(['2025-03-01', '2025-03-02', '2025-03-03']);
    const adjusted = normalizeSettings({ ...settings, hijriAdjustment: 1 });
    expect(ramadanDates(payload({ settings: adjusted }))).toEqual([
      '2025-02-28',
      '2025-03-01',
      '2025-03-02',
      '2025-03-03',
    ]);
  });

  it('carries the reminder options, the Friday and iftar ones included', () => {
    expect(payload().options).toEqual({
      locale: 'ar',
      catchUpDeferredUntil: 1_740_800_000_000,
      preReminder: 10,
      closingWarning: false,
      sound: false,
      focusPrayers: ['maghrib', 'fajr'],
      jumuahReminder: true,
      jumuahMinutes: 45,
      preIftarReminder: true,
      preIftarMinutes: 20,
    });
  });

  it('flags marked, recorded and fasting from the live records and day states', () => {
    const records = recordsOf(
      record('2025-03-01', 'fajr', 'on_time'),
      record('2025-03-01', 'dhuhr', 'late'),
      record('2025-03-01', 'asr', 'missed'),
      record('2025-03-01', 'maghrib', 'on_time', 5, 5),
    );
    const days = [
      day('2025-03-01', 'fasted'),
      day('2025-03-02', 'missed'),
      { ...day('2025-03-03', 'fasted'), deletedAt: 9 },
    ];
    const { windows } = payload({ records, tracking: tracking(days) });
    const flags = (date: string, prayer: string): unknown => {
      const window = windows.find((entry) => entry.date === date && entry.prayer === prayer);
      return window && [window.marked, window.recorded, window.fastRecorded, window.fasting];
    };
    expect(flags('2025-03-01', 'fajr')).toEqual([true, true, true, true]);
    expect(flags('2025-03-01', 'dhuhr')).toEqual([true, true, true, true]);
    expect(flags('2025-03-01', 'asr')).toEqual([false, true, true, true]);
    expect(flags('2025-03-01', 'maghrib')).toEqual([false, false, true, true]);
    expect(flags('2025-03-02', 'fajr')).toEqual([false, false, true, false]);
    expect(flags('2025-03-03', 'fajr')).toEqual([false, false, false, false]);
  });

  it('writes the display time for the bare language code', () => {
    const [first] = payload().windows;
    const expected = new Intl.DateTimeFormat('ar', { timeStyle: 'short', timeZone: 'Asia/Riyadh' }).format(
      first?.start,
    );
    expect(first?.displayTime).toBe(expected);
    expect(expected).toMatch(/[0-9]/);
    expect(payload({ locale: 'en' }).windows[0]?.displayTime).toMatch(/^\d{1,2}:\d{2}\s?(AM|PM)$/);
  });

  it('sends nothing to remind of without a place or days', () => {
    expect(payload({ place: null })).toEqual({ windows: [], options: { locale: 'ar' } });
    expect(payload({ days: null })).toEqual({ windows: [], options: { locale: 'ar' } });
  });

  it('is accepted by the native check as it is', async () => {
    const native = new FakeNative(() => 0);
    await native.invoke('set_schedule', payload());
    expect(native.schedule?.windows).toHaveLength(30);
    expect(native.schedule?.options['jumuahMinutes']).toBe(45);
    await native.invoke('set_schedule', payload({ place: null }));
    expect(native.schedule).toMatchObject({ windows: [], options: { locale: 'ar', jumuahMinutes: 30 } });
  });
});
