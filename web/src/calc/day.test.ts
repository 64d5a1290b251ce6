import { describe, expect, it } from 'vitest';
import { ARCH_LEG_FRACTION } from './arch.ts';
import { arcProgress, computeDay, computeDays, currentAndNext, findWindows, ISHA_ORDER_ERROR } from './day.ts';
import { addLocalDays } from './core-dates.ts';
import { INVALID_DATE, INVALID_TIMES, type PrayerCalculationSettings } from './methods.ts';

const MAKKAH = { latitude: 21.42664, longitude: 39.82563 };
const MWL: PrayerCalculationSettings = {
  method: 'muslimWorldLeague',
  madhab: 'shafi',
  highLatitudeRule: 'twilightAngle',
  polarCircleResolution: 'aqrabBalad',
  adjustments: { fajr: 0, sunrise: 0, dhuhr: 0, asr: 0, maghrib: 0, isha: 0 },
};
const MARCH_1 = { year: 2025, month: 3, day: 1 };
const utc = (text: string): number => Date.parse(`${text}Z`);

describe('computeDay', () => {
  const day = computeDay(MARCH_1, MAKKAH, MWL);

  it('makes the five windows, isha ending at the next fajr', () => {
    const iso = (t: number) => new Date(t).toISOString().slice(0, 16);
    expect(day.windows.map((w) => [w.prayer, iso(w.start), iso(w.end)])).toEqual([
      ['fajr', '2025-03-01T02:27', '2025-03-01T03:41'],
      ['dhuhr', '2025-03-01T09:34', '2025-03-01T12:55'],
      ['asr', '2025-03-01T12:55', '2025-03-01T15:25'],
      ['maghrib', '2025-03-01T15:25', '2025-03-01T16:35'],
      ['isha', '2025-03-01T16:35', '2025-03-02T02:27'],
    ]);
    expect(day.sunrise).toBe(utc('2025-03-01T03:41'));
    expect(day.date).toEqual(MARCH_1);
  });

  it('refuses a day whose isha reaches the next fajr', () => {
    // Middle of the night: Oslo's isha and the next fajr both fall at 23:19.
    const oslo = { latitude: 59.91273, longitude: 10.74609 };
    const settings = { ...MWL, highLatitudeRule: 'middleOfTheNight' } as const;
    expect(() => computeDay({ year: 2025, month: 6, day: 20 }, oslo, settings)).toThrow(
      new RangeError(ISHA_ORDER_ERROR),
    );
  });

  it('passes calculation errors through, also those of the next date', () => {
    expect(() => computeDay({ year: 2025, month: 2, day: 29 }, MAKKAH, MWL)).toThrow(new RangeError(INVALID_DATE));
    // A platform date ends at 275760-09-13T00:00Z, so that date's times are invalid.
    expect(() => computeDay({ year: 275760, month: 9, day: 12 }, MAKKAH, MWL)).toThrow(new RangeError(INVALID_TIMES));
  });

  it('computeDays equals computeDay of each consecutive date', () => {
    const first = addLocalDays(MARCH_1, -3);
    const days = computeDays(first, 6, MAKKAH, MWL);
    expect(days).toEqual([0, 1, 2, 3, 4, 5].map((n) => computeDay(addLocalDays(first, n), MAKKAH, MWL)));
  });
});

describe('current and next window', () => {
  const yesterday = computeDay({ year: 2025, month: 2, day: 28 }, MAKKAH, MWL);
  const today = computeDay(MARCH_1, MAKKAH, MWL);
  const tomorrow = computeDay({ year: 2025, month: 3, day: 2 }, MAKKAH, MWL);
  const at = (text: string) => {
    const { current, next } = currentAndNext(yesterday, today, tomorrow, utc(text));
    return {
      current: current && `${current.date}:${current.window.prayer}`,
      next: next && `${next.date}:${next.window.prayer}`,
    };
  };

  it.each([
    ['2025-03-01T06:00', null, '2025-03-01:dhuhr'],
    ['2025-03-01T12:55', '2025-03-01:asr', '2025-03-01:maghrib'],
    ['2025-03-01T12:54:59.999', '2025-03-01:dhuhr', '2025-03-01:asr'],
    ['2025-03-01T01:00', '2025-02-28:isha', '2025-03-01:fajr'],
    ['2025-03-01T20:00', '2025-03-01:isha', '2025-03-02:fajr'],
  ])('at %s current is %s and next %s', (time, current, next) => {
    expect(at(time)).toEqual({ current, next });
  });

  it('findWindows looks at one day only', () => {
    expect(findWindows(today, utc('2025-03-02T01:00'))).toEqual({ current: today.windows[4] });
    expect(findWindows(today, utc('2025-03-01T06:00'))).toEqual({ next: today.windows[1] });
  });
});

describe('arcProgress', () => {
  const day = computeDay(MARCH_1, MAKKAH, MWL);
  const a = ARCH_LEG_FRACTION;
  const [fajr, dhuhr, asr, maghrib, isha] = day.windows.map((w) => w.start) as [number, number, number, number, number];

  it.each([
    ['before fajr', fajr - 1, 0],
    ['at fajr', fajr, 0],
    ['at sunrise', day.sunrise, a],
    ['at dhuhr', dhuhr, 0.5],
    ['at maghrib', maghrib, 1 - a],
    ['at isha', isha, 1],
    ['after isha', isha + 3_600_000, 1],
  ])('%s', (_name, t, expected) => {
    expect(arcProgress(day, t, a)).toBeCloseTo(expected, 12);
  });

  it('puts asr linearly between dhuhr and maghrib', () => {
    expect(arcProgress(day, asr, a)).toBeCloseTo(0.6936, 4);
  });
});
