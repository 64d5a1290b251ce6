import { describe, expect, it } from 'vitest';
import { addLocalDays } from '../calc/core-dates.ts';
import { dateKey, parseDateKey } from '../calc/dates.ts';
import {
  fastingHint,
  hijriEvents,
  hijriMonthStart,
  hijriMonthStep,
  hijriReferenceDate,
  INVALID_GREGORIAN_DATE,
  INVALID_HIJRI_ADJUSTMENT,
  isRamadan,
  toHijri,
} from './hijri.ts';

const shift = (key: string, n: number): string => dateKey(addLocalDays(parseDateKey(key), n));

describe('Hijri conversion', () => {
  it.each([
    ['2026-02-18', { year: 1447, month: 9, day: 1 }],
    ['2025-03-01', { year: 1446, month: 9, day: 1 }],
    ['2025-02-28', { year: 1446, month: 8, day: 29 }],
    ['2025-03-30', { year: 1446, month: 10, day: 1 }],
    ['2024-06-15', { year: 1445, month: 12, day: 9 }],
    ['2024-07-07', { year: 1446, month: 1, day: 1 }],
  ])('%s is %j (Umm al-Qura)', (key, hijri) => {
    expect(toHijri(key)).toEqual(hijri);
  });

  it('shifts by the adjustment as if the date were a day later or earlier', () => {
    for (const key of ['2025-02-28', '2025-03-01', '2026-03-19', '2024-12-31']) {
      expect(toHijri(key, 1)).toEqual(toHijri(shift(key, 1)));
      expect(toHijri(key, -1)).toEqual(toHijri(shift(key, -1)));
    }
    expect(isRamadan('2025-02-28')).toBe(false);
    expect(isRamadan('2025-02-28', 1)).toBe(true);
    expect(hijriReferenceDate('2025-03-01', -1)).toBe(Date.parse('2025-02-28T12:00Z'));
  });

  it.each([
    ['2025-03-01', 2, INVALID_HIJRI_ADJUSTMENT],
    ['2025-03-01', -2, INVALID_HIJRI_ADJUSTMENT],
    ['2025-03-01', 0.5, INVALID_HIJRI_ADJUSTMENT],
    ['2025-02-29', 0, INVALID_GREGORIAN_DATE],
    ['2025-3-01', 0, INVALID_GREGORIAN_DATE],
  ])('refuses %s with adjustment %d', (key, adjustment, error) => {
    expect(() => toHijri(key, adjustment)).toThrow(new RangeError(error));
  });

  it('reads years before 100 as written', () => {
    const noon = new Date(0);
    noon.setUTCFullYear(50, 2, 1);
    noon.setUTCHours(12);
    expect(hijriReferenceDate('0050-03-01')).toBe(noon.getTime());
  });
});

describe('Hijri events', () => {
  it('marks the main days of the year, and every day from 21 Ramadan', () => {
    expect(hijriEvents('2025-03-01')).toEqual(['ramadanStart']);
    expect(hijriEvents('2025-03-20')).toEqual([]);
    for (let n = 0; n < 9; n++) expect(hijriEvents(shift('2025-03-21', n))).toEqual(['lastTenNights']);
    expect(hijriEvents('2025-03-30')).toEqual(['eidFitr']);
    expect(hijriEvents('2024-06-15')).toEqual(['arafah']);
    expect(hijriEvents('2024-06-16')).toEqual(['eidAdha']);
    expect(hijriEvents('2024-07-07')).toEqual(['newYear']);
    expect(hijriEvents('2024-07-16')).toEqual(['ashura']);
    // 30 Ramadan 1447.
    expect(hijriEvents('2026-03-19')).toEqual(['lastTenNights']);
  });
});

describe('fasting hints', () => {
  it.each([
    ['2025-06-05', 0, 'arafah'], // 9 Dhu al-Hijjah, a Thursday
    ['2025-06-09', 0, null], // 13 Dhu al-Hijjah, a Monday: a day after Eid
    ['2024-06-16', 0, null], // Eid al-Adha
    ['2025-03-30', 0, null], // Eid al-Fitr
    ['2024-07-16', 0, 'tasuAshura'], // 10 Muharram
    ['2024-07-15', 0, 'tasuAshura'], // 9 Muharram
    ['2025-05-12', 0, 'whiteDays'], // 14 Dhu al-Qadah, a Monday
    ['2025-05-26', 0, 'mondayThursday'], // 28 Dhu al-Qadah
    ['2025-05-26', 1, 'mondayThursday'], // shifted to 29 Dhu al-Qadah: still the Monday
    ['2025-05-27', 0, null], // a Tuesday
    ['2025-03-03', 0, 'mondayThursday'], // a Monday in Ramadan
  ])('%s with adjustment %d gives %s', (key, adjustment, hint) => {
    expect(fastingHint(key, adjustment)).toBe(hint);
  });
});

describe('Hijri month stepping', () => {
  it('finds the start of the month and steps to its neighbours', () => {
    expect(hijriMonthStart('2025-03-20')).toBe('2025-03-01');
    expect(hijriMonthStart('2025-03-01', 1)).toBe('2025-02-28');
    expect(hijriMonthStep('2025-03-01', 1)).toBe('2025-03-30');
    expect(hijriMonthStep('2025-03-01', -1)).toBe(hijriMonthStart('2025-02-28'));
    let start = '2025-03-01';
    for (let n = 0; n < 24; n++) {
      const next = hijriMonthStep(start, 1);
      expect(hijriMonthStep(next, -1)).toBe(start);
      expect(toHijri(next).day).toBe(1);
      start = next;
    }
  });
});
