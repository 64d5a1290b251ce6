import { describe, expect, it } from 'vitest';
import { addDays, dateKey, parseDateKey, zonedDate } from './dates.ts';

describe('calendar dates', () => {
  it.each([
    [{ year: 2024, month: 2, day: 28 }, 1, { year: 2024, month: 2, day: 29 }],
    [{ year: 2024, month: 2, day: 28 }, 2, { year: 2024, month: 3, day: 1 }],
    [{ year: 2025, month: 1, day: 1 }, -1, { year: 2024, month: 12, day: 31 }],
    [{ year: 1900, month: 2, day: 28 }, 1, { year: 1900, month: 3, day: 1 }],
    [{ year: 2000, month: 2, day: 28 }, 1, { year: 2000, month: 2, day: 29 }],
    [{ year: 2025, month: 3, day: 1 }, -400 * 365 - 97, { year: 1625, month: 3, day: 1 }],
  ])('addDays(%j, %i)', (date, n, expected) => {
    expect(addDays(date, n)).toEqual(expected);
  });

  it('writes and reads date keys', () => {
    expect(dateKey({ year: 987, month: 3, day: 4 })).toBe('0987-03-04');
    expect(parseDateKey('2025-11-03')).toEqual({ year: 2025, month: 11, day: 3 });
  });

  it('names the date at the place', () => {
    expect(zonedDate('Pacific/Funafuti', Date.parse('2025-11-02T23:48Z'))).toEqual({ year: 2025, month: 11, day: 3 });
    expect(zonedDate('America/Los_Angeles', Date.parse('2025-11-02T23:48Z'))).toEqual({ year: 2025, month: 11, day: 2 });
    expect(() => zonedDate('Mars/Olympus', 0)).toThrow(RangeError);
  });
});
