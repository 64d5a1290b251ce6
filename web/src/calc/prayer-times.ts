// The seven instants of one date at one place: each prayer is the moment the
// sun reaches a given altitude before or after its transit, with safe bounds
// for fajr and isha where the sun does not sink far enough and two ways of
// borrowing a sunrise and sunset inside the polar circles. Pure computation:
// instants are epoch milliseconds, NaN where a time does not exist.

import { astronomy, clockInstant, SolarPosition, SolarTime, type Coordinates, type Shafaq } from './astronomy.ts';
import {
  addLocalDays,
  addMinutes,
  addSeconds,
  dayOfYear,
  roundToMinute,
  utcInstant,
  type CalendarDate,
  type Rounding,
} from './core-dates.ts';

export type PresetName =
  | 'MuslimWorldLeague'
  | 'Egyptian'
  | 'Karachi'
  | 'UmmAlQura'
  | 'Dubai'
  | 'MoonsightingCommittee'
  | 'NorthAmerica'
  | 'Kuwait'
  | 'Qatar'
  | 'Singapore'
  | 'Tehran'
  | 'Turkey'
  | 'Other';

export type CoreMadhab = 'shafi' | 'hanafi';
export type CoreHighLatitudeRule = 'middleofthenight' | 'seventhofthenight' | 'twilightangle';
export type CorePolarResolution = 'AqrabBalad' | 'AqrabYaum' | 'Unresolved';

export type TimePoint = 'fajr' | 'sunrise' | 'dhuhr' | 'asr' | 'maghrib' | 'isha';
export type TimeAdjustments = Record<TimePoint, number>;

const zeroAdjustments = (): TimeAdjustments => ({ fajr: 0, sunrise: 0, dhuhr: 0, asr: 0, maghrib: 0, isha: 0 });

/** Everything one calculation needs; made fresh for every call and free to change. */
export class CalculationParameters {
  madhab: CoreMadhab = 'shafi';
  highLatitudeRule: CoreHighLatitudeRule = 'middleofthenight';
  adjustments: TimeAdjustments = zeroAdjustments();
  methodAdjustments: TimeAdjustments = zeroAdjustments();
  polarCircleResolution: CorePolarResolution = 'Unresolved';
  rounding: Rounding = 'nearest';
  shafaq: Shafaq = 'general';

  constructor(
    /** Only "MoonsightingCommittee" changes the computation. */
    public method: PresetName,
    public fajrAngle = 0,
    /** 0 when `ishaInterval` is used. */
    public ishaAngle = 0,
    /** Minutes after sunset; 0 means `ishaAngle` is used. */
    public ishaInterval = 0,
    /** 0 means maghrib is sunset. */
    public maghribAngle = 0,
  ) {}

  /** Shares of the night that bound fajr and isha. */
  nightPortions(): { fajr: number; isha: number } {
    switch (this.highLatitudeRule) {
      case 'middleofthenight':
        return { fajr: 1 / 2, isha: 1 / 2 };
      case 'seventhofthenight':
        return { fajr: 1 / 7, isha: 1 / 7 };
      case 'twilightangle':
        return { fajr: this.fajrAngle / 60, isha: this.ishaAngle / 60 };
    }
  }
}

function withMethodMinutes(params: CalculationParameters, minutes: Partial<TimeAdjustments>): CalculationParameters {
  Object.assign(params.methodAdjustments, minutes);
  return params;
}

/** The named presets of the method; each call returns a new object. */
export const calculationPresets: Record<PresetName, () => CalculationParameters> = {
  MuslimWorldLeague: () => withMethodMinutes(new CalculationParameters('MuslimWorldLeague', 18, 17), { dhuhr: 1 }),
  Egyptian: () => withMethodMinutes(new CalculationParameters('Egyptian', 19.5, 17.5), { dhuhr: 1 }),
  Karachi: () => withMethodMinutes(new CalculationParameters('Karachi', 18, 18), { dhuhr: 1 }),
  UmmAlQura: () => new CalculationParameters('UmmAlQura', 18.5, 0, 90),
  Dubai: () =>
    withMethodMinutes(new CalculationParameters('Dubai', 18.2, 18.2), { sunrise: -3, dhuhr: 3, asr: 3, maghrib: 3 }),
  MoonsightingCommittee: () =>
    withMethodMinutes(new CalculationParameters('MoonsightingCommittee', 18, 18), { dhuhr: 5, maghrib: 3 }),
  NorthAmerica: () => withMethodMinutes(new CalculationParameters('NorthAmerica', 15, 15), { dhuhr: 1 }),
  Kuwait: () => new CalculationParameters('Kuwait', 18, 17.5),
  Qatar: () => new CalculationParameters('Qatar', 18, 0, 90),
  Singapore: () => {
    const params = withMethodMinutes(new CalculationParameters('Singapore', 20, 18), { dhuhr: 1 });
    params.rounding = 'up';
    return params;
  },
  Tehran: () => new CalculationParameters('Tehran', 17.7, 14, 0, 4.5),
  Turkey: () =>
    withMethodMinutes(new CalculationParameters('Turkey', 18, 17), { sunrise: -7, dhuhr: 5, asr: 4, maghrib: 7 }),
  Other: () => new CalculationParameters('Other', 0, 0),
};

const MS_PER_DAY = 86_400_000;
const SHADOW_FACTOR: Record<CoreMadhab, number> = { shafi: 1, hanafi: 2 };

/** Moonsighting Committee: from this latitude on, fajr and isha are a seventh of the night. */
const MOONSIGHTING_SEVENTH_LATITUDE = 55;
/** The nearest-latitude search gives up once it reaches this latitude without success. */
const POLAR_SEARCH_LIMIT = 65;
const LATITUDE_STEP = 0.5;
const NEAREST_DAY_REACH = Math.ceil(365 / 2);

/**
 * SolarTime of `date`, the day after `previous`'s date at the same place,
 * re-using the two positions the days share (a position depends only on its
 * Julian day).
 */
export function followingSolarTime(previous: SolarTime, date: CalendarDate): SolarTime {
  const jd = astronomy.julianDay(date.year, date.month, date.day, 0);
  if (jd - 1 !== previous.julianDay) return new SolarTime(date, previous.observer);
  return new SolarTime(date, previous.observer, [previous.solar, previous.nextSolar, new SolarPosition(jd + 1)]);
}

export interface PolarResolution {
  date: CalendarDate;
  tomorrow: CalendarDate;
  coordinates: Coordinates;
  solarTime: SolarTime;
  tomorrowSolarTime: SolarTime;
}

/**
 * Where the sun does not rise or set: borrow the solar times of the nearest
 * day that has both, or of the nearest latitude toward the equator that has
 * both on this day and the next. Gives the unchanged date and place when
 * nothing qualifies.
 */
export function resolvePolarCircle(
  resolution: CorePolarResolution,
  date: CalendarDate,
  coordinates: Coordinates,
): PolarResolution {
  // The sun's position depends only on the day, so every place and candidate
  // of one search shares the positions of a day.
  const positions = new Map<number, SolarPosition>();
  const position = (jd: number): SolarPosition => {
    let found = positions.get(jd);
    if (!found) {
      found = new SolarPosition(jd);
      positions.set(jd, found);
    }
    return found;
  };
  const solarTimeAt = (day: CalendarDate, observer: Coordinates): SolarTime => {
    const jd = astronomy.julianDay(day.year, day.month, day.day, 0);
    return new SolarTime(day, observer, [position(jd - 1), position(jd), position(jd + 1)]);
  };

  if (resolution === 'AqrabYaum') {
    for (let distance = 1; distance <= NEAREST_DAY_REACH; distance++) {
      for (const direction of [1, -1]) {
        const candidate = addLocalDays(date, direction * distance);
        const tomorrow = addLocalDays(candidate, 1);
        const solarTime = solarTimeAt(candidate, coordinates);
        if (!solarTime.hasSunriseAndSunset) continue;
        const tomorrowSolarTime = solarTimeAt(tomorrow, coordinates);
        if (tomorrowSolarTime.hasSunriseAndSunset) return { date, tomorrow, coordinates, solarTime, tomorrowSolarTime };
      }
    }
  } else if (resolution === 'AqrabBalad') {
    const tomorrow = addLocalDays(date, 1);
    let latitude = coordinates.latitude;
    for (;;) {
      latitude = latitude - Math.sign(latitude) * LATITUDE_STEP;
      const observer: Coordinates = { latitude, longitude: coordinates.longitude };
      const solarTime = solarTimeAt(date, observer);
      const tomorrowSolarTime = solarTimeAt(tomorrow, observer);
      if (solarTime.hasSunriseAndSunset && tomorrowSolarTime.hasSunriseAndSunset) {
        return { date, tomorrow, coordinates: observer, solarTime, tomorrowSolarTime };
      }
      // Written so that a latitude that is not a number ends the search too.
      if (!(Math.abs(latitude) >= POLAR_SEARCH_LIMIT)) break;
    }
  }
  const tomorrow = addLocalDays(date, 1);
  return {
    date,
    tomorrow,
    coordinates,
    solarTime: solarTimeAt(date, coordinates),
    tomorrowSolarTime: solarTimeAt(tomorrow, coordinates),
  };
}

/** The instants of one date; any of them may be invalid (NaN). */
export class PrayerTimes {
  readonly fajr: number;
  readonly sunrise: number;
  readonly dhuhr: number;
  readonly asr: number;
  readonly sunset: number;
  readonly maghrib: number;
  readonly isha: number;

  /**
   * `solarTimes`, when given, are SolarTime of the date and of the next date
   * at these coordinates, which a caller computing consecutive dates shares.
   */
  constructor(
    readonly coordinates: Coordinates,
    readonly date: CalendarDate,
    readonly calculationParameters: CalculationParameters,
    solarTimes?: readonly [SolarTime, SolarTime],
  ) {
    const params = calculationParameters;
    const tomorrow = addLocalDays(date, 1);
    // 00:00 UTC of the date; the next date's is exactly one day later.
    const midnight = utcInstant(date);
    let solarTime = solarTimes?.[0] ?? new SolarTime(date, coordinates);
    let tomorrowSolarTime = solarTimes?.[1] ?? followingSolarTime(solarTime, tomorrow);

    let dhuhr = clockInstant(midnight, solarTime.transit);
    let sunrise = clockInstant(midnight, solarTime.sunrise);
    let sunset = clockInstant(midnight, solarTime.sunset);

    if (
      (Number.isNaN(sunrise) || Number.isNaN(sunset) || Number.isNaN(tomorrowSolarTime.sunrise)) &&
      params.polarCircleResolution !== 'Unresolved'
    ) {
      const resolved = resolvePolarCircle(params.polarCircleResolution, date, coordinates);
      solarTime = resolved.solarTime;
      tomorrowSolarTime = resolved.tomorrowSolarTime;
      dhuhr = clockInstant(midnight, solarTime.transit);
      sunrise = clockInstant(midnight, solarTime.sunrise);
      sunset = clockInstant(midnight, solarTime.sunset);
    }

    const asr = clockInstant(midnight, solarTime.afternoon(SHADOW_FACTOR[params.madhab]));
    const tomorrowSunrise = clockInstant(midnight + MS_PER_DAY, tomorrowSolarTime.sunrise);
    const night = (tomorrowSunrise - sunset) / 1000;
    const moonsighting = params.method === 'MoonsightingCommittee';
    const seventhOfNight = moonsighting && coordinates.latitude >= MOONSIGHTING_SEVENTH_LATITUDE;
    const portions = params.nightPortions();

    let fajr = clockInstant(midnight, solarTime.hourAngle(-1 * params.fajrAngle, false));
    if (seventhOfNight) fajr = addSeconds(sunrise, -(night / 7));
    const safeFajr = moonsighting
      ? astronomy.seasonAdjustedMorningTwilight(coordinates.latitude, dayOfYear(date), date.year, sunrise)
      : addSeconds(sunrise, -(portions.fajr * night));
    if (Number.isNaN(fajr) || safeFajr > fajr) fajr = safeFajr;

    let isha: number;
    if (params.ishaInterval > 0) {
      isha = addMinutes(sunset, params.ishaInterval);
    } else {
      isha = clockInstant(midnight, solarTime.hourAngle(-1 * params.ishaAngle, true));
      if (seventhOfNight) isha = addSeconds(sunset, night / 7);
      const safeIsha = moonsighting
        ? astronomy.seasonAdjustedEveningTwilight(
            coordinates.latitude,
            dayOfYear(date),
            date.year,
            sunset,
            params.shafaq,
          )
        : addSeconds(sunset, portions.isha * night);
      if (Number.isNaN(isha) || safeIsha < isha) isha = safeIsha;
    }

    let maghrib = sunset;
    if (params.maghribAngle !== 0) {
      const angleTime = clockInstant(midnight, solarTime.hourAngle(-1 * params.maghribAngle, true));
      if (sunset < angleTime && isha > angleTime) maghrib = angleTime;
    }

    const user = params.adjustments;
    const method = params.methodAdjustments;
    const rounding = params.rounding;
    this.fajr = roundToMinute(addMinutes(fajr, (user.fajr || 0) + (method.fajr || 0)), rounding);
    this.sunrise = roundToMinute(addMinutes(sunrise, (user.sunrise || 0) + (method.sunrise || 0)), rounding);
    this.dhuhr = roundToMinute(addMinutes(dhuhr, (user.dhuhr || 0) + (method.dhuhr || 0)), rounding);
    this.asr = roundToMinute(addMinutes(asr, (user.asr || 0) + (method.asr || 0)), rounding);
    this.sunset = roundToMinute(sunset, rounding);
    this.maghrib = roundToMinute(addMinutes(maghrib, (user.maghrib || 0) + (method.maghrib || 0)), rounding);
    this.isha = roundToMinute(addMinutes(isha, (user.isha || 0) + (method.isha || 0)), rounding);
  }
}
