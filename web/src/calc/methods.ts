// The 23 calculation methods, the user's calculation settings with their
// normaliser, and `prayerCalculator`, through which every prayer time of the
// front end is computed. A calculation either returns six valid instants in
// the order of the day or raises a RangeError with a fixed English text.

import { SolarTime, type Coordinates } from './astronomy.ts';
import { addLocalDays, isRealDate, type CalendarDate } from './core-dates.ts';
import {
  calculationPresets,
  followingSolarTime,
  PrayerTimes,
  type CalculationParameters,
  type CoreHighLatitudeRule,
  type CoreMadhab,
  type CorePolarResolution,
  type PresetName,
  type TimeAdjustments,
  type TimePoint,
} from './prayer-times.ts';
import methodKeys from '../../../shared/methods.json';

export type { TimeAdjustments, TimePoint } from './prayer-times.ts';

export const TIME_POINTS = [
  'fajr',
  'sunrise',
  'dhuhr',
  'asr',
  'maghrib',
  'isha',
] as const satisfies readonly TimePoint[];

export const TRACKED_PRAYERS = ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'] as const;
export type PrayerName = (typeof TRACKED_PRAYERS)[number];

export const MADHABS = ['shafi', 'hanafi'] as const;
export type Madhab = (typeof MADHABS)[number];

export const HIGH_LATITUDE_RULES = ['twilightAngle', 'middleOfTheNight', 'seventhOfTheNight'] as const;
export type HighLatitudeRule = (typeof HIGH_LATITUDE_RULES)[number];

export const POLAR_RESOLUTIONS = ['aqrabBalad', 'aqrabYaum'] as const;
export type PolarResolution = (typeof POLAR_RESOLUTIONS)[number];

/** Minutes per time point, either way. */
export const ADJUSTMENT_LIMIT = 30;
/** Days. */
export const HIJRI_DAY_OFFSET_LIMIT = 2;

/** The system's own defaults; the core's defaults are always overwritten. */
export const CALCULATION_DEFAULTS = {
  madhab: 'shafi',
  highLatitudeRule: 'twilightAngle',
  polarCircleResolution: 'aqrabBalad',
} as const satisfies {
  madhab: Madhab;
  highLatitudeRule: HighLatitudeRule;
  polarCircleResolution: PolarResolution;
};

/** The stored `settings.calculation`. */
export interface CalculationSettings {
  madhab: Madhab;
  highLatitudeRule: HighLatitudeRule;
  polarCircleResolution: PolarResolution;
  adjustments: TimeAdjustments;
  hijriDayOffset: number;
}

/** What one calculation reads: the calculation settings with the method in use. */
export interface PrayerCalculationSettings {
  method: MethodKey;
  madhab: Madhab;
  highLatitudeRule: HighLatitudeRule;
  polarCircleResolution: PolarResolution;
  adjustments: TimeAdjustments;
}

/** The six calculated instants of a date, epoch milliseconds, strictly increasing. */
export type DayTimes = Record<TimePoint, number>;

export const MADHAB_VALUES: Readonly<Record<Madhab, CoreMadhab>> = { shafi: 'shafi', hanafi: 'hanafi' };
export const HIGH_LATITUDE_RULE_VALUES: Readonly<Record<HighLatitudeRule, CoreHighLatitudeRule>> = {
  middleOfTheNight: 'middleofthenight',
  seventhOfTheNight: 'seventhofthenight',
  twilightAngle: 'twilightangle',
};
export const POLAR_RESOLUTION_VALUES: Readonly<Record<PolarResolution, CorePolarResolution>> = {
  aqrabBalad: 'AqrabBalad',
  aqrabYaum: 'AqrabYaum',
};

/** Isha as a depression angle or as minutes after sunset. */
export type IshaRule = { angle: number } | { interval: number };

/** A factory of parameters built on the preset "Other". */
export function makeMethod(
  fajrAngle: number,
  isha: IshaRule,
  methodAdjustments: Partial<TimeAdjustments> = {},
  maghribAngle = 0,
): () => CalculationParameters {
  return () => {
    const params = calculationPresets.Other();
    params.fajrAngle = fajrAngle;
    params.maghribAngle = maghribAngle;
    if ('angle' in isha) params.ishaAngle = isha.angle;
    else params.ishaInterval = isha.interval;
    Object.assign(params.methodAdjustments, methodAdjustments);
    return params;
  };
}

const preset =
  (name: PresetName): (() => CalculationParameters) =>
  () =>
    calculationPresets[name]();

/** How each method's parameters are built, by method key. */
export const methodTable = {
  muslimWorldLeague: preset('MuslimWorldLeague'),
  france: makeMethod(12, { angle: 12 }),
  northAmerica: preset('NorthAmerica'),
  egyptian: preset('Egyptian'),
  karachi: preset('Karachi'),
  ummAlQura: preset('UmmAlQura'),
  dubai: preset('Dubai'),
  gulf: makeMethod(19.5, { interval: 90 }),
  kuwait: preset('Kuwait'),
  qatar: preset('Qatar'),
  singapore: preset('Singapore'),
  malaysia: makeMethod(20, { angle: 18 }),
  indonesia: makeMethod(20, { angle: 18 }),
  turkey: preset('Turkey'),
  russia: makeMethod(16, { angle: 15 }),
  morocco: makeMethod(19, { angle: 17 }),
  algeria: makeMethod(18, { angle: 17 }),
  tunisia: makeMethod(18, { angle: 18 }),
  portugal: makeMethod(18, { interval: 77 }, { maghrib: 3 }),
  jordan: makeMethod(18, { angle: 18 }, { maghrib: 5 }),
  moonsightingCommittee: preset('MoonsightingCommittee'),
  tehran: preset('Tehran'),
  jafari: makeMethod(16, { angle: 14 }, {}, 4),
} as const satisfies Readonly<Record<string, () => CalculationParameters>>;

export type MethodKey = keyof typeof methodTable;

/** The method keys in the pickers' order, from the list the native checks read too. */
export const METHOD_KEYS: readonly MethodKey[] = methodKeys.map((key) => {
  if (!Object.hasOwn(methodTable, key)) throw new Error(`The method "${key}" has no calculation`);
  return key as MethodKey;
});

export const METHOD_LABEL_KEYS = Object.fromEntries(METHOD_KEYS.map((key) => [key, `methods.${key}`])) as {
  readonly [K in MethodKey]: `methods.${K}`;
};

/** The value when the list holds it (exact equality), else the fallback. */
export function pickAllowed<T>(list: readonly T[], value: unknown, fallback: T): T {
  return list.includes(value as T) ? (value as T) : fallback;
}

/** A finite number rounded (halves up) and clamped to ±limit; anything else 0. */
export function clampRound(value: unknown, limit: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 0;
  // Math.round gives -0 for -0.5 … -0, which number formatting shows as "-0".
  return Math.min(limit, Math.max(-limit, Math.round(value))) + 0;
}

function asRecord(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
}

/** Any stored or imported value (null too) as valid calculation settings. */
export function normalizeCalculation(value: unknown): CalculationSettings {
  const record = asRecord(value);
  const adjustments = asRecord(record['adjustments']);
  const minutes = {} as TimeAdjustments;
  for (const point of TIME_POINTS) minutes[point] = clampRound(adjustments[point], ADJUSTMENT_LIMIT);
  return {
    madhab: pickAllowed(MADHABS, record['madhab'], CALCULATION_DEFAULTS.madhab),
    highLatitudeRule: pickAllowed(
      HIGH_LATITUDE_RULES,
      record['highLatitudeRule'],
      CALCULATION_DEFAULTS.highLatitudeRule,
    ),
    polarCircleResolution: pickAllowed(
      POLAR_RESOLUTIONS,
      record['polarCircleResolution'],
      CALCULATION_DEFAULTS.polarCircleResolution,
    ),
    adjustments: minutes,
    hijriDayOffset: clampRound(record['hijriDayOffset'], HIJRI_DAY_OFFSET_LIMIT),
  };
}

export const INVALID_DATE = 'Prayer calculation requires a valid local calendar date.';
export const INVALID_LATITUDE = 'Latitude must be between -90 and 90 degrees.';
export const INVALID_LONGITUDE = 'Longitude must be between -180 and 180 degrees.';
export const INVALID_SETTINGS = 'Prayer calculation requires valid settings.';
export const INVALID_TIMES = 'Prayer calculation could not produce valid ordered times.';

export function checkCalendarDate(date: CalendarDate): void {
  if (typeof date !== 'object' || date === null || !isRealDate(date)) throw new RangeError(INVALID_DATE);
}

const inRange = (value: unknown, limit: number): boolean =>
  typeof value === 'number' && Number.isFinite(value) && value >= -limit && value <= limit;

export function checkCoordinates(coordinates: Coordinates): void {
  if (!inRange(coordinates?.latitude, 90)) throw new RangeError(INVALID_LATITUDE);
  if (!inRange(coordinates?.longitude, 180)) throw new RangeError(INVALID_LONGITUDE);
}

const ownKey = (table: object, key: unknown): boolean =>
  typeof key === 'string' && Object.prototype.hasOwnProperty.call(table, key);

function checkSettings(settings: PrayerCalculationSettings): void {
  const valid =
    typeof settings === 'object' &&
    settings !== null &&
    ownKey(methodTable, settings.method) &&
    ownKey(MADHAB_VALUES, settings.madhab) &&
    ownKey(HIGH_LATITUDE_RULE_VALUES, settings.highLatitudeRule) &&
    ownKey(POLAR_RESOLUTION_VALUES, settings.polarCircleResolution) &&
    typeof settings.adjustments === 'object' &&
    settings.adjustments !== null &&
    TIME_POINTS.every((point) => {
      const minutes: unknown = settings.adjustments[point];
      return typeof minutes === 'number' && Number.isFinite(minutes);
    });
  if (!valid) throw new RangeError(INVALID_SETTINGS);
}

function parametersFor(settings: PrayerCalculationSettings): CalculationParameters {
  const params = methodTable[settings.method]();
  params.madhab = MADHAB_VALUES[settings.madhab];
  params.highLatitudeRule = HIGH_LATITUDE_RULE_VALUES[settings.highLatitudeRule];
  params.polarCircleResolution = POLAR_RESOLUTION_VALUES[settings.polarCircleResolution];
  const a = settings.adjustments;
  params.adjustments = {
    fajr: a.fajr,
    sunrise: a.sunrise,
    dhuhr: a.dhuhr,
    asr: a.asr,
    maghrib: a.maghrib,
    isha: a.isha,
  };
  return params;
}

function orderedTimes(times: PrayerTimes): DayTimes {
  const { fajr, sunrise, dhuhr, asr, maghrib, isha } = times;
  // NaN fails every comparison, so an invalid instant fails here too.
  if (!(fajr > -Infinity && sunrise > fajr && dhuhr > sunrise && asr > dhuhr && maghrib > asr && isha > maghrib)) {
    throw new RangeError(INVALID_TIMES);
  }
  return { fajr, sunrise, dhuhr, asr, maghrib, isha };
}

/** Runs calculations and refuses any result that is not six ordered instants. */
export class PrayerCalculator {
  /** `date` is a calendar date (month 1 to 12); members of `settings` beyond the five read are ignored. */
  calculate(date: CalendarDate, coordinates: Coordinates, settings: PrayerCalculationSettings): DayTimes {
    checkCalendarDate(date);
    checkCoordinates(coordinates);
    checkSettings(settings);
    const place = { latitude: coordinates.latitude, longitude: coordinates.longitude };
    const day = { year: date.year, month: date.month, day: date.day };
    return orderedTimes(new PrayerTimes(place, day, parametersFor(settings)));
  }

  /**
   * calculate of `first` and each following date, one per step, for as many
   * steps as the caller takes. Consecutive dates share their solar positions,
   * so a further date costs about half a calculation. The results and the
   * errors, in their order, are those of calculate of each date.
   */
  *consecutive(
    first: CalendarDate,
    coordinates: Coordinates,
    settings: PrayerCalculationSettings,
  ): Generator<DayTimes, never> {
    checkCalendarDate(first);
    checkCoordinates(coordinates);
    checkSettings(settings);
    const place = { latitude: coordinates.latitude, longitude: coordinates.longitude };
    let date: CalendarDate = { year: first.year, month: first.month, day: first.day };
    let solarTime = new SolarTime(date, place);
    for (;;) {
      checkCalendarDate(date);
      const tomorrow = addLocalDays(date, 1);
      const tomorrowSolarTime = followingSolarTime(solarTime, tomorrow);
      yield orderedTimes(new PrayerTimes(place, date, parametersFor(settings), [solarTime, tomorrowSolarTime]));
      date = tomorrow;
      solarTime = tomorrowSolarTime;
    }
  }
}

export const prayerCalculator = new PrayerCalculator();
