// The published adhan library as a reference for tests and the benchmark
// only; the application never imports it. Each method key maps to the
// library's preset, or to its "Other" preset with the same angles, interval
// and method minutes, written out here independently of the application's
// own method table.

import { CalculationMethod, CalculationParameters, Coordinates, PrayerTimes } from 'adhan';
import type { CalendarDate } from '../src/calc/core-dates.ts';
import type { DayTimes, MethodKey, PrayerCalculationSettings, TimeAdjustments } from '../src/calc/methods.ts';

type PresetName = Exclude<keyof typeof CalculationMethod, 'Other'>;

type ReferenceMethod =
  | { preset: PresetName }
  | {
      fajr: number;
      ishaAngle?: number;
      ishaInterval?: number;
      maghribAngle?: number;
      minutes?: Partial<TimeAdjustments>;
    };

export const REFERENCE_METHODS: Record<MethodKey, ReferenceMethod> = {
  muslimWorldLeague: { preset: 'MuslimWorldLeague' },
  france: { fajr: 12, ishaAngle: 12 },
  northAmerica: { preset: 'NorthAmerica' },
  egyptian: { preset: 'Egyptian' },
  karachi: { preset: 'Karachi' },
  ummAlQura: { preset: 'UmmAlQura' },
  dubai: { preset: 'Dubai' },
  gulf: { fajr: 19.5, ishaInterval: 90 },
  kuwait: { preset: 'Kuwait' },
  qatar: { preset: 'Qatar' },
  singapore: { preset: 'Singapore' },
  malaysia: { fajr: 20, ishaAngle: 18 },
  indonesia: { fajr: 20, ishaAngle: 18 },
  turkey: { preset: 'Turkey' },
  russia: { fajr: 16, ishaAngle: 15 },
  morocco: { fajr: 19, ishaAngle: 17 },
  algeria: { fajr: 18, ishaAngle: 17 },
  tunisia: { fajr: 18, ishaAngle: 18 },
  portugal: { fajr: 18, ishaInterval: 77, minutes: { maghrib: 3 } },
  jordan: { fajr: 18, ishaAngle: 18, minutes: { maghrib: 5 } },
  moonsightingCommittee: { preset: 'MoonsightingCommittee' },
  tehran: { preset: 'Tehran' },
  jafari: { fajr: 16, ishaAngle: 14, maghribAngle: 4 },
};

const RULES: Record<PrayerCalculationSettings['highLatitudeRule'], CalculationParameters['highLatitudeRule']> = {
  middleOfTheNight: 'middleofthenight',
  seventhOfTheNight: 'seventhofthenight',
  twilightAngle: 'twilightangle',
};

export function referenceParameters(settings: PrayerCalculationSettings): CalculationParameters {
  const method = REFERENCE_METHODS[settings.method];
  let params: CalculationParameters;
  if ('preset' in method) {
    params = CalculationMethod[method.preset]();
  } else {
    params = new CalculationParameters(
      'Other',
      method.fajr,
      method.ishaAngle ?? 0,
      method.ishaInterval ?? 0,
      method.maghribAngle ?? 0,
    );
    params.methodAdjustments = { ...params.methodAdjustments, ...method.minutes };
  }
  params.madhab = settings.madhab;
  params.highLatitudeRule = RULES[settings.highLatitudeRule];
  params.polarCircleResolution = settings.polarCircleResolution === 'aqrabBalad' ? 'AqrabBalad' : 'AqrabYaum';
  params.adjustments = { ...settings.adjustments };
  return params;
}

/** Local noon of the date, the form the library reads its calendar fields from. */
export function referenceDate(date: CalendarDate): Date {
  const local = new Date(2000, 0, 1, 12);
  local.setFullYear(date.year, date.month - 1, date.day);
  return local;
}

/** The library's six times in epoch ms (NaN where invalid). */
export function referenceTimes(
  date: CalendarDate,
  coordinates: { latitude: number; longitude: number },
  settings: PrayerCalculationSettings,
): DayTimes {
  const times = new PrayerTimes(
    new Coordinates(coordinates.latitude, coordinates.longitude),
    referenceDate(date),
    referenceParameters(settings),
  );
  return {
    fajr: times.fajr.getTime(),
    sunrise: times.sunrise.getTime(),
    dhuhr: times.dhuhr.getTime(),
    asr: times.asr.getTime(),
    maghrib: times.maghrib.getTime(),
    isha: times.isha.getTime(),
  };
}

/** True when all six are valid and strictly increasing. */
export function ordered(times: DayTimes): boolean {
  const list = [times.fajr, times.sunrise, times.dhuhr, times.asr, times.maghrib, times.isha];
  return list.every((t, i) => !Number.isNaN(t) && (i === 0 || t > (list[i - 1] as number)));
}
