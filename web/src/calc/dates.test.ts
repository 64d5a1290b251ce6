import { describe, expect, it } from 'vitest';
import { addLocalDays } from './core-dates.ts';
import { dateKey, parseDateKey, zonedDate } from './dates.ts';

describe('calendar dates', () => {
  it.each([
    [{ year: 2024, month: 2, day: 28 }, 1, { year: 2024, month: 2, day: 29 }],
    [{ year: 2024, month: 2, day: 28 }, 2, { year: 2024, month: 3, day: 1 }],
    [{ year: 2025, month: 1, day: 1 }, -1, { year: 2024, month: 12, day: 31 }],
    [{ year: 1900, month: 2, day: 28 }, 1, { year: 1900, month: 3, day: 1 }],
    [{ year: 2000, month: 2, day: 28 }, 1, { year: 2000, month: 2, day: 29 }],
    [{ year: 2025, month: 3, day: 1 }, -400 * 365 - 97, { year: 1625, month: 3, day: 1 }],
  ])('addLocalDays(%j, %i)', (date, n, expected) => {
    expect(addLocalDays(date, n)).toEqual(expected);
  });

  it('writes and reads date keys', () => {
    expect(dateKey({ year: 987, month: 3, day: 4 })).toBe('0987-03-04');
    expect(parseDateKey('2025-11-03')).toEqual({ year: 2025, month: 11, day: 3 });
  });

  it('names the date at the place', () => {
    expect(zonedDate('Pacific/Funafuti', Date.parse('2025-11-02T23:48Z'))).toEqual({ year: 2025, month: 11, day: 3 });
    expect(zonedDate('America/Los_Angeles', Date.parse('2025-11-02T23:48Z'))).toEqual({
      year: 2025,
      month: 11,
      day: 2,
    });
    // Santiago skips from 00:00 to 01:00 on 7 September 2025: the date still changes at 04:00 UTC.
    expect(zonedDate('America/Santiago', Date.parse('2025-09-07T03:59:59.999Z'))).toEqual({
      year: 2025,
      month: 9,
      day: 6,
    });
    expect(zonedDate('America/Santiago', Date.parse('2025-09-07T04:00Z'))).toEqual({ year: 2025, month: 9, day: 7 });
    // Tehran is 3:30 ahead of UTC.
    expect(zonedDate('Asia/Tehran', Date.parse('2025-03-21T20:29:59Z'))).toEqual({ year: 2025, month: 3, day: 21 });
    expect(zonedDate('Asia/Tehran', Date.parse('2025-03-21T20:30Z'))).toEqual({ year: 2025, month: 3, day: 22 });
    expect(() => zonedDate('Mars/Olympus', 0)).toThrow(RangeError);
  });
});
