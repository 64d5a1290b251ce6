// Names of prayers and dates as the screens show them: dhuhr on a Friday is
// Jumu'ah. A date key stands for 12:00 UTC of its day, so no zone moves it.

import { parseDateKey } from '../calc/dates.ts';
import type { PrayerName } from '../calc/methods.ts';

const FRIDAY = 5;

/** The instant that stands for a date key: 12:00 UTC of that day. */
export function dateKeyNoon(key: string): number {
  const { year, month, day } = parseDateKey(key);
  // Date.UTC would read the years 0 to 99 as 1900 to 1999.
  const noon = new Date(Date.UTC(2000, 0, 1, 12));
  noon.setUTCFullYear(year, month - 1, day);
  return noon.getTime();
}

export function isFriday(key: string): boolean {
  return new Date(dateKeyNoon(key)).getUTCDay() === FRIDAY;
}

/** The message key naming a prayer of a date. */
export function prayerLabelKey(prayer: PrayerName, date: string): string {
  return prayer === 'dhuhr' && isFriday(date) ? 'prayer.jumuah' : `prayer.${prayer}`;
}
