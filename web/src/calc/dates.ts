// Calendar dates as the state store names them: today at the place and date
// keys (YYYY-MM-DD). Day arithmetic is core-dates.ts's `addLocalDays`.

import type { CalendarDate } from './core-dates.ts';

// One formatter per zone: the ticker asks every second.
const zoneFormatters = new Map<string, Intl.DateTimeFormat>();

function zoneFormatter(timeZone: string): Intl.DateTimeFormat {
  let formatter = zoneFormatters.get(timeZone);
  if (!formatter) {
    // "en-CA" gives Gregorian fields in Latin digits whatever the user's language.
    formatter = new Intl.DateTimeFormat('en-CA', { timeZone, year: 'numeric', month: 'numeric', day: 'numeric' });
    zoneFormatters.set(timeZone, formatter);
  }
  return formatter;
}

/** The calendar date of the instant in an IANA time zone; an unknown zone raises the platform's RangeError. */
export function zonedDate(timeZone: string, instant: number): CalendarDate {
  let year = NaN;
  let month = NaN;
  let day = NaN;
  for (const part of zoneFormatter(timeZone).formatToParts(instant)) {
    if (part.type === 'year') year = Number(part.value);
    else if (part.type === 'month') month = Number(part.value);
    else if (part.type === 'day') day = Number(part.value);
  }
  return { year, month, day };
}

const pad = (value: number, width: number): string => String(value).padStart(width, '0');

/** YYYY-MM-DD, the year at least four digits. */
export function dateKey(date: CalendarDate): string {
  return `${pad(date.year, 4)}-${pad(date.month, 2)}-${pad(date.day, 2)}`;
}

/** The key split at "-" into three numbers; it is not checked. */
export function parseDateKey(key: string): CalendarDate {
  const [year, month, day] = key.split('-').map(Number);
  return { year: year ?? NaN, month: month ?? NaN, day: day ?? NaN };
}
