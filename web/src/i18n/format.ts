// The one way the pages turn message keys, numbers, durations and instants
// into text, in the language in force (see locale.svelte.ts).

import { hijriDayText, weekdayDateText } from './date-text.ts';
import { findTemplate, isRightToLeft } from './languages.ts';
import { currentLocale, formattingLocale } from './locale.svelte.ts';
import { formatMessage as fillTemplate, type MessageParams } from './message-format.ts';
import { typeset } from './typeset.ts';

export type { MessageParams } from './message-format.ts';
export { LANGUAGES, isSupportedLocale, systemLocale, type LocaleCode } from './languages.ts';
export { currentLocale, formattingLocale, locale, setLocalePreference } from './locale.svelte.ts';

const MINUTE_MS = 60_000;
const DAY_MS = 86_400_000;

export function formatNumber(value: number, options?: Intl.NumberFormatOptions): string {
  return new Intl.NumberFormat(formattingLocale(), options).format(value);
}

export function formatMessage(
  template: string,
  params: MessageParams = {},
  locale: string = formattingLocale(),
): string {
  return fillTemplate(template, params, locale);
}

/**
 * The text of `key` in the language in force (English when it lacks it, else
 * the key), set for the page: a line never ends between a number and its
 * unit or inside a parenthesis (see typeset.ts). Values given as text (a
 * prayer's name, a city, a path) are shown as they are.
 */
export function localize(key: string, params: MessageParams = {}): string {
  const values: string[] = [];
  const held = Object.fromEntries(
    Object.entries(params).map(([name, value]) => {
      if (typeof value !== 'string') return [name, value];
      values.push(value);
      return [name, `${HELD_START}${values.length - 1}${HELD_END}`];
    }),
  );
  const text = formatMessage(findTemplate(currentLocale(), key) ?? key, held, formattingLocale());
  // Bundles join the parts of a text with a middle dot ("Later · 1h"); the
  // pages draw it as the language in force joins parts.
  return typeset(text.replaceAll(MIDDLE_DOT, partSeparator())).replace(
    HELD_VALUE,
    (_, index: string) => values[Number(index)] ?? '',
  );
}

// A text value stands in the template as its index between two characters of
// the private use area, which nothing in a bundle uses.
const HELD_START = '\ue000';
const HELD_END = '\ue001';
const HELD_VALUE = /\ue000(\d+)\ue001/gu;

const MIDDLE_DOT = ' · ';

/**
 * What joins the parts of a line ("Sat, Mar 1 · Ramadan 1"). Beside Arabic
 * and Persian digits a middle dot reads as a zero (۶ · رجب as ۶۰), so the
 * right-to-left languages join with their comma, which no digit resembles.
 */
export function partSeparator(): string {
  return isRightToLeft(currentLocale()) ? '، ' : MIDDLE_DOT;
}

export function joinParts(parts: readonly string[]): string {
  return parts.join(partSeparator());
}

export interface DurationPart {
  value: number;
  /**
   * The number as the language writes it; empty where the unit's word says
   * the count itself (Arabic "ساعة" is one hour, "ساعتان" two).
   */
  number: string;
  /** What follows the number: the unit, with any space the language puts before it. */
  unit: string;
}

// A unit's template that writes its count itself ("# ساعات") rather than
// following it: it may leave the number out.
const WRITES_ITS_COUNT = /#|\{count\}/u;

function durationPart(key: string, value: number): DurationPart {
  const number = formatNumber(value);
  // Each unit gets its number, for languages whose unit changes with it (Urdu hours).
  const text = localize(key, { count: value });
  if (!WRITES_ITS_COUNT.test(findTemplate(currentLocale(), key) ?? '')) return { value, number, unit: text };
  return text.startsWith(number)
    ? { value, number, unit: text.slice(number.length) }
    : { value, number: '', unit: text };
}

/** Hours and minutes of a span, rounded up; zero or negative counts as one minute. */
export function durationParts(ms: number): DurationPart[] {
  const span = Number.isFinite(ms) ? ms : 0;
  const minutes = Math.max(1, Math.ceil(span / MINUTE_MS));
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  const parts: DurationPart[] = [];
  if (hours > 0) parts.push(durationPart('duration.h', hours));
  if (rest > 0 || hours === 0) parts.push(durationPart('duration.m', rest));
  return parts;
}

/** What stands between hours and minutes: a space, or Arabic's "و" ("ساعة و٥ دقائق"). */
export function durationJoin(): string {
  const text = localize('duration.hoursMinutes', { hours: '\u0001', minutes: '\u0002' });
  const hours = text.indexOf('\u0001');
  const minutes = text.indexOf('\u0002');
  return hours >= 0 && minutes > hours ? text.slice(hours + 1, minutes) : ' ';
}

/** Whether a unit is a word written after a space ("۱ ساعت"), not a compact letter ("1h"). */
export function isWordUnit(unit: string): boolean {
  return /^\s/u.test(unit);
}

/**
 * Such as "1h 5m", "45m", "2h", "ساعة و٥ دقائق". In a right-to-left language
 * a compact unit keeps a no-break space from its number: a one-letter unit
 * against a digit reads as a word ("١س ١د" as "اس اد").
 */
export function formatDuration(ms: number): string {
  const spaced = isRightToLeft(currentLocale());
  return durationParts(ms)
    .map((part) => part.number + (spaced && part.number && !isWordUnit(part.unit) ? '\u00a0' : '') + part.unit)
    .join(durationJoin());
}

const timeFormats = new Map<string, Intl.DateTimeFormat>();

// Bengali's short time ends in a Latin "AM" or "PM" after Bengali digits; its
// own words for the part of the day ("ভোর", "বিকাল") read as one language,
// and stand before the time, as Bengali says it ("ভোর ৫:১০"), where the
// platform's pattern puts them after it.
const PART_OF_DAY_FIRST: ReadonlySet<string> = new Set(['bn']);

const partOfDayFirst = (locale: string): boolean => PART_OF_DAY_FIRST.has(locale.split('-')[0] ?? '');

function shortTimeOptions(locale: string): Intl.DateTimeFormatOptions {
  return partOfDayFirst(locale) ? { hour: 'numeric', minute: '2-digit', dayPeriod: 'short' } : { timeStyle: 'short' };
}

/** The short time of `instant` in an IANA zone for `locale`; one formatter per locale and zone. */
export function shortTime(instant: number, locale: string, timeZone: string): string {
  const key = `${locale}:${timeZone}`;
  let format = timeFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { ...shortTimeOptions(locale), timeZone });
    timeFormats.set(key, format);
  }
  if (!partOfDayFirst(locale)) return format.format(instant);
  const parts = format.formatToParts(instant);
  const period = parts.find((part) => part.type === 'dayPeriod')?.value;
  const time = parts
    .filter((part) => part.type !== 'dayPeriod')
    .map((part) => part.value)
    .join('')
    .trim();
  return period ? `${period}\u00a0${time}` : time;
}

/**
 * The direction a text such as a time reads in on its own: that of its first
 * letter, else left to right. A time is laid out as one unit in this
 * direction, so that a right-to-left line keeps the order of its pattern:
 * "5:27 AM" in an Urdu line (not "AM 5:27"), "٥:٢٧ م" in an Arabic one.
 */
export function ownDirection(text: string): 'ltr' | 'rtl' {
  const letter = /\p{L}/u.exec(text)?.[0];
  return letter !== undefined && /[\p{Script=Arabic}\p{Script=Hebrew}]/u.test(letter) ? 'rtl' : 'ltr';
}

/** The short time of `instant` in an IANA zone, in the pages' formatting locale. */
export function formatTime(instant: number, timeZone: string): string {
  return shortTime(instant, formattingLocale(), timeZone);
}

/** Such as "Fri, 20 Feb · 3 Ramadan": the Gregorian and the Hijri date of `instant`. */
export function formatDateLine(instant: number, timeZone: string, hijriAdjustment = 0): string {
  const locale = formattingLocale();
  const gregorian = weekdayDateText(instant, timeZone, locale);
  const hijri = hijriDayText(instant + hijriAdjustment * DAY_MS, timeZone, locale);
  return joinParts([gregorian, hijri]);
}

/** "Isha and Fajr": names joined the way the language in force lists them. */
export function formatList(items: readonly string[]): string {
  const locale = formattingLocale();
  const parts = new Intl.ListFormat(locale, { type: 'conjunction' }).formatToParts(items);
  if (!NO_COMMA_BEFORE_AND.has(locale)) return parts.map((part) => part.value).join('');
  // Urdu and Persian write no comma before their "and" ("A، B اور C").
  const last = parts.findLastIndex((part) => part.type === 'literal');
  return parts.map((part, index) => (index === last ? part.value.replace(/^،\u200f?/u, '') : part.value)).join('');
}

const NO_COMMA_BEFORE_AND: ReadonlySet<string> = new Set(['ur', 'fa']);
