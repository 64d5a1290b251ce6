// The values the state store derives from its fields, as pure functions: the
// date at the place, the six calculated days around it and what the screens
// and the catch-up review read from them.

import { addLocalDays } from '../calc/core-dates.ts';
import { dateKey, parseDateKey, zonedDate } from '../calc/dates.ts';
import { computeDays, type DatedWindow, type PrayerDay } from '../calc/day.ts';
import type { PrayerCalculationSettings } from '../calc/methods.ts';
import type { Tracking } from '../records/record-model.ts';
import type { Place } from '../records/stored-state.ts';
import { effectiveMethod, type Settings } from './settings.ts';

/** Days calculated around today: today − 3 … today + 2. */
export const FIRST_DAY_OFFSET = -3;
export const DAY_COUNT = 6;
/** Index of today among the six days. */
export const TODAY_INDEX = -FIRST_DAY_OFFSET;

export interface CalculationResult {
  /** The six days, today − 3 first; null without a place or when any day failed. */
  days: PrayerDay[] | null;
  failed: boolean;
}

/** Today's date key at the place; "" without a place or when its zone is unknown. */
export function placeToday(place: Place | null, now: number): string {
  if (!place) return '';
  try {
    return dateKey(zonedDate(place.timezone, now));
  } catch {
    return '';
  }
}

/** The date key of the instant in UTC. */
export function utcDateKey(now: number): string {
  const date = new Date(now);
  return dateKey({ year: date.getUTCFullYear(), month: date.getUTCMonth() + 1, day: date.getUTCDate() });
}

export function calculationSettings(place: Place, settings: Settings): PrayerCalculationSettings {
  const { madhab, highLatitudeRule, polarCircleResolution, adjustments } = settings.calculation;
  return {
    method: effectiveMethod(settings, place.method),
    madhab,
    highLatitudeRule,
    polarCircleResolution,
    adjustments,
  };
}

/**
 * The six days around today at the place. A calculation that throws for any
 * of them is no error for the store: it shows a notice instead of times. A
 * place whose time zone the platform does not know cannot be calculated
 * either.
 */
export function calculateDays(place: Place | null, settings: Settings, todayKey: string): CalculationResult {
  if (!place) return { days: null, failed: false };
  if (todayKey === '') return { days: null, failed: true };
  try {
    const first = addLocalDays(parseDateKey(todayKey), FIRST_DAY_OFFSET);
    return { days: computeDays(first, DAY_COUNT, place, calculationSettings(place, settings)), failed: false };
  } catch {
    return { days: null, failed: true };
  }
}

/** Every window of today − 3 … today with its date key, in day and prayer order. */
export function catchUpCandidates(days: readonly PrayerDay[] | null): DatedWindow[] {
  if (!days) return [];
  return days
    .slice(0, TODAY_INDEX + 1)
    .flatMap((day) => day.windows.map((window) => ({ window, date: dateKey(day.date) })));
}

/** Ramadan, from today's maghrib on, while today's fast is unanswered. */
export function isFastingDue(
  ramadan: boolean,
  today: PrayerDay | undefined,
  todayKey: string,
  tracking: Tracking,
  now: number,
): boolean {
  const maghrib = today?.windows.find((window) => window.prayer === 'maghrib');
  if (!ramadan || !maghrib || now < maghrib.start) return false;
  const state = tracking.days[todayKey];
  return !state || state.deletedAt !== null || (state.fast ?? null) === null;
}
