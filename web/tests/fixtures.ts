// Small fixed states for the state tests: a place, records and tracking
// entries with identifiers from a counting random source.

import type { PrayerName } from '../src/calc/methods.ts';
import type { DayState, PrayerRecord, QadaEvent, Tracking } from '../src/records/record-model.ts';
import type { Place } from '../src/records/stored-state.ts';
import { uuidV7, type RandomSource } from '../src/records/uuid.ts';
import places from './places.json';

/** Fills with a counter, so every identifier differs and runs repeat. */
export function countingRandom(seed = 1): RandomSource {
  let counter = seed;
  return (bytes) => {
    for (let i = 0; i < bytes.length; i++) bytes[i] = (counter * 31 + i * 17) & 0xff;
    bytes[15] = counter & 0xff;
    bytes[14] = (counter >> 8) & 0xff;
    bytes[13] = (counter >> 16) & 0xff;
    counter++;
  };
}

const ids = countingRandom(7);
export const newId = (time = 1_700_000_000_000): string => uuidV7(time, ids);

// The places are shared with the end-to-end tests, which cannot read TypeScript.
export const MAKKAH = places.makkah as Place;
export const LONDON = places.london as Place;
export const KUALA_LUMPUR = places.kualaLumpur as Place;

export function record(
  date: string,
  prayer: PrayerName,
  status: PrayerRecord['status'] = 'on_time',
  updatedAt = 1_700_000_000_000,
  deletedAt: number | null = null,
): PrayerRecord {
  return { id: newId(updatedAt), date, prayer, status, updatedAt, deletedAt };
}

export function day(date: string, fast: DayState['fast'] = 'fasted', updatedAt = 1_700_000_000_000): DayState {
  return {
    id: newId(updatedAt),
    date,
    break: false,
    travel: true,
    illness: false,
    fast,
    taraweeh: false,
    updatedAt,
    deletedAt: null,
  };
}

export function qada(prayer: PrayerName, amount: number, updatedAt = 1_700_000_000_000): QadaEvent {
  return { id: newId(updatedAt), prayer, amount, updatedAt, deletedAt: null };
}

export function tracking(days: DayState[] = [], entries: QadaEvent[] = []): Tracking {
  return {
    days: Object.fromEntries(days.map((state) => [state.date, state])),
    qada: entries,
    suggestionDismissed: false,
    comebackShownThrough: null,
  };
}

export const recordsOf = (...list: PrayerRecord[]): Record<string, PrayerRecord> =>
  Object.fromEntries(list.map((entry) => [`${entry.date}:${entry.prayer}`, entry]));
