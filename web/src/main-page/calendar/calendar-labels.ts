// The texts of the calendar view: month titles, the other calendar's months
// and days beside the primary ones, full and Hijri dates, weekday names. Each
// takes the formatting locale; the calendar is always named, since some
// languages (fa) would otherwise format in a calendar of their own. A date key
// stands for 12:00 UTC of its day; a Hijri date for the day moved by the
// user's adjustment.

import { hijriReferenceDate, toHijri } from '../../hijri/hijri.ts';
import {
  calendarWeekdays,
  hijriDateText,
  monthNameAlone,
  monthYearText,
  withYear,
  yearNumber,
} from '../../i18n/date-text.ts';
import { parseDateKey } from '../../calc/dates.ts';
import type { CalendarKind } from './month.ts';

/** Short Hijri month names (1 to 12) where the platform's are long or unusual. */
export const HIJRI_MONTH_LABELS: Readonly<Record<'ar' | 'ur' | 'fa' | 'bn', readonly string[]>> = {
  ar: [
    'محرم',
    'صفر',
    'ربيع ١',
    'ربيع ٢',
    'جمادى ١',
    'جمادى ٢',
    'رجب',
    'شعبان',
    'رمضان',
    'شوال',
    'ذو القعدة',
    'ذو الحجة',
  ],
  ur: ['محرم', 'صفر', 'ربیع ۱', 'ربیع ۲', 'جمادی ۱', 'جمادی ۲', 'رجب', 'شعبان', 'رمضان', 'شوال', 'ذوالقعدہ', 'ذوالحجہ'],
  fa: ['محرم', 'صفر', 'ربیع ۱', 'ربیع ۲', 'جمادی ۱', 'جمادی ۲', 'رجب', 'شعبان', 'رمضان', 'شوال', 'ذیقعده', 'ذیحجه'],
  bn: [
    'মহররম',
    'সফর',
    'রবিউল ১',
    'রবিউল ২',
    'জমাদিউল ১',
    'জমাদিউল ২',
    'রজব',
    'শাবান',
    'রমজান',
    'শাওয়াল',
    'জিলকদ',
    'জিলহজ',
  ],
};

const noon = (key: string): number => hijriReferenceDate(key, 0);

/** The instant that stands for the date in the calendar: Hijri dates are shifted. */
function instantIn(key: string, calendar: CalendarKind, adjustment: number): number {
  return calendar === 'gregory' ? noon(key) : hijriReferenceDate(key, adjustment);
}

// A month of the grid asks for a few hundred texts; making a platform
// formatter costs far more than using one, so each is made once.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(locale: string, calendar: CalendarKind, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale}|${calendar}|${JSON.stringify(options)}`;
  let made = formatters.get(key);
  if (!made) {
    made = new Intl.DateTimeFormat(locale, { ...options, calendar, timeZone: 'UTC' });
    formatters.set(key, made);
  }
  return made;
}

function format(locale: string, calendar: CalendarKind, options: Intl.DateTimeFormatOptions, instant: number): string {
  return formatter(locale, calendar, options).format(instant);
}

// The month as it stands alone: some languages write another form beside a
// year ("فوریهٔ ۲۰۲۶" in Persian), which reads wrong in a range.
function monthAndYear(key: string, calendar: CalendarKind, locale: string, adjustment: number): [string, string] {
  const instant = instantIn(key, calendar, adjustment);
  return [monthNameAlone(instant, calendar, 'UTC', locale), yearNumber(instant, calendar, 'UTC', locale)];
}

/** The month and year of the month that starts on `start`, in the calendar, such as "February 2026". */
export function monthTitle(start: string, calendar: CalendarKind, locale: string, adjustment = 0): string {
  return monthYearText(instantIn(start, calendar, adjustment), calendar, 'UTC', locale);
}

/**
 * The months of `calendar` that the days from `first` to `last` span, such as
 * "Shaʻban – Ramadan 1447 AH" or "December 2025 – January 2026": each year
 * written as the month headings write it, so a Hijri one carries its era.
 */
export function monthRangeLabel(
  first: string,
  last: string,
  calendar: CalendarKind,
  locale: string,
  adjustment = 0,
): string {
  const [firstMonth, firstYear] = monthAndYear(first, calendar, locale, adjustment);
  const [lastMonth, lastYear] = monthAndYear(last, calendar, locale, adjustment);
  const lastWithYear = withYear(lastMonth, lastYear, calendar, locale);
  if (firstYear === lastYear && firstMonth === lastMonth) return lastWithYear;
  if (firstYear === lastYear) return `${firstMonth} – ${lastWithYear}`;
  return `${withYear(firstMonth, firstYear, calendar, locale)} – ${lastWithYear}`;
}

export interface SecondaryLabel {
  label: string;
  /** The date is the first day of a month of the other calendar. */
  monthStart: boolean;
}

function fixedHijriMonth(locale: string, month: number): string | undefined {
  const language = locale.split('-')[0]?.toLowerCase() ?? '';
  return Object.hasOwn(HIJRI_MONTH_LABELS, language)
    ? HIJRI_MONTH_LABELS[language as keyof typeof HIJRI_MONTH_LABELS][month - 1]
    : undefined;
}

/**
 * The other calendar's day beside a day of the grid: its number, or on the
 * first day of one of its months the month's short name.
 */
export function daySecondaryLabel(key: string, primary: CalendarKind, locale: string, adjustment = 0): SecondaryLabel {
  const secondary: CalendarKind = primary === 'gregory' ? 'islamic-umalqura' : 'gregory';
  const instant = instantIn(key, secondary, adjustment);
  if (secondary === 'gregory') {
    const monthStart = parseDateKey(key).day === 1;
    return {
      label: format(locale, secondary, monthStart ? { month: 'short' } : { day: 'numeric' }, instant),
      monthStart,
    };
  }
  const { month, day } = toHijri(key, adjustment);
  if (day !== 1) return { label: dayNumber(locale, day), monthStart: false };
  return {
    label: fixedHijriMonth(locale, month) ?? format(locale, secondary, { month: 'short' }, instant),
    monthStart: true,
  };
}

const numberFormats = new Map<string, Intl.NumberFormat>();

/** The day of the month in the calendar, written in the language's digits. */
export function dayOfMonth(key: string, calendar: CalendarKind, locale: string, adjustment = 0): string {
  return dayNumber(locale, calendar === 'gregory' ? parseDateKey(key).day : toHijri(key, adjustment).day);
}

function dayNumber(locale: string, day: number): string {
  let numbers = numberFormats.get(locale);
  if (!numbers) numberFormats.set(locale, (numbers = new Intl.NumberFormat(locale)));
  return numbers.format(day);
}

/** Such as "Friday, February 20, 2026". */
export function fullDate(key: string, locale: string): string {
  return format(locale, 'gregory', { dateStyle: 'full' }, noon(key));
}

/** Such as "3 Ramadan 1447 AH". */
export function hijriLongDate(key: string, locale: string, adjustment = 0): string {
  return hijriDateText(hijriReferenceDate(key, adjustment), 'UTC', locale);
}

/** The seven weekday names of the grid's header, Monday to Sunday. */
export function weekdayNames(locale: string): string[] {
  return calendarWeekdays(locale);
}

export interface TextRun {
  text: string;
  /** Laid out on one line. */
  whole: boolean;
}

/** Whether a word of a date is a full word (three letters), not a number or an abbreviation ("n.", "г.", "de"). */
const isFullWord = (word: string): boolean => /\p{L}{3}/u.test(word.replace(/\p{M}/gu, ''));

/**
 * A date text cut where it may wrap: the last number of each part of a range
 * ("December 2025 – January 2026") stays on one line with what follows it
 * (an era: "1448 n. H.") and with the full word before it and any short ones
 * between ("diciembre de 2026"), so that no line holds only a year or an era.
 */
export function keepYearWithWord(text: string): TextRun[] {
  const runs: TextRun[] = [];
  text.split(/( – )/u).forEach((part, index) => {
    if (index % 2 === 1) {
      runs.push({ text: part, whole: false });
      return;
    }
    const words = part.split(' ');
    const number = words.findLastIndex((word) => /\p{Nd}/u.test(word));
    let start = number;
    while (start > 0 && !isFullWord(words[start - 1] ?? '')) start -= 1;
    if (start > 0) start -= 1;
    if (number < 0 || start === 0) {
      runs.push({ text: part, whole: number >= 0 });
      return;
    }
    runs.push({ text: `${words.slice(0, start).join(' ')} `, whole: false });
    runs.push({ text: words.slice(start).join(' '), whole: true });
  });
  return runs.filter((run) => run.text !== '');
}
