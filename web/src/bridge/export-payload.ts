// The export file as `import_data` takes it: the four sections of the stored
// state with the file's version.

import type { CalculationSettings, MethodKey, PrayerName } from '../calc/methods.ts';
import type { RecordMap, Tracking } from '../records/record-model.ts';
import type { Place } from '../records/stored-state.ts';

export const EXPORT_VERSION = 1;

/** The stored settings: six keys always, the others when set. */
export interface ExportSettings {
  catchUpDeferredUntil?: number;
  locale?: string;
  theme?: string;
  automaticUpdates?: boolean;
  breakEnabled?: boolean;
  pauseOnBreak?: boolean;
  travelHints?: boolean;
  qadaEnabled?: boolean;
  jumuahReminder?: boolean;
  preIftarReminder?: boolean;
  taraweehEnabled?: boolean;
  jumuahMinutes?: number;
  preIftarMinutes?: number;
  hijriAdjustment?: number;
  hijriOffset?: number;
  ramadan?: string;
  focusPrayers?: PrayerName[];
  calculation: CalculationSettings;
  method: MethodKey | null;
  preReminder: number;
  sound: boolean;
  closingWarning: boolean;
  autostart: boolean;
}

export interface ExportFile {
  version: typeof EXPORT_VERSION;
  settings: ExportSettings;
  place: Place | null;
  records: RecordMap;
  tracking: Tracking;
}
