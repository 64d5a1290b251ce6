// Which prayers the user is asked about: the catch-up list of unanswered
// windows of the last days, the suggestion of a further prayer to follow, and
// the welcome-back check after a pause.

import type { DatedWindow } from '../calc/day.ts';
import { TRACKED_PRAYERS, type PrayerName } from '../calc/methods.ts';
import {
  dateMinusDays,
  isPrayedRecord,
  recordKey,
  requireDateKey,
  type PrayerRecord,
  type RecordMap,
} from './record-model.ts';

/** Per date and prayer the newest record (a tombstone wins a tie), tombstones then dropped. */
export function latestLiveRecords(records: RecordMap): PrayerRecord[] {
  const latest = new Map<string, PrayerRecord>();
  for (const record of Object.values(records)) {
    const key = recordKey(record.date, record.prayer);
    const held = latest.get(key);
    if (
      !held ||
      record.updatedAt > held.updatedAt ||
      (record.updatedAt === held.updatedAt && record.deletedAt !== null)
    ) {
      latest.set(key, record);
    }
  }
  return [...latest.values()].filter((record) => record.deletedAt === null);
}

function prayedKeys(records: RecordMap): Set<string> {
  const keys = new Set<string>();
  for (const record of latestLiveRecords(records)) {
    if (isPrayedRecord(record)) keys.add(recordKey(record.date, record.prayer));
  }
  return keys;
}

const SUGGESTION_DAYS = 7;

/**
 * After every focus prayer was prayed on each of the 7 days before today,
 * the first prayer not yet in the focus list; else null.
 */
export function focusSuggestion(
  today: string,
  focusPrayers: readonly PrayerName[],
  records: RecordMap,
): PrayerName | null {
  requireDateKey(today);
  if (focusPrayers.length === 0 || focusPrayers.length >= TRACKED_PRAYERS.length) return null;
  const prayed = prayedKeys(records);
  for (let n = 1; n <= SUGGESTION_DAYS; n++) {
    const date = dateMinusDays(today, n);
    if (!focusPrayers.every((prayer) => prayed.has(recordKey(date, prayer)))) return null;
  }
  return TRACKED_PRAYERS.find((prayer) => !focusPrayers.includes(prayer)) ?? null;
}

const COMEBACK_GAP_DAYS = 3;

/**
 * True when the latest prayed date before today lies more than three days
 * back and no greeting was shown since that date.
 */
export function needsComeback(today: string, records: RecordMap, shownThrough: string | null): boolean {
  requireDateKey(today);
  if (shownThrough !== null) requireDateKey(shownThrough);
  let latest: string | null = null;
  for (const record of latestLiveRecords(records)) {
    if (isPrayedRecord(record) && record.date < today && (latest === null || record.date > latest)) {
      latest = record.date;
    }
  }
  if (latest === null || latest >= dateMinusDays(today, COMEBACK_GAP_DAYS)) return false;
  return shownThrough === null || shownThrough <= latest;
}

const CATCH_UP_DAYS = 3;

/**
 * The ended, unanswered windows of today − 3 … today (a "missed" answer
 * counts as answered), limited to the focus prayers when there are any,
 * sorted by date and start.
 */
export function selectCatchUp(
  candidates: readonly DatedWindow[],
  today: string,
  now: number,
  records: RecordMap,
  focusPrayers: readonly PrayerName[],
): DatedWindow[] {
  const first = dateMinusDays(today, CATCH_UP_DAYS);
  return candidates
    .filter(({ window, date }) => {
      if (date < first || date > today || window.end > now) return false;
      const record = records[recordKey(date, window.prayer)];
      if (record && record.deletedAt === null) return false;
      return focusPrayers.length === 0 || focusPrayers.includes(window.prayer);
    })
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.window.start - b.window.start));
}
