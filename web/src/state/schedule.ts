// The schedule handed to the native reminder scheduler with `set_schedule`:
// the prayer windows of six days with what the scheduler needs to know of
// each (marked, recorded, fasting, Ramadan), and the reminder options. The
// scheduler computes no times itself, so every instant is a whole number of
// epoch milliseconds, as its decoder requires.

import { dateKey } from '../calc/dates.ts';
import type { PrayerDay } from '../calc/day.ts';
import type { PrayerName } from '../calc/methods.ts';
import { isRamadan } from '../hijri/hijri.ts';
import { shortTime } from '../i18n/format.ts';
import type { LocaleCode } from '../i18n/languages.ts';
import { isPrayedRecord, recordKey, type RecordMap, type Tracking } from '../records/record-model.ts';
import type { Place } from '../records/stored-state.ts';
import type { Settings } from './settings.ts';

/** One prayer window, in the field order of the native record. */
export interface ScheduleWindow {
  date: string;
  prayer: PrayerName;
  start: number;
  /** The start as a short time at the place, for the tray tooltip. */
  displayTime: string;
  end: number;
  /** A live "on_time" or "late" record. */
  marked: boolean;
  ramadan: boolean;
  /** A live record of any status. */
  recorded: boolean;
  /** A live day state with a fast answer. */
  fastRecorded: boolean;
  /** A live day state with fast "fasted". */
  fasting: boolean;
}

export interface ScheduleOptions {
  locale: string;
  catchUpDeferredUntil: number;
  preReminder: number;
  closingWarning: boolean;
  sound: boolean;
  focusPrayers: PrayerName[];
  jumuahReminder: boolean;
  jumuahMinutes: number;
  preIftarReminder: boolean;
  preIftarMinutes: number;
}

export interface SchedulePayload {
  windows: ScheduleWindow[];
  /** Only the language when there is nothing to remind of. */
  options: ScheduleOptions | { locale: string };
}

export interface ScheduleSource {
  place: Place | null;
  /** The six days, today − 3 first; null without a place or when the calculation failed. */
  days: readonly PrayerDay[] | null;
  settings: Settings;
  records: RecordMap;
  tracking: Tracking;
  /** The resolved language code. */
  locale: LocaleCode;
}

export function buildSchedule(source: ScheduleSource): SchedulePayload {
  const { place, days, settings, records, tracking, locale } = source;
  if (!place || !days) return { windows: [], options: { locale } };
  const windows: ScheduleWindow[] = [];
  for (const day of days) {
    const date = dateKey(day.date);
    const ramadan = isRamadan(date, settings.hijriAdjustment);
    const dayState = tracking.days[date];
    const liveDay = dayState && dayState.deletedAt === null ? dayState : undefined;
    for (const window of day.windows) {
      const record = records[recordKey(date, window.prayer)];
      windows.push({
        date,
        prayer: window.prayer,
        start: window.start,
        // In the bare language code the tray shows, not the pages' formatting
        // locale (which asks for Arabic-Indic digits in Arabic).
        displayTime: shortTime(window.start, locale, place.timezone),
        end: window.end,
        marked: isPrayedRecord(record),
        ramadan,
        recorded: record !== undefined && record.deletedAt === null,
        fastRecorded: liveDay !== undefined && liveDay.fast !== null,
        fasting: liveDay?.fast === 'fasted',
      });
    }
  }
  return {
    windows,
    options: {
      locale,
      catchUpDeferredUntil: settings.catchUpDeferredUntil,
      preReminder: settings.preReminder,
      closingWarning: settings.closingWarning,
      sound: settings.sound,
      focusPrayers: [...settings.focusPrayers],
      jumuahReminder: settings.jumuahReminder,
      jumuahMinutes: settings.jumuahMinutes,
      preIftarReminder: settings.preIftarReminder,
      preIftarMinutes: settings.preIftarMinutes,
    },
  };
}
