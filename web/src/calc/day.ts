// The five prayer windows of a date, which window contains a moment and which
// comes next, and where a moment falls on the Today arch (0 at fajr, 1 from
// isha on).

import type { Coordinates } from './astronomy.ts';
import { addLocalDays, type CalendarDate } from './core-dates.ts';
import { dateKey } from './dates.ts';
import { prayerCalculator, type DayTimes, type PrayerCalculationSettings, type PrayerName } from './methods.ts';

/** A prayer is due from `start` up to, not including, `end`. */
export interface PrayerWindow {
  readonly prayer: PrayerName;
  readonly start: number;
  readonly end: number;
}

export interface PrayerDay {
  readonly date: CalendarDate;
  readonly sunrise: number;
  /** Always fajr, dhuhr, asr, maghrib, isha. */
  readonly windows: readonly PrayerWindow[];
}

export const ISHA_ORDER_ERROR = 'Isha must end after it starts.';

function dayFromTimes(date: CalendarDate, times: DayTimes, nextFajr: number): PrayerDay {
  if (!(nextFajr > times.isha)) throw new RangeError(ISHA_ORDER_ERROR);
  return {
    date,
    sunrise: times.sunrise,
    windows: [
      { prayer: 'fajr', start: times.fajr, end: times.sunrise },
      { prayer: 'dhuhr', start: times.dhuhr, end: times.asr },
      { prayer: 'asr', start: times.asr, end: times.maghrib },
      { prayer: 'maghrib', start: times.maghrib, end: times.isha },
      { prayer: 'isha', start: times.isha, end: nextFajr },
    ],
  };
}

/** The windows of a date; isha runs until the next date's fajr. Errors of the calculation pass through. */
export function computeDay(date: CalendarDate, place: Coordinates, calculation: PrayerCalculationSettings): PrayerDay {
  // The date and the next one, as two calls of calculate would give them.
  const dates = prayerCalculator.consecutive(date, place, calculation);
  const times = dates.next().value;
  return dayFromTimes(date, times, dates.next().value.fajr);
}

/**
 * `count` consecutive days from `first`, equal to computeDay of each, but
 * each date calculated once. Raises the first error that computeDay of the
 * days in order would raise.
 */
export function computeDays(
  first: CalendarDate,
  count: number,
  place: Coordinates,
  calculation: PrayerCalculationSettings,
): PrayerDay[] {
  const days: PrayerDay[] = [];
  const dates = prayerCalculator.consecutive(first, place, calculation);
  let date = first;
  let times = dates.next().value;
  for (let i = 0; i < count; i++) {
    const next = dates.next().value;
    days.push(dayFromTimes(date, times, next.fajr));
    date = addLocalDays(date, 1);
    times = next;
  }
  return days;
}

export interface FoundWindows {
  current?: PrayerWindow;
  next?: PrayerWindow;
}

/** The window containing t and the first window that starts after t. */
export function findWindows(day: PrayerDay, t: number): FoundWindows {
  const found: FoundWindows = {};
  for (const window of day.windows) {
    if (!found.current && window.start <= t && t < window.end) found.current = window;
    if (!found.next && window.start > t) found.next = window;
  }
  return found;
}

/** A window together with the date key of the day it belongs to. */
export interface DatedWindow {
  readonly window: PrayerWindow;
  readonly date: string;
}

/**
 * The current and next prayer from yesterday, today and tomorrow: current is
 * today's window containing now, else yesterday's (only its isha can reach
 * past midnight); next is today's next window, else tomorrow's fajr.
 */
export function currentAndNext(
  yesterday: PrayerDay,
  today: PrayerDay,
  tomorrow: PrayerDay,
  now: number,
): { current: DatedWindow | null; next: DatedWindow | null } {
  const todayFound = findWindows(today, now);
  const yesterdayCurrent = todayFound.current ? undefined : findWindows(yesterday, now).current;
  const current = todayFound.current
    ? { window: todayFound.current, date: dateKey(today.date) }
    : yesterdayCurrent
      ? { window: yesterdayCurrent, date: dateKey(yesterday.date) }
      : null;
  const tomorrowFajr = tomorrow.windows[0];
  const next = todayFound.next
    ? { window: todayFound.next, date: dateKey(today.date) }
    : tomorrowFajr
      ? { window: tomorrowFajr, date: dateKey(tomorrow.date) }
      : null;
  return { current, next };
}

/**
 * Where t falls on the day's arch, 0 to 1: linear between the knots fajr 0,
 * sunrise a, dhuhr 0.5, maghrib 1 − a and isha 1.
 */
export function arcProgress(day: PrayerDay, t: number, legFraction: number): number {
  const [fajr, dhuhr, , maghrib, isha] = day.windows;
  if (!fajr || !dhuhr || !maghrib || !isha) return 0;
  const knots: readonly (readonly [number, number])[] = [
    [fajr.start, 0],
    [day.sunrise, legFraction],
    [dhuhr.start, 0.5],
    [maghrib.start, 1 - legFraction],
    [isha.start, 1],
  ];
  if (t <= fajr.start) return 0;
  for (let k = 1; k < knots.length; k++) {
    const [x1, y1] = knots[k - 1] as readonly [number, number];
    const [x2, y2] = knots[k] as readonly [number, number];
    if (x2 >= t) return y1 + ((t - x1) / (x2 - x1)) * (y2 - y1);
  }
  return 1;
}
