// The user's whole stored state as it travels between the pages and the
// native side: the chosen place, the settings, the prayer log and the tracking
// section. The native side writes it one section at a time and checks each
// section before it writes.

import type { MethodKey } from '../calc/methods.ts';
import type { RecordMap, Tracking } from './record-model.ts';

/** The stored place: a chosen city with the method of its country. */
export interface Place {
  /** The city's catalogue number. */
  id: number;
  name: string;
  /** Region and country, or "". */
  detail: string;
  /** Two capital letters. */
  countryCode: string;
  latitude: number;
  longitude: number;
  /** IANA zone name. */
  timezone: string;
  method: MethodKey;
}

/** The four sections, by the names under which they are saved. */
export const SECTION_KEYS = ['place', 'settings', 'records', 'tracking'] as const;
export type SectionKey = (typeof SECTION_KEYS)[number];

/**
 * The state as `load_state` answers it. Settings are as stored (null when
 * never saved): the pages normalise them before use.
 */
export interface StoredState {
  place: Place | null;
  settings: unknown;
  records: RecordMap;
  tracking: Tracking;
}

export function emptyTracking(): Tracking {
  return { days: {}, qada: [], suggestionDismissed: false, comebackShownThrough: null };
}
