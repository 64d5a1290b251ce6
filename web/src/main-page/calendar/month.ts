// The month the calendar shows, in the Gregorian or the Hijri (Umm al-Qura)
// calendar: where it starts, how many days it has, how the grid (weeks from
// Monday) is laid out and how to step to the neighbouring months. Hijri months
// follow the user's adjustment of one day either way. Dates are date keys.

import { civilFromDays, daysFromCivil } from '../../calc/core-dates.ts';
import { dateKey, parseDateKey } from '../../calc/dates.ts';
import { TRACKED_PRAYERS, type PrayerName } from '../../calc/methods.ts';
import { hijriMonthStart, hijriMonthStep } from '../../hijri/hijri.ts';
import type { DayState } from '../../records/record-model.ts';

export const CALENDARS = ['gregory', 'islamic-umalqura'] as const;
export type CalendarKind = (typeof CALENDARS)[number];

export type DaySummary = 'all' | 'partial' | 'nothing';

export interface MonthGrid {
  /** The first day of the month. */
  start: string;
  /** Empty cells before the first day, so that weeks start on Monday. */
  leading: number;
  /** Every day of the month, in order. */
  days: string[];
}

/** Days since 1970-01-01. */
export function dayNumber(key: string): number {
  const { year, month, day } = parseDateKey(key);
  return daysFromCivil(year, month, day);
}

export function keyOfDay(days: number): string {
  return dateKey(civilFromDays(days));
}

/** Monday 0 … Sunday 6. */
export function mondayWeekday(key: string): number {
  // 1970-01-01 was a Thursday (3 counted from Monday).
  return (((dayNumber(key) + 3) % 7) + 7) % 7;
}

function gregorianMonthStart(key: string, months = 0): string {
  const { year, month } = parseDateKey(key);
  const index = year * 12 + (month - 1) + months;
  return dateKey({ year: Math.floor(index / 12), month: (((index % 12) + 12) % 12) + 1, day: 1 });
}

/** The first day of the month (of the calendar) that holds the date. */
export function monthStart(key: string, calendar: CalendarKind, adjustment = 0): string {
  return calendar === 'gregory' ? gregorianMonthStart(key) : hijriMonthStart(key, adjustment);
}

/** The first day of the previous (direction < 0) or next month. */
export function monthStep(key: string, direction: number, calendar: CalendarKind, adjustment = 0): string {
  if (calendar === 'gregory') return gregorianMonthStart(key, direction < 0 ? -1 : 1);
  return hijriMonthStep(monthStart(key, calendar, adjustment), direction, adjustment);
}

/** The month holding the reference date, laid out in weeks from Monday. */
export function monthGrid(reference: string, calendar: CalendarKind, adjustment = 0): MonthGrid {
  const start = monthStart(reference, calendar, adjustment);
  const end = dayNumber(monthStep(start, 1, calendar, adjustment));
  const first = dayNumber(start);
  const days: string[] = [];
  for (let day = first; day < end; day++) days.push(keyOfDay(day));
  return { start, leading: mondayWeekday(start), days };
}

/** How much of a day was prayed, from the number of its five prayers prayed. */
export function daySummary(isPrayed: (prayer: PrayerName) => boolean): DaySummary {
  const count = TRACKED_PRAYERS.filter(isPrayed).length;
  return count === TRACKED_PRAYERS.length ? 'all' : count > 0 ? 'partial' : 'nothing';
}

/** A live day state whose fast is "fasted". */
export function isFastedDay(day: DayState | undefined): boolean {
  return day !== undefined && day.deletedAt === null && day.fast === 'fasted';
}
