// Calendar dates and instants as the prayer-time core needs them. Dates are
// plain {year, month, day} records of the proleptic Gregorian calendar and
// instants are epoch milliseconds (NaN for an invalid instant), so nothing
// here depends on the machine's time zone.

/** A Gregorian calendar date; month 1 to 12. */
export interface CalendarDate {
  readonly year: number;
  readonly month: number;
  readonly day: number;
}

const MS_PER_DAY = 86_400_000;
/** The largest magnitude a platform date can hold; beyond it an instant is invalid. */
const MAX_INSTANT = 8.64e15;

/** Days from 1970-01-01 to the date (negative before); exact for integer fields. */
export function daysFromCivil(year: number, month: number, day: number): number {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const mp = month > 2 ? month - 3 : month + 9;
  const doy = Math.floor((153 * mp + 2) / 5) + day - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146_097 + doe - 719_468;
}

/** The calendar date `days` days after 1970-01-01. */
export function civilFromDays(days: number): CalendarDate {
  const z = days + 719_468;
  const era = Math.floor(z / 146_097);
  const doe = z - era * 146_097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36_524) - Math.floor(doe / 146_096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const day = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const month = mp < 10 ? mp + 3 : mp - 9;
  return { year: yoe + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

/** An instant clipped like a platform date: outside ±8.64e15 ms it is invalid. */
export function timeClip(instant: number): number {
  return Math.abs(instant) <= MAX_INSTANT ? instant : NaN;
}

/** 00:00 UTC of the date plus whole hours, minutes and seconds (any sign, carried across days). */
export function utcInstant(date: CalendarDate, hours = 0, minutes = 0, seconds = 0): number {
  const days = daysFromCivil(date.year, date.month, date.day);
  return timeClip(days * MS_PER_DAY + hours * 3_600_000 + minutes * 60_000 + seconds * 1000);
}

/** True when the fields are integers naming a real day that a platform date can hold. */
export function isRealDate(date: CalendarDate): boolean {
  const { year, month, day } = date;
  if (!Number.isInteger(year) || !Number.isInteger(month) || !Number.isInteger(day)) return false;
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
  return Math.abs(daysFromCivil(year, month, day) * MS_PER_DAY) <= MAX_INSTANT;
}

export function isLeapYear(year: number): boolean {
  return year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
}

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31] as const;

export function daysInMonth(year: number, month: number): number {
  if (month === 2 && isLeapYear(year)) return 29;
  return MONTH_DAYS[month - 1] ?? NaN;
}

/** 1 for 1 January. */
export function dayOfYear(date: CalendarDate): number {
  let total = 0;
  for (let m = 1; m < date.month; m++) total += daysInMonth(date.year, m);
  return total + date.day;
}

/** The calendar date n days later (n may be negative). */
export function addLocalDays(date: CalendarDate, n: number): CalendarDate {
  return civilFromDays(daysFromCivil(date.year, date.month, date.day) + n);
}

/** instant + seconds, truncated toward zero to a whole millisecond. */
export function addSeconds(instant: number, seconds: number): number {
  return timeClip(Math.trunc(instant + seconds * 1000));
}

export function addMinutes(instant: number, minutes: number): number {
  return addSeconds(instant, minutes * 60);
}

export type Rounding = 'nearest' | 'up' | 'none';

/**
 * Rounds to a whole minute by the instant's seconds (milliseconds are
 * ignored and kept). "up" always moves to the next minute, even from :00.
 */
export function roundToMinute(instant: number, rounding: Rounding): number {
  if (rounding === 'none') return instant;
  const inMinute = instant % 60_000;
  const s = Math.floor((inMinute < 0 ? inMinute + 60_000 : inMinute) / 1000);
  const offset = rounding === 'up' || s >= 30 ? 60 - s : -s;
  return addSeconds(instant, offset);
}
