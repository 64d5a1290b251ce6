// Low-precision solar positions after Meeus, "Astronomical Algorithms", and
// the times at which the sun reaches a given altitude. All angles are degrees
// unless a name says radians. Each formula keeps the order of its terms as
// published: the times must agree with the published method to the
// millisecond, and a different order of floating-point operations can move a
// result across a rounding boundary.

import { addSeconds, isLeapYear, timeClip, type CalendarDate } from './core-dates.ts';

export interface Coordinates {
  readonly latitude: number;
  readonly longitude: number;
}

export type Shafaq = 'general';

const toRadians = (degrees: number): number => (degrees * Math.PI) / 180.0;
const toDegrees = (radians: number): number => (radians * 180.0) / Math.PI;

/** x reduced to [0, 360). */
export function normalizeDegrees(x: number): number {
  return x - 360.0 * Math.floor(x / 360.0);
}

/** x reduced to [0, 1). */
function dayFraction(x: number): number {
  return x - Math.floor(x);
}

/** x unchanged within [-180, 180], else shifted by whole turns into it. */
export function wrapTo180(x: number): number {
  if (x >= -180 && x <= 180) return x;
  return x - 360 * Math.round(x / 360);
}

function seasonAdjustedMinutes(a: number, b: number, c: number, e: number, d: number): number {
  if (d < 91) return a + ((b - a) / 91.0) * d;
  if (d < 137) return b + ((c - b) / 46.0) * (d - 91);
  if (d < 183) return c + ((e - c) / 46.0) * (d - 137);
  if (d < 229) return e + ((c - e) / 46.0) * (d - 183);
  if (d < 275) return c + ((b - c) / 46.0) * (d - 229);
  return b + ((a - b) / 91.0) * (d - 275);
}

export const astronomy = {
  julianDay(year: number, month: number, day: number, hours = 0): number {
    const trunc = Math.trunc;
    const y = trunc(month > 2 ? year : year - 1);
    const m = trunc(month > 2 ? month : month + 12);
    const d = day + hours / 24;
    const a = trunc(y / 100);
    const b = trunc(2 - a + trunc(a / 4));
    return trunc(365.25 * (y + 4716)) + trunc(30.6001 * (m + 1)) + d + b - 1524.5;
  },

  julianCentury(julianDay: number): number {
    return (julianDay - 2451545.0) / 36525;
  },

  meanSolarLongitude(t: number): number {
    return normalizeDegrees(280.4664567 + 36000.76983 * t + 0.0003032 * Math.pow(t, 2));
  },

  meanLunarLongitude(t: number): number {
    return normalizeDegrees(218.3165 + 481267.8813 * t);
  },

  ascendingLunarNodeLongitude(t: number): number {
    return normalizeDegrees(125.04452 - 1934.136261 * t + 0.0020708 * Math.pow(t, 2) + Math.pow(t, 3) / 450000);
  },

  meanSolarAnomaly(t: number): number {
    return normalizeDegrees(357.52911 + 35999.05029 * t - 0.0001537 * Math.pow(t, 2));
  },

  solarEquationOfTheCenter(t: number, meanAnomaly: number): number {
    const m = toRadians(meanAnomaly);
    return (
      (1.914602 - 0.004817 * t - 0.000014 * Math.pow(t, 2)) * Math.sin(m) +
      (0.019993 - 0.000101 * t) * Math.sin(2 * m) +
      0.000289 * Math.sin(3 * m)
    );
  },

  apparentSolarLongitude(t: number, meanLongitude: number): number {
    const longitude = meanLongitude + astronomy.solarEquationOfTheCenter(t, astronomy.meanSolarAnomaly(t));
    const omega = 125.04 - 1934.136 * t;
    return normalizeDegrees(longitude - 0.00569 - 0.00478 * Math.sin(toRadians(omega)));
  },

  meanObliquityOfTheEcliptic(t: number): number {
    return 23.439291 - 0.013004167 * t - 0.0000001639 * Math.pow(t, 2) + 0.0000005036 * Math.pow(t, 3);
  },

  apparentObliquityOfTheEcliptic(t: number, meanObliquity: number): number {
    return meanObliquity + 0.00256 * Math.cos(toRadians(125.04 - 1934.136 * t));
  },

  /** Reduced to [0, 360) like the longitudes. */
  meanSiderealTime(t: number): number {
    const jd = t * 36525 + 2451545.0;
    return normalizeDegrees(
      280.46061837 + 360.98564736629 * (jd - 2451545) + 0.000387933 * Math.pow(t, 2) - Math.pow(t, 3) / 38710000,
    );
  },

  nutationInLongitude(_t: number, solarLongitude: number, lunarLongitude: number, ascendingNode: number): number {
    return (
      (-17.2 / 3600) * Math.sin(toRadians(ascendingNode)) -
      (1.32 / 3600) * Math.sin(2 * toRadians(solarLongitude)) -
      (0.23 / 3600) * Math.sin(2 * toRadians(lunarLongitude)) +
      (0.21 / 3600) * Math.sin(2 * toRadians(ascendingNode))
    );
  },

  nutationInObliquity(_t: number, solarLongitude: number, lunarLongitude: number, ascendingNode: number): number {
    return (
      (9.2 / 3600) * Math.cos(toRadians(ascendingNode)) +
      (0.57 / 3600) * Math.cos(2 * toRadians(solarLongitude)) +
      (0.1 / 3600) * Math.cos(2 * toRadians(lunarLongitude)) -
      (0.09 / 3600) * Math.cos(2 * toRadians(ascendingNode))
    );
  },

  altitudeOfCelestialBody(latitude: number, declination: number, localHourAngle: number): number {
    return toDegrees(
      Math.asin(
        Math.sin(toRadians(latitude)) * Math.sin(toRadians(declination)) +
          Math.cos(toRadians(latitude)) * Math.cos(toRadians(declination)) * Math.cos(toRadians(localHourAngle)),
      ),
    );
  },

  /** Fraction of the UTC day, kept within half a day of local mean noon. */
  approximateTransit(longitude: number, siderealTime: number, rightAscension: number): number {
    const m = dayFraction((rightAscension + -longitude - siderealTime) / 360);
    const noon = dayFraction((12.0 - longitude / 15.0) / 24.0);
    if (m - noon > 0.5) return m - 1.0;
    if (noon - m > 0.5) return m + 1.0;
    return m;
  },

  /** Hours after 00:00 UTC. */
  correctedTransit(
    approximateTransit: number,
    longitude: number,
    siderealTime: number,
    rightAscension: number,
    previousRightAscension: number,
    nextRightAscension: number,
  ): number {
    const m0 = approximateTransit;
    const theta = normalizeDegrees(siderealTime + 360.985647 * m0);
    const a = normalizeDegrees(
      astronomy.interpolateAngles(rightAscension, previousRightAscension, nextRightAscension, m0),
    );
    const h = wrapTo180(theta - -longitude - a);
    return (m0 + h / -360) * 24;
  },

  /** Hours after 00:00 UTC; NaN where the sun does not reach the altitude. */
  correctedHourAngle(
    approximateTransit: number,
    angle: number,
    coordinates: Coordinates,
    afterTransit: boolean,
    siderealTime: number,
    rightAscension: number,
    previousRightAscension: number,
    nextRightAscension: number,
    declination: number,
    previousDeclination: number,
    nextDeclination: number,
  ): number {
    const phi = toRadians(coordinates.latitude);
    return hourAngleHours(
      approximateTransit,
      angle,
      Math.sin(phi),
      Math.cos(phi),
      coordinates.longitude,
      afterTransit,
      siderealTime,
      rightAscension,
      previousRightAscension,
      nextRightAscension,
      declination,
      previousDeclination,
      nextDeclination,
    );
  },

  interpolate(value: number, previousValue: number, nextValue: number, factor: number): number {
    const a = value - previousValue;
    const b = nextValue - value;
    const c = b - a;
    return value + (factor / 2) * (a + b + factor * c);
  },

  interpolateAngles(value: number, previousValue: number, nextValue: number, factor: number): number {
    const a = normalizeDegrees(value - previousValue);
    const b = normalizeDegrees(nextValue - value);
    const c = b - a;
    return value + (factor / 2) * (a + b + factor * c);
  },

  /** The instant `sunrise` less the season's morning twilight. */
  seasonAdjustedMorningTwilight(latitude: number, dayOfYear: number, year: number, sunrise: number): number {
    const phi = Math.abs(latitude);
    const minutes = seasonAdjustedMinutes(
      75 + (28.65 / 55.0) * phi,
      75 + (19.44 / 55.0) * phi,
      75 + (32.74 / 55.0) * phi,
      75 + (48.1 / 55.0) * phi,
      astronomy.daysSinceSolstice(dayOfYear, year, latitude),
    );
    return addSeconds(sunrise, Math.round(minutes * -60.0));
  },

  /** The instant `sunset` plus the season's evening twilight. */
  seasonAdjustedEveningTwilight(
    latitude: number,
    dayOfYear: number,
    year: number,
    sunset: number,
    _shafaq: Shafaq,
  ): number {
    const phi = Math.abs(latitude);
    const minutes = seasonAdjustedMinutes(
      75 + (25.6 / 55.0) * phi,
      75 + (2.05 / 55.0) * phi,
      75 - (9.21 / 55.0) * phi,
      75 + (6.14 / 55.0) * phi,
      astronomy.daysSinceSolstice(dayOfYear, year, latitude),
    );
    return addSeconds(sunset, Math.round(minutes * 60.0));
  },

  daysSinceSolstice(dayOfYear: number, year: number, latitude: number): number {
    const daysInYear = isLeapYear(year) ? 366 : 365;
    if (latitude >= 0) {
      const d = dayOfYear + 10;
      return d >= daysInYear ? d - daysInYear : d;
    }
    const d = dayOfYear - (isLeapYear(year) ? 173 : 172);
    return d < 0 ? d + daysInYear : d;
  },
};

// correctedHourAngle with the observer's latitude already as sine and cosine,
// which every time of one day shares.
function hourAngleHours(
  m0: number,
  h0: number,
  sinPhi: number,
  cosPhi: number,
  longitude: number,
  afterTransit: boolean,
  siderealTime: number,
  a2: number,
  a1: number,
  a3: number,
  d2: number,
  d1: number,
  d3: number,
): number {
  const d2r = toRadians(d2);
  const term1 = Math.sin(toRadians(h0)) - sinPhi * Math.sin(d2r);
  const term2 = cosPhi * Math.cos(d2r);
  const h0Angle = toDegrees(Math.acos(term1 / term2));
  const m = afterTransit ? m0 + h0Angle / 360 : m0 - h0Angle / 360;
  const theta = normalizeDegrees(siderealTime + 360.985647 * m);
  const a = normalizeDegrees(astronomy.interpolateAngles(a2, a1, a3, m));
  const delta = astronomy.interpolate(d2, d1, d3, m);
  const hourAngle = toRadians(theta - -longitude - a);
  const deltaR = toRadians(delta);
  const cosDelta = Math.cos(deltaR);
  const h = toDegrees(Math.asin(sinPhi * Math.sin(deltaR) + cosPhi * cosDelta * Math.cos(hourAngle)));
  const dm = (h - h0) / (360 * cosDelta * cosPhi * Math.sin(hourAngle));
  return (m + dm) * 24;
}

/** The sun's place for one Julian day (00:00 UT). */
export class SolarPosition {
  readonly declination: number;
  readonly rightAscension: number;
  /** Not reduced to [0, 360). */
  readonly apparentSiderealTime: number;

  constructor(julianDay: number) {
    const t = astronomy.julianCentury(julianDay);
    const l0 = astronomy.meanSolarLongitude(t);
    const lp = astronomy.meanLunarLongitude(t);
    const omega = astronomy.ascendingLunarNodeLongitude(t);
    const lambda = toRadians(astronomy.apparentSolarLongitude(t, l0));
    const theta0 = astronomy.meanSiderealTime(t);
    const dPsi = astronomy.nutationInLongitude(t, l0, lp, omega);
    const dEpsilon = astronomy.nutationInObliquity(t, l0, lp, omega);
    const epsilon0 = astronomy.meanObliquityOfTheEcliptic(t);
    const epsilon = toRadians(astronomy.apparentObliquityOfTheEcliptic(t, epsilon0));
    const sinLambda = Math.sin(lambda);
    this.declination = toDegrees(Math.asin(Math.sin(epsilon) * sinLambda));
    this.rightAscension = normalizeDegrees(toDegrees(Math.atan2(Math.cos(epsilon) * sinLambda, Math.cos(lambda))));
    this.apparentSiderealTime = theta0 + (dPsi * 3600 * Math.cos(toRadians(epsilon0 + dEpsilon))) / 3600;
  }
}

const HORIZON_ALTITUDE = -50.0 / 60.0;

/**
 * Transit, sunrise and sunset of one date for one observer, in hours after
 * 00:00 UTC of the date (below 0 or beyond 24 possible; sunrise and sunset
 * NaN where the sun does not reach the horizon that day).
 */
export class SolarTime {
  readonly observer: Coordinates;
  readonly solar: SolarPosition;
  readonly prevSolar: SolarPosition;
  readonly nextSolar: SolarPosition;
  readonly approxTransit: number;
  readonly transit: number;
  readonly sunrise: number;
  readonly sunset: number;
  readonly #sinPhi: number;
  readonly #cosPhi: number;

  /** Julian day of the date at 00:00 UT. */
  readonly julianDay: number;

  /**
   * `positions` (the day before, the day, the day after) lets a caller share
   * positions it already holds for neighbouring days.
   */
  constructor(
    date: CalendarDate,
    coordinates: Coordinates,
    positions?: readonly [SolarPosition, SolarPosition, SolarPosition],
  ) {
    const jd = astronomy.julianDay(date.year, date.month, date.day, 0);
    this.julianDay = jd;
    if (positions) {
      [this.prevSolar, this.solar, this.nextSolar] = positions;
    } else {
      this.solar = new SolarPosition(jd);
      this.prevSolar = new SolarPosition(jd - 1);
      this.nextSolar = new SolarPosition(jd + 1);
    }
    this.observer = coordinates;
    const phi = toRadians(coordinates.latitude);
    this.#sinPhi = Math.sin(phi);
    this.#cosPhi = Math.cos(phi);
    const { solar } = this;
    this.approxTransit = astronomy.approximateTransit(
      coordinates.longitude,
      solar.apparentSiderealTime,
      solar.rightAscension,
    );
    this.transit = astronomy.correctedTransit(
      this.approxTransit,
      coordinates.longitude,
      solar.apparentSiderealTime,
      solar.rightAscension,
      this.prevSolar.rightAscension,
      this.nextSolar.rightAscension,
    );
    this.sunrise = this.hourAngle(HORIZON_ALTITUDE, false);
    this.sunset = this.hourAngle(HORIZON_ALTITUDE, true);
  }

  /** Hours after 00:00 UTC at which the sun stands at `angle` before or after transit. */
  hourAngle(angle: number, afterTransit: boolean): number {
    return hourAngleHours(
      this.approxTransit,
      angle,
      this.#sinPhi,
      this.#cosPhi,
      this.observer.longitude,
      afterTransit,
      this.solar.apparentSiderealTime,
      this.solar.rightAscension,
      this.prevSolar.rightAscension,
      this.nextSolar.rightAscension,
      this.solar.declination,
      this.prevSolar.declination,
      this.nextSolar.declination,
    );
  }

  /** The afternoon time at which a shadow is `shadowLength` times its object plus its noon shadow. */
  afternoon(shadowLength: number): number {
    const tangent = Math.abs(this.observer.latitude - this.solar.declination);
    const inverse = shadowLength + Math.tan(toRadians(tangent));
    return this.hourAngle(toDegrees(Math.atan(1.0 / inverse)), true);
  }

  /** True when the day has both a sunrise and a sunset. */
  get hasSunriseAndSunset(): boolean {
    return !Number.isNaN(this.sunrise) && !Number.isNaN(this.sunset);
  }
}

/**
 * The clock time of a number of hours after `midnight` (00:00 UTC of a date,
 * epoch ms): the hours split into whole hours, minutes and seconds, the
 * fraction of a second dropped, carried across day boundaries either way.
 * NaN hours give an invalid instant.
 */
export function clockInstant(midnight: number, hours: number): number {
  const h = Math.floor(hours);
  const m = Math.floor((hours - h) * 60);
  const s = Math.floor((hours - (h + m / 60)) * 60 * 60);
  return timeClip(midnight + h * 3_600_000 + m * 60_000 + s * 1000);
}
