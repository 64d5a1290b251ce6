// The Hijri (Umm al-Qura) date of a Gregorian date, as the platform's
// calendar data gives it, shifted by the user's adjustment of one day either
// way; the main days of the Islamic year and voluntary fasting days. A date
// key stands for 12:00 UTC of its day, so no time zone can move it.

import { civilFromDays, daysFromCivil } from '../calc/core-dates.ts';
import { dateKey, parseDateKey } from '../calc/dates.ts';
import { isDateKey } from '../records/record-model.ts';

export interface HijriDate {
  readonly year: number;
  /** 1 to 12; 9 is Ramadan. */
  readonly month: number;
  readonly day: number;
}

export type HijriEvent = 'ramadanStart' | 'lastTenNights' | 'eidFitr' | 'arafah' | 'eidAdha' | 'newYear' | 'ashura';
export type FastingHint = 'arafah' | 'tasuAshura' | 'whiteDays' | 'mondayThursday';

export const INVALID_GREGORIAN_DATE = 'Invalid Gregorian date';
export const INVALID_HIJRI_ADJUSTMENT = 'Hijri adjustment must be -1, 0 or 1';

const MS_PER_DAY = 86_400_000;
const NOON_MS = 43_200_000;
const RAMADAN = 9;

export const hijriFormatter = new Intl.DateTimeFormat('en-u-ca-islamic-umalqura-nu-latn', {
  timeZone: 'UTC',
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
});

/** Days since 1970-01-01 of the key's date moved by the adjustment. */
function referenceDay(key: string, adjustment: number): number {
  if (!isDateKey(key)) throw new RangeError(INVALID_GREGORIAN_DATE);
  if (!Number.isInteger(adjustment) || Math.abs(adjustment) > 1) throw new RangeError(INVALID_HIJRI_ADJUSTMENT);
  const { year, month, day } = parseDateKey(key);
  return daysFromCivil(year, month, day) + adjustment;
}

/** 12:00 UTC of the date moved by `adjustment` whole days. */
export function hijriReferenceDate(key: string, adjustment = 0): number {
  return referenceDay(key, adjustment) * MS_PER_DAY + NOON_MS;
}

export function toHijri(key: string, adjustment = 0): HijriDate {
  let year = NaN;
  let month = NaN;
  let day = NaN;
  for (const part of hijriFormatter.formatToParts(hijriReferenceDate(key, adjustment))) {
    if (part.type === 'year') year = Number(part.value);
    else if (part.type === 'month') month = Number(part.value);
    else if (part.type === 'day') day = Number(part.value);
  }
  return { year, month, day };
}

export function isRamadan(key: string, adjustment = 0): boolean {
  return toHijri(key, adjustment).month === RAMADAN;
}

/** The Hijri events of the date (none or one). */
export function hijriEvents(key: string, adjustment = 0): HijriEvent[] {
  const { month, day } = toHijri(key, adjustment);
  const events: HijriEvent[] = [];
  if (month === 9 && day === 1) events.push('ramadanStart');
  if (month === 9 && day >= 21) events.push('lastTenNights');
  if (month === 10 && day === 1) events.push('eidFitr');
  if (month === 12 && day === 9) events.push('arafah');
  if (month === 12 && day === 10) events.push('eidAdha');
  if (month === 1 && day === 1) events.push('newYear');
  if (month === 1 && day === 10) events.push('ashura');
  return events;
}

function keyOfDay(days: number): string {
  return dateKey(civilFromDays(days));
}

/** The Gregorian date on which the Hijri month containing the date begins. */
export function hijriMonthStart(key: string, adjustment = 0): string {
  const { day } = toHijri(key, adjustment);
  return keyOfDay(referenceDay(key, 0) - (day - 1));
}

/** The first day of the previous (direction < 0) or next Hijri month. */
export function hijriMonthStep(key: string, direction: number, adjustment = 0): string {
  const start = referenceDay(hijriMonthStart(key, adjustment), 0);
  // A Hijri month has 29 or 30 days, so 32 days on lands inside the next one.
  return hijriMonthStart(keyOfDay(direction < 0 ? start - 1 : start + 32), adjustment);
}

const MONDAY = 1;
const THURSDAY = 4;

/** The voluntary fast the date suggests, if any. */
export function fastingHint(key: string, adjustment = 0): FastingHint | null {
  const { month, day } = toHijri(key, adjustment);
  if ((month === 10 && day === 1) || (month === 12 && day >= 10 && day <= 13)) return null;
  if (month === 12 && day === 9) return 'arafah';
  if (month === 1 && (day === 9 || day === 10)) return 'tasuAshura';
  if (day >= 13 && day <= 15) return 'whiteDays';
  // The weekday is the date's own, never moved by the adjustment.
  const weekday = (((referenceDay(key, 0) + 4) % 7) + 7) % 7;
  return weekday === MONDAY || weekday === THURSDAY ? 'mondayThursday' : null;
}
