// The arguments of `set_schedule`: the prayer windows of six days with what
// the native reminder scheduler needs to know of each, and the reminder
// options. Every instant is a whole number of epoch milliseconds, as the
// native decoder requires.

import type { PrayerName } from '../calc/methods.ts';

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
