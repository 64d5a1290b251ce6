import { describe, expect, it } from 'vitest';
import {
  dayOfMonth,
  daySecondaryLabel,
  fullDate,
  hijriLongDate,
  keepYearWithWord,
  monthRangeLabel,
  monthTitle,
  weekdayNames,
} from './calendar-labels.ts';

// 2026-02-18 is 1 Ramadan 1447; 2026-03-01 is 12 Ramadan.
describe('the other calendar beside a day', () => {
  it('shows the Hijri day, and the month on its first day', () => {
    expect(daySecondaryLabel('2026-02-19', 'gregory', 'en')).toEqual({ label: '2', monthStart: false });
    expect(daySecondaryLabel('2026-02-18', 'gregory', 'en')).toEqual({ label: 'Ram.', monthStart: true });
  });

  it('takes the fixed short names in Arabic, Urdu, Persian and Bengali', () => {
    expect(daySecondaryLabel('2026-02-18', 'gregory', 'ar-u-nu-arab').label).toBe('رمضان');
    expect(daySecondaryLabel('2026-03-20', 'gregory', 'ur').label).toBe('شوال');
    expect(daySecondaryLabel('2026-01-20', 'gregory', 'bn').label).toBe('শাবান');
    expect(daySecondaryLabel('2026-02-19', 'gregory', 'ar-u-nu-arab').label).toBe('٢');
  });

  it('follows the adjustment: +1 shows what the next day has without it', () => {
    expect(daySecondaryLabel('2026-02-17', 'gregory', 'en', 1)).toEqual(
      daySecondaryLabel('2026-02-18', 'gregory', 'en'),
    );
    expect(daySecondaryLabel('2026-02-19', 'gregory', 'en', -1)).toEqual(
      daySecondaryLabel('2026-02-18', 'gregory', 'en'),
    );
  });

  it('shows the Gregorian day beside a Hijri primary, in the Gregorian calendar even in Persian', () => {
    expect(daySecondaryLabel('2026-03-01', 'islamic-umalqura', 'en')).toEqual({ label: 'Mar', monthStart: true });
    expect(daySecondaryLabel('2026-03-02', 'islamic-umalqura', 'fa')).toEqual({ label: '۲', monthStart: false });
    // Persian formats in its own solar calendar unless told otherwise.
    expect(fullDate('2026-03-02', 'fa')).toContain('۲۰۲۶');
  });
});

describe('month texts', () => {
  it.each([
    ['2026-02-01', '2026-02-28', 'islamic-umalqura', 'Shaʻban – Ramadan 1447 AH'],
    ['2026-02-18', '2026-03-19', 'gregory', 'February – March 2026'],
    ['2025-12-21', '2026-01-19', 'gregory', 'December 2025 – January 2026'],
    ['2026-02-19', '2026-02-28', 'islamic-umalqura', 'Ramadan 1447 AH'],
  ] as const)('%s … %s in %s: %s', (first, last, calendar, label) => {
    expect(monthRangeLabel(first, last, calendar, 'en')).toBe(label);
  });

  // The run kept on one line: a year or an era never stands alone.
  it.each([
    ['Dschumada l-ula 1448 n. H.', ['Dschumada ', '[l-ula 1448 n. H.]']],
    ['diciembre de 2026', ['[diciembre de 2026]']],
    ['Dienstag, 15. Dezember 2026', ['Dienstag, 15. ', '[Dezember 2026]']],
    ['вторник, 15 декабря 2026 г.', ['вторник, 15 ', '[декабря 2026 г.]']],
    ['دسامبر ۲۰۲۶ – ژانویهٔ ۲۰۲۷', ['[دسامبر ۲۰۲۶]', ' – ', '[ژانویهٔ ۲۰۲۷]']],
    ['Shaʻban – Ramadan 1447', ['Shaʻban', ' – ', '[Ramadan 1447]']],
    ['Calendar', ['Calendar']],
  ])('keeps "%s" together as %j', (text, runs) => {
    const found = keepYearWithWord(text);
    expect(found.map((run) => (run.whole ? `[${run.text}]` : run.text))).toEqual(runs);
    expect(found.map((run) => run.text).join('')).toBe(text);
  });

  it('names the Hijri month of a start moved by the adjustment', () => {
    expect(monthTitle('2026-02-18', 'islamic-umalqura', 'en')).toBe('Ramadan 1447 AH');
    expect(monthTitle('2026-02-17', 'islamic-umalqura', 'en', 1)).toBe('Ramadan 1447 AH');
    expect(monthTitle('2026-02-01', 'gregory', 'de')).toBe('Februar 2026');
  });

  it('writes days, dates and weekdays in the language', () => {
    expect(dayOfMonth('2026-02-20', 'gregory', 'ar-u-nu-arab')).toBe('٢٠');
    expect(dayOfMonth('2026-02-20', 'islamic-umalqura', 'en')).toBe('3');
    expect(dayOfMonth('2026-02-20', 'islamic-umalqura', 'en', 1)).toBe('4');
    expect(fullDate('2026-02-20', 'en')).toBe('Friday, February 20, 2026');
    expect(hijriLongDate('2026-02-20', 'en')).toBe('Ramadan 3, 1447 AH');
    expect(hijriLongDate('2026-02-20', 'en', -1)).toBe('Ramadan 2, 1447 AH');
    expect(weekdayNames('en')).toEqual(['M', 'T', 'W', 'T', 'F', 'S', 'S']);
  });
});
