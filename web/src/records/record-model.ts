// How the front end creates and changes the user's records: prayer records
// and day states. Nothing is ever removed; un-marking makes a tombstone that
// keeps the record's id and last status. Every function takes the current
// time (and, where it makes an identifier, the random source) as arguments.

import { dateKey, parseDateKey } from '../calc/dates.ts';
import { addLocalDays, isRealDate } from '../calc/core-dates.ts';
import type { PrayerName } from '../calc/methods.ts';
import { secureRandom, uuidV7, type RandomSource } from './uuid.ts';

/** "excused" is an older status that is only ever converted. */
export type PrayerStatus = 'on_time' | 'late' | 'missed' | 'excused';

export interface PrayerRecord {
  id: string;
  date: string;
  prayer: PrayerName;
  status: PrayerStatus;
  updatedAt: number;
  deletedAt: number | null;
}

/** Record key (date, a colon, prayer) to record, tombstones included. */
export type RecordMap = Record<string, PrayerRecord>;

export type FastStatus = null | 'fasted' | 'excused' | 'missed';

export interface DayState {
  id: string;
  date: string;
  break: boolean;
  travel: boolean;
  illness: boolean;
  fast: FastStatus;
  taraweeh: boolean;
  updatedAt: number;
  deletedAt: number | null;
}

export interface QadaEvent {
  id: string;
  prayer: PrayerName;
  amount: number;
  updatedAt: number;
  deletedAt: number | null;
}

export interface Tracking {
  days: Record<string, DayState>;
  qada: QadaEvent[];
  suggestionDismissed: boolean;
  comebackShownThrough: string | null;
}

export type DayStateChanges = Partial<Pick<DayState, 'break' | 'travel' | 'illness' | 'fast' | 'taraweeh'>>;

export const INVALID_DATE_KEY = 'Invalid date';

export const recordKey = (date: string, prayer: PrayerName): string => `${date}:${prayer}`;

const DATE_KEY_FORM = /^\d{4}-\d{2}-\d{2}$/;

/** YYYY-MM-DD naming a real Gregorian date (2025-02-29 is refused). */
export function isDateKey(value: unknown): value is string {
  return typeof value === 'string' && DATE_KEY_FORM.test(value) && isRealDate(parseDateKey(value));
}

export function requireDateKey(value: unknown): asserts value is string {
  if (!isDateKey(value)) throw new RangeError(INVALID_DATE_KEY);
}

/** The date key n calendar days earlier. */
export function dateMinusDays(key: string, n: number): string {
  requireDateKey(key);
  return dateKey(addLocalDays(parseDateKey(key), -n));
}

/** The latest time a record may carry; the native side refuses a section holding a later one. */
export const MAX_RECORD_TIME = 8_640_000_000_000_000;

/**
 * The time a change is stamped with: now, or one past the previous version
 * when that is not earlier. The stored copy is replaced only by a strictly
 * newer version, so after the clock was set back (or records came from a
 * machine whose clock ran fast) a change stamped with plain now would be
 * dropped without a word. Never past the latest allowed time: a record
 * stamped later would make every later save of its section fail.
 */
export function changeTime(now: number, previous: { updatedAt: number } | undefined | null): number {
  return Math.min(previous ? Math.max(now, previous.updatedAt + 1) : now, MAX_RECORD_TIME);
}

/** A prayed ("on_time") record; keeps the previous record's id. */
export function newPrayedRecord(
  date: string,
  window: { readonly prayer: PrayerName },
  now: number,
  previous?: PrayerRecord | null,
  random: RandomSource = secureRandom,
): PrayerRecord {
  return {
    id: previous?.id ?? uuidV7(now, random),
    date,
    prayer: window.prayer,
    status: 'on_time',
    updatedAt: changeTime(now, previous),
    deletedAt: null,
  };
}

/** The record deleted now; it keeps its id and status. */
export function tombstoneRecord(record: PrayerRecord, now: number): PrayerRecord {
  const time = changeTime(now, record);
  return { ...record, updatedAt: time, deletedAt: time };
}

/**
 * The record of a date and prayer after an answer: live with the status, or
 * with null a tombstone keeping its status. Null on a missing record gives
 * null (nothing to write).
 */
export function recordWithStatus(
  date: string,
  prayer: PrayerName,
  status: Exclude<PrayerStatus, 'excused'> | null,
  now: number,
  previous?: PrayerRecord | null,
  random: RandomSource = secureRandom,
): PrayerRecord | null {
  if (status === null) return previous ? tombstoneRecord(previous, now) : null;
  return {
    id: previous?.id ?? uuidV7(now, random),
    date,
    prayer,
    status,
    updatedAt: changeTime(now, previous),
    deletedAt: null,
  };
}

/** Live and "on_time" or "late". */
export function isPrayedRecord(record: PrayerRecord | null | undefined): boolean {
  return !!record && record.deletedAt === null && (record.status === 'on_time' || record.status === 'late');
}

/** Every "excused" record becomes a deleted "missed" one (deleted when it was updated, unless deleted before). */
export function migrateExcused(records: RecordMap): RecordMap {
  const result: RecordMap = {};
  for (const [key, record] of Object.entries(records)) {
    result[key] =
      record.status === 'excused'
        ? { ...record, status: 'missed', deletedAt: record.deletedAt ?? record.updatedAt }
        : record;
  }
  return result;
}

export const DAY_DATE_MISMATCH = 'Day date mismatch';
export const INVALID_DAY_STATE = 'Invalid day state';
export const INVALID_FAST_STATUS = 'Invalid fast status';

const DAY_FLAGS = ['break', 'travel', 'illness', 'taraweeh'] as const;
const FAST_VALUES: readonly unknown[] = [null, 'fasted', 'excused', 'missed'];

/**
 * The day state of `date` after the changes. A deleted previous state comes
 * back to life with its old values and the change; each change of one day is
 * stamped strictly later than the one before.
 */
export function makeDayState(
  date: string,
  changes: DayStateChanges,
  previous: DayState | null | undefined,
  now: number,
  random: RandomSource = secureRandom,
): DayState {
  requireDateKey(date);
  if (previous && previous.date !== date) throw new RangeError(DAY_DATE_MISMATCH);
  for (const flag of DAY_FLAGS) {
    const value: unknown = changes[flag];
    if (value !== undefined && typeof value !== 'boolean') throw new RangeError(INVALID_DAY_STATE);
  }
  if (changes.fast !== undefined && !FAST_VALUES.includes(changes.fast)) throw new RangeError(INVALID_FAST_STATUS);
  const flag = (name: (typeof DAY_FLAGS)[number]): boolean => changes[name] ?? previous?.[name] ?? false;
  return {
    id: previous?.id ?? uuidV7(now, random),
    date,
    break: flag('break'),
    travel: flag('travel'),
    illness: flag('illness'),
    fast: changes.fast !== undefined ? changes.fast : (previous?.fast ?? null),
    taraweeh: flag('taraweeh'),
    updatedAt: changeTime(now, previous),
    deletedAt: null,
  };
}
