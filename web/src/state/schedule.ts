// Builds the schedule handed to the native reminder scheduler with
// `set_schedule` (its form: bridge/schedule-payload.ts): the prayer windows of
// six days with what the scheduler needs to know of each (marked, recorded,
// fasting, Ramadan), and the reminder options. The scheduler computes no times
// itself, so every instant is a whole number of epoch milliseconds, as its
// decoder requires.

import type { SchedulePayload, ScheduleWindow } from '../bridge/schedule-payload.ts';
import { dateKey } from '../calc/dates.ts';
import type { PrayerDay } from '../calc/day.ts';
import { isRamadan } from '../hijri/hijri.ts';
import { shortTime } from '../i18n/format.ts';
import type { LocaleCode } from '../i18n/languages.ts';
import { isPrayedRecord, recordKey, type RecordMap, type Tracking } from '../records/record-model.ts';
import type { Place } from '../records/stored-state.ts';
import type { Settings } from './settings.ts';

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
