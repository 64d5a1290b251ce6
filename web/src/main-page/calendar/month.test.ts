import { describe, expect, it } from 'vitest';
import { toHijri } from '../../hijri/hijri.ts';
import { daySummary, isFastedDay, monthGrid, monthStart, monthStep, mondayWeekday } from './month.ts';
import type { DayState } from '../../records/record-model.ts';

describe('Gregorian months', () => {
  it.each([
    // A month that starts on a Monday has no blank; one on a Sunday six.
    ['2025-09-17', '2025-09-01', 0, 30],
    ['2026-03-31', '2026-03-01', 6, 31],
    ['2024-02-10', '2024-02-01', 3, 29],
    ['2025-02-28', '2025-02-01', 5, 28],
  ])('the month of %s starts on %s after %i blanks with %i days', (reference, start, leading, length) => {
    const grid = monthGrid(reference, 'gregory');
    expect(grid).toMatchObject({ start, leading });
    expect(grid.days).toHaveLength(length);
    expect(grid.days[0]).toBe(start);
  });

  it('steps across the year in both directions', () => {
    expect(monthStep('2025-12-01', 1, 'gregory')).toBe('2026-01-01');
    expect(monthStep('2026-01-01', -1, 'gregory')).toBe('2025-12-01');
    // From any day of the month, not only its first.
    expect(monthStep('2026-03-31', -1, 'gregory')).toBe('2026-02-01');
  });
});

describe('Hijri months', () => {
  it('lays out a month of 29 days with 29 days', () => {
    // Shaʻban 1447 begins on 2026-01-20 and has 29 days.
    const grid = monthGrid('2026-02-01', 'islamic-umalqura');
    expect(grid.start).toBe('2026-01-20');
    expect(grid.days).toHaveLength(29);
    expect(grid.days.at(-1)).toBe('2026-02-17');
    expect(grid.leading).toBe(mondayWeekday('2026-01-20'));
    expect(toHijri(grid.days.at(-1) ?? '').day).toBe(29);
  });

  it('starts every month one day earlier with the adjustment +1 and one day later with -1', () => {
    expect(monthStart('2026-02-25', 'islamic-umalqura', 0)).toBe('2026-02-18');
    expect(monthStart('2026-02-25', 'islamic-umalqura', 1)).toBe('2026-02-17');
    expect(monthStart('2026-02-25', 'islamic-umalqura', -1)).toBe('2026-02-19');
    for (const adjustment of [-1, 0, 1]) {
      const grid = monthGrid('2026-02-25', 'islamic-umalqura', adjustment);
      // The grid holds exactly the days of Ramadan as shifted.
      expect(grid.days.map((key) => toHijri(key, adjustment).month)).toEqual(grid.days.map(() => 9));
      expect(toHijri(grid.days[0] ?? '', adjustment).day).toBe(1);
    }
  });

  it('steps month by month through a year and back to where it started', () => {
    for (const adjustment of [-1, 0, 1]) {
      let start = monthStart('2025-07-01', 'islamic-umalqura', adjustment);
      const starts = [start];
      for (let i = 0; i < 12; i++) {
        start = monthStep(start, 1, 'islamic-umalqura', adjustment);
        starts.push(start);
      }
      const months = starts.map((key) => toHijri(key, adjustment));
      expect(months.every((date) => date.day === 1)).toBe(true);
      expect(months[12]?.month).toBe(months[0]?.month);
      expect(months[12]?.year).toBe((months[0]?.year ?? 0) + 1);
      for (let i = 12; i > 0; i--)
        expect(monthStep(starts[i] ?? '', -1, 'islamic-umalqura', adjustment)).toBe(starts[i - 1]);
    }
  });
});

describe('day marks', () => {
  it.each([
    [5, 'all'],
    [4, 'partial'],
    [1, 'partial'],
    [0, 'nothing'],
  ] as const)('%i prayers prayed is %s', (count, summary) => {
    const prayed = ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'].slice(0, count);
    expect(daySummary((prayer) => prayed.includes(prayer))).toBe(summary);
  });

  it('counts only a live day state whose fast is "fasted"', () => {
    const day = (fast: DayState['fast'], deletedAt: number | null = null): DayState => ({
      id: '',
      date: '2026-01-01',
      break: false,
      travel: false,
      illness: false,
      fast,
      taraweeh: false,
      updatedAt: 1,
      deletedAt,
    });
    expect(isFastedDay(day('fasted'))).toBe(true);
    expect(isFastedDay(day('fasted', 1))).toBe(false);
    expect(isFastedDay(day('missed'))).toBe(false);
    expect(isFastedDay(day(null))).toBe(false);
    expect(isFastedDay(undefined)).toBe(false);
  });
});
