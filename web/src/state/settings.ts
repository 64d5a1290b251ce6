// The settings as the pages hold them: every key present and valid. Whatever
// was stored (an older version's settings, null, a hand-edited file) is read
// key by key; a value that fails its test is replaced by the default.

import {
  METHOD_KEYS,
  normalizeCalculation,
  TRACKED_PRAYERS,
  type CalculationSettings,
  type MethodKey,
  type PrayerName,
} from '../calc/methods.ts';
import { isSupportedLocale, type LocaleCode } from '../i18n/languages.ts';

export type LocalePreference = 'system' | LocaleCode;
export const THEMES = ['system', 'light', 'dark'] as const;
export type Theme = (typeof THEMES)[number];
export const RAMADAN_MODES = ['auto', 'on', 'off'] as const;
export type RamadanMode = (typeof RAMADAN_MODES)[number];

export const PRE_REMINDER_MINUTES = [0, 5, 10, 15, 20] as const;
export const JUMUAH_MINUTES = [10, 15, 20, 30, 45, 60] as const;
export const PRE_IFTAR_MINUTES = [5, 10, 15, 20, 30] as const;
/** The last millisecond of the year 9999: the latest deferral the native side keeps. */
export const MAX_DEFERRAL = 253_402_300_799_999;
export const MAX_FOCUS_PRAYERS = 2;

export interface Settings {
  locale: LocalePreference;
  theme: Theme;
  calculation: CalculationSettings;
  /** Null: the place's own method. */
  method: MethodKey | null;
  preReminder: number;
  sound: boolean;
  catchUpDeferredUntil: number;
  closingWarning: boolean;
  autostart: boolean;
  automaticUpdates: boolean;
  qadaEnabled: boolean;
  focusPrayers: PrayerName[];
  jumuahReminder: boolean;
  jumuahMinutes: number;
  ramadan: RamadanMode;
  hijriOffset: number;
  hijriAdjustment: number;
  preIftarReminder: boolean;
  preIftarMinutes: number;
  taraweehEnabled: boolean;
  // Kept as stored; no screen of this version changes them.
  breakEnabled?: boolean;
  pauseOnBreak?: boolean;
  travelHints?: boolean;
}

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  locale: 'system',
  theme: 'system',
  calculation: Object.freeze(normalizeCalculation(null)),
  method: null,
  preReminder: 0,
  sound: true,
  catchUpDeferredUntil: 0,
  closingWarning: true,
  autostart: false,
  automaticUpdates: true,
  qadaEnabled: false,
  focusPrayers: Object.freeze([]) as unknown as PrayerName[],
  jumuahReminder: false,
  jumuahMinutes: 30,
  ramadan: 'auto',
  hijriOffset: 0,
  hijriAdjustment: 0,
  preIftarReminder: false,
  preIftarMinutes: 10,
  taraweehEnabled: false,
});

/** The keys that normalizeSettings decides; every other stored key passes through. */
const NORMALIZED_KEYS: ReadonlySet<string> = new Set(Object.keys(DEFAULT_SETTINGS));

const isWhole = (value: unknown, min: number, max: number): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max;

function oneOf<T>(list: readonly T[], value: unknown, fallback: T): T {
  return list.includes(value as T) ? (value as T) : fallback;
}

const bool = (value: unknown, fallback: boolean): boolean => (typeof value === 'boolean' ? value : fallback);

function focusPrayers(value: unknown): PrayerName[] {
  if (!Array.isArray(value)) return [];
  const list: PrayerName[] = [];
  for (const entry of value as unknown[]) {
    if (list.length === MAX_FOCUS_PRAYERS) break;
    const prayer = TRACKED_PRAYERS.find((name) => name === entry);
    if (prayer && !list.includes(prayer)) list.push(prayer);
  }
  return list;
}

/**
 * Any stored value (null and non-objects too) as valid settings. Numbers
 * must be numbers and booleans booleans: "5" is not 5. Keys this version does
 * not decide (breakEnabled and any other) are carried over unchanged.
 */
export function normalizeSettings(value: unknown): Settings {
  const stored: Record<string, unknown> =
    typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const d = DEFAULT_SETTINGS;
  const calculation = normalizeCalculation(stored['calculation']);
  const hijriAdjustment = isWhole(stored['hijriAdjustment'], -1, 1) ? stored['hijriAdjustment'] : d.hijriAdjustment;
  const hijriOffset = isWhole(stored['hijriOffset'], -2, 2) ? stored['hijriOffset'] : calculation.hijriDayOffset;
  const settings: Settings = {
    locale: isSupportedLocale(stored['locale']) ? stored['locale'] : d.locale,
    theme: oneOf(THEMES, stored['theme'], d.theme),
    calculation: { ...calculation, hijriDayOffset: hijriAdjustment },
    method: oneOf<MethodKey | null>(METHOD_KEYS, stored['method'], d.method),
    preReminder: oneOf<number>(PRE_REMINDER_MINUTES, stored['preReminder'], d.preReminder),
    sound: bool(stored['sound'], d.sound),
    catchUpDeferredUntil: isWhole(stored['catchUpDeferredUntil'], 0, MAX_DEFERRAL)
      ? stored['catchUpDeferredUntil']
      : d.catchUpDeferredUntil,
    closingWarning: bool(stored['closingWarning'], d.closingWarning),
    autostart: bool(stored['autostart'], d.autostart),
    automaticUpdates: bool(stored['automaticUpdates'], d.automaticUpdates),
    qadaEnabled: bool(stored['qadaEnabled'], d.qadaEnabled),
    focusPrayers: focusPrayers(stored['focusPrayers']),
    jumuahReminder: bool(stored['jumuahReminder'], d.jumuahReminder),
    jumuahMinutes: oneOf<number>(JUMUAH_MINUTES, stored['jumuahMinutes'], d.jumuahMinutes),
    ramadan: oneOf(RAMADAN_MODES, stored['ramadan'], d.ramadan),
    hijriOffset,
    hijriAdjustment,
    preIftarReminder: bool(stored['preIftarReminder'], d.preIftarReminder),
    preIftarMinutes: oneOf<number>(PRE_IFTAR_MINUTES, stored['preIftarMinutes'], d.preIftarMinutes),
    taraweehEnabled: bool(stored['taraweehEnabled'], d.taraweehEnabled),
  };
  const extra = settings as unknown as Record<string, unknown>;
  for (const [key, entry] of Object.entries(stored)) {
    // A parsed "__proto__" key would replace the prototype on assignment.
    if (!NORMALIZED_KEYS.has(key) && key !== '__proto__') extra[key] = entry;
  }
  return settings;
}

/** The method in use: the chosen one, else the place's. */
export function effectiveMethod(settings: Settings, placeMethod: MethodKey): MethodKey {
  return settings.method ?? placeMethod;
}
