// Date texts whose platform forms read wrong in some languages: the era of a
// Hijri year ("1448 г. AH" in Russian, "যুগ" in Bengali), a zero-padded Hijri
// day in Turkish ("06 Recep"), weekday initials that name two days ("П" in
// Russian) or Latin ones in Urdu, the Persian month beside a year
// ("فوریهٔ ۲۰۲۶"). Their patterns
// come from the bundles instead, one key per form, filled with the platform's
// month names and the language's digits. The pages' engine and the unit tests
// may carry different locale data; the bundles read the same in both.

import { findTemplate } from './languages.ts';
import { formatMessage } from './message-format.ts';

const HIJRI = 'islamic-umalqura';

// The calendar grid asks for a few hundred of these texts; making a platform
// formatter costs far more than using one, so each is made once.
const dateFormats = new Map<string, Intl.DateTimeFormat>();
const numberFormats = new Map<string, Intl.NumberFormat>();

function dateFormat(locale: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale}|${JSON.stringify(options)}`;
  let made = dateFormats.get(key);
  if (!made) {
    made = new Intl.DateTimeFormat(locale, options);
    dateFormats.set(key, made);
  }
  return made;
}

/** A day or a year as a plain number in the language's digits: no padding, no grouping. */
function plainNumber(locale: string, value: number): string {
  let made = numberFormats.get(locale);
  if (!made) {
    made = new Intl.NumberFormat(locale, { useGrouping: false });
    numberFormats.set(locale, made);
  }
  return made.format(value);
}

/** The bundle's language of a formatting locale ("ar-u-nu-arab" is ar). */
function language(locale: string): string {
  return locale.split('-')[0]?.toLowerCase() ?? 'en';
}

function fill(locale: string, key: string, params: Record<string, string>): string {
  return formatMessage(findTemplate(language(locale), key) ?? key, params, locale);
}

interface HijriParts {
  day: number;
  year: number;
  /** The month's name as it stands beside a day ("8 раджаб"). */
  month: string;
}

// The numbers always come from one English, Latin-digit formatter: readable
// whatever a language's own data does with them.
function hijriNumbers(instant: number, timeZone: string): { day: number; year: number } {
  const parts = dateFormat('en-u-nu-latn', { calendar: HIJRI, day: 'numeric', year: 'numeric', timeZone })
    .formatToParts(instant)
    .filter((part) => part.type === 'day' || part.type === 'year');
  const value = (type: string): number => Number(parts.find((part) => part.type === type)?.value);
  return { day: value('day'), year: value('year') };
}

function hijriParts(instant: number, timeZone: string, locale: string): HijriParts {
  const month =
    dateFormat(locale, { calendar: HIJRI, day: 'numeric', month: 'long', timeZone })
      .formatToParts(instant)
      .find((part) => part.type === 'month')?.value ?? '';
  return { ...hijriNumbers(instant, timeZone), month };
}

/** The Hijri day and month of an instant in a zone, such as "Ramadan 3" or "6 Recep". */
export function hijriDayText(instant: number, timeZone: string, locale: string): string {
  const { day, month } = hijriParts(instant, timeZone, locale);
  return fill(locale, 'calendar.hijriDay', { day: plainNumber(locale, day), month });
}

/** The full Hijri date, such as "Ramadan 3, 1447 AH" or "3 рамадан 1447 г. х.". */
export function hijriDateText(instant: number, timeZone: string, locale: string): string {
  const { day, month, year } = hijriParts(instant, timeZone, locale);
  return fill(locale, 'calendar.hijriDate', {
    day: plainNumber(locale, day),
    month,
    year: plainNumber(locale, year),
  });
}

/** A month and its year in the calendar, such as "February 2026" or "Ramadan 1447 AH". */
export function monthYearText(instant: number, calendar: string, timeZone: string, locale: string): string {
  // The month named on its own, as a heading names it.
  return withYear(
    monthNameAlone(instant, calendar, timeZone, locale),
    yearNumber(instant, calendar, timeZone, locale),
    calendar,
    locale,
  );
}

/**
 * A month's name with a year of the calendar, as the language writes them:
 * "marzo de 2026", "рамадан 1448 г. х." (a bare 1448 reads as a Gregorian year).
 */
export function withYear(month: string, year: string, calendar: string, locale: string): string {
  return fill(locale, calendar === HIJRI ? 'calendar.hijriMonthYear' : 'calendar.monthYear', { month, year });
}

// Turkish writes a date's day and month names whole ("15 Aralık Salı"); the
// short forms ("Ara", "Sal") belong in tables.
const WHOLE_NAMES_IN_DATES: ReadonlySet<string> = new Set(['tr']);

/** The weekday, day and Gregorian month of an instant in a zone, such as "Sat, Feb 13". */
export function weekdayDateText(instant: number, timeZone: string, locale: string): string {
  const width = WHOLE_NAMES_IN_DATES.has(language(locale)) ? 'long' : 'short';
  // The calendar is named: some languages (fa) default to another one.
  return dateFormat(locale, { calendar: 'gregory', weekday: width, day: 'numeric', month: width, timeZone }).format(
    instant,
  );
}

/** The seven weekday names of the calendar's header, Monday to Sunday, as short as reads unambiguously. */
export function calendarWeekdays(locale: string): string[] {
  return fill(locale, 'calendar.weekdays', {}).split(/\s+/u).filter(Boolean);
}

/** The name of a month standing alone, as in a range "February – March" (not the form beside a day). */
export function monthNameAlone(instant: number, calendar: string, timeZone: string, locale: string): string {
  return dateFormat(locale, { calendar, month: 'long', timeZone }).format(instant);
}

/** A year as a plain number in the language's digits. */
export function yearNumber(instant: number, calendar: string, timeZone: string, locale: string): string {
  const year =
    calendar === HIJRI
      ? hijriNumbers(instant, timeZone).year
      : Number(
          dateFormat('en-u-nu-latn', { calendar: 'gregory', year: 'numeric', timeZone })
            .formatToParts(instant)
            .find((part) => part.type === 'year')?.value,
        );
  return plainNumber(locale, year);
}
