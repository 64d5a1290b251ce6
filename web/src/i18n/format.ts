// The one way the pages turn message keys, numbers, durations and instants
// into text, in the language in force (see locale.svelte.ts).

import { hijriDayText, weekdayDateText } from './date-text.ts';
import { findTemplate, isRightToLeft } from './languages.ts';
import { currentLocale, formattingLocale } from './locale.svelte.ts';
import { formatMessage as fillTemplate, type MessageParams } from './message-format.ts';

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

/** The text of `key` in the language in force (English when it lacks it, else the key). */
export function localize(key: string, params: MessageParams = {}): string {
  const text = formatMessage(findTemplate(currentLocale(), key) ?? key, params, formattingLocale());
  // Bundles join the parts of a text with a middle dot ("Later · 1h"); the
  // pages draw it as the language in force joins parts.
  return text.replaceAll(MIDDLE_DOT, partSeparator());
}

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
  unit: string;
}

/** Hours and minutes of a span, rounded up; zero or negative counts as one minute. */
export function durationParts(ms: number): DurationPart[] {
  const span = Number.isFinite(ms) ? ms : 0;
  const minutes = Math.max(1, Math.ceil(span / MINUTE_MS));
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  const parts: DurationPart[] = [];
  // Each unit gets its number, for languages whose unit changes with it (Urdu hours).
  if (hours > 0) parts.push({ value: hours, unit: localize('duration.h', { count: hours }) });
  if (rest > 0 || hours === 0) parts.push({ value: rest, unit: localize('duration.m', { count: rest }) });
  return parts;
}

/** Whether a unit is a word written after a space ("۱ ساعت"), not a compact letter ("1h"). */
export function isWordUnit(unit: string): boolean {
  return /^\s/u.test(unit);
}

/**
 * Such as "1h 5m", "45m", "2h". In a right-to-left language a compact unit
 * keeps a no-break space from its number: a one-letter unit against a digit
 * reads as a word ("١س ١د" as "اس اد").
 */
export function formatDuration(ms: number): string {
  const spaced = isRightToLeft(currentLocale());
  return durationParts(ms)
    .map((part) => formatNumber(part.value) + (spaced && !isWordUnit(part.unit) ? '\u00a0' : '') + part.unit)
    .join(' ');
}

const timeFormats = new Map<string, Intl.DateTimeFormat>();

// Bengali's short time ends in a Latin "AM" or "PM" after Bengali digits; its
// own words for the part of the day ("ভোর", "বিকাল") read as one language.
function shortTimeOptions(locale: string): Intl.DateTimeFormatOptions {
  return locale.split('-')[0] === 'bn'
    ? { hour: 'numeric', minute: '2-digit', dayPeriod: 'short' }
    : { timeStyle: 'short' };
}

/** The short time of `instant` in an IANA zone for `locale`; one formatter per locale and zone. */
export function shortTime(instant: number, locale: string, timeZone: string): string {
  const key = `${locale}:${timeZone}`;
  let format = timeFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { ...shortTimeOptions(locale), timeZone });
    timeFormats.set(key, format);
  }
  return format.format(instant);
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
