// The values the state store derives from its fields: today's date at the
// place, the six calculated days, the current and next prayer, the catch-up
// list and the fasting question. Each is recomputed only when what it reads
// changes; the six days only when the date, the place or the calculation
// settings change, never at a plain tick of the clock.

import { untrack } from 'svelte';
import { currentAndNext, type DatedWindow, type PrayerDay } from '../calc/day.ts';
import { TRACKED_PRAYERS, type PrayerName } from '../calc/methods.ts';
import { isRamadan } from '../hijri/hijri.ts';
import { focusSuggestion, selectCatchUp } from '../records/catch-up.ts';
import { isPrayedRecord, recordKey, type RecordMap, type Tracking } from '../records/record-model.ts';
import type { Place } from '../records/stored-state.ts';
import {
  calculateDays,
  catchUpCandidates,
  isFastingDue,
  placeToday,
  TODAY_INDEX,
  utcDateKey,
  type CalculationResult,
} from './derive.ts';
import type { Settings } from './settings.ts';

export interface Days {
  yesterday: PrayerDay;
  today: PrayerDay;
  tomorrow: PrayerDay;
}

/** The store's fields that the derived values read; the store provides them. */
export abstract class StoreDerivedValues {
  abstract get now(): number;
  abstract get place(): Place | null;
  abstract get records(): RecordMap;
  abstract get settings(): Settings;
  abstract get tracking(): Tracking;

  // Read lazily, so the fields the subclass declares exist by then.
  #todayKey = $derived.by(() => placeToday(this.place, this.now));
  // What the calculation reads, as one text: the six days are computed again
  // only when it changes, not when an unrelated setting or the time does.
  #calculationInput = $derived.by(() =>
    JSON.stringify([this.#todayKey, this.place, this.settings.method, this.settings.calculation]),
  );
  #calculation = $derived.by((): CalculationResult => {
    void this.#calculationInput;
    return untrack(() => calculateDays(this.place, this.settings, this.#todayKey));
  });
  #days = $derived.by((): Days | null => {
    const days = this.#calculation.days;
    const [yesterday, today, tomorrow] = days ? days.slice(TODAY_INDEX - 1, TODAY_INDEX + 2) : [];
    return yesterday && today && tomorrow ? { yesterday, today, tomorrow } : null;
  });
  #ramadan = $derived.by(() => this.#todayKey !== '' && isRamadan(this.#todayKey, this.settings.hijriAdjustment));
  #windows = $derived.by(() => {
    const days = this.#days;
    return days ? currentAndNext(days.yesterday, days.today, days.tomorrow, this.now) : { current: null, next: null };
  });
  #candidates = $derived.by(() => catchUpCandidates(this.#calculation.days));
  #catchUp = $derived.by(() =>
    selectCatchUp(this.#candidates, this.#todayKey || '1970-01-01', this.now, this.records, this.settings.focusPrayers),
  );
  #fastingDue = $derived.by(
    () => this.#days !== null && isFastingDue(this.#ramadan, this.#days.today, this.#todayKey, this.tracking, this.now),
  );
  #suggestion = $derived.by(() =>
    this.tracking.suggestionDismissed
      ? null
      : focusSuggestion(this.#todayKey || utcDateKey(this.now), this.settings.focusPrayers, this.records),
  );
  #prayedToday = $derived.by(
    // eslint-disable-next-line svelte/prefer-svelte-reactivity -- a new set on each change, never mutated
    () => new Set(TRACKED_PRAYERS.filter((prayer) => this.isPrayed(this.#todayKey, prayer))),
  );

  /** Today at the place (YYYY-MM-DD); "" without a place. */
  get todayKey(): string {
    return this.#todayKey;
  }
  /** Today at the place lies in Ramadan (the setting "ramadan" is not consulted). */
  get ramadan(): boolean {
    return this.#ramadan;
  }
  /** A further prayer to follow, unless dismissed. */
  get suggestion(): PrayerName | null {
    return this.#suggestion;
  }
  /** The six days today − 3 … today + 2, or why there are none. */
  get calculationResult(): CalculationResult {
    return this.#calculation;
  }
  get calculationFailed(): boolean {
    return this.#calculation.failed;
  }
  get days(): Days | null {
    return this.#days;
  }
  /** The open window with the date it belongs to (after midnight: yesterday's isha). */
  get current(): DatedWindow | null {
    return this.#windows.current;
  }
  get next(): DatedWindow | null {
    return this.#windows.next;
  }
  /** Every window of today − 3 … today. */
  get catchUpCandidates(): DatedWindow[] {
    return this.#candidates;
  }
  /** The ended, unanswered windows the review asks about. */
  get catchUp(): DatedWindow[] {
    return this.#catchUp;
  }
  /** Ramadan, from today's maghrib on, while today's fast is unanswered. */
  get fastingDue(): boolean {
    return this.#fastingDue;
  }
  /** Something to review and no deferral running. */
  get catchUpVisible(): boolean {
    return this.now >= this.settings.catchUpDeferredUntil && (this.#catchUp.length > 0 || this.#fastingDue);
  }
  get prayedToday(): ReadonlySet<PrayerName> {
    return this.#prayedToday;
  }

  /** A live "on_time" or "late" record. */
  isPrayed(date: string, prayer: PrayerName): boolean {
    return isPrayedRecord(this.records[recordKey(date, prayer)]);
  }

  /** Any live record, whatever its status. */
  isRecorded(date: string, prayer: PrayerName): boolean {
    const record = this.records[recordKey(date, prayer)];
    return record !== undefined && record.deletedAt === null;
  }
}
