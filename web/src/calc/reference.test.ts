// Agreement with the published adhan library, instant by instant, over
// places from the equator to Svalbard, dates over several years, every
// method, both madhabs, every high-latitude rule and both polar resolutions.
// Where this system deliberately answers otherwise, the test names the case.

import { describe, expect, it } from 'vitest';
import { ordered, referenceTimes } from '../../tests/adhan-reference.ts';
import { addLocalDays, type CalendarDate } from './core-dates.ts';
import { computeDays, ISHA_ORDER_ERROR } from './day.ts';
import { dateKey } from './dates.ts';
import {
  HIGH_LATITUDE_RULES,
  INVALID_TIMES,
  MADHABS,
  METHOD_KEYS,
  POLAR_RESOLUTIONS,
  prayerCalculator,
  TIME_POINTS,
  type DayTimes,
  type PrayerCalculationSettings,
  type TimeAdjustments,
} from './methods.ts';

const CITIES = [
  { name: 'Quito', latitude: -0.22985, longitude: -78.52495 },
  { name: 'Singapore', latitude: 1.28967, longitude: 103.85007 },
  { name: 'Kiritimati', latitude: 1.87, longitude: -157.4 },
  { name: 'Jakarta', latitude: -6.21462, longitude: 106.84513 },
  { name: 'Funafuti', latitude: -8.52425, longitude: 179.19417 },
  { name: 'Apia', latitude: -13.83333, longitude: -171.76666 },
  { name: 'Makkah', latitude: 21.42664, longitude: 39.82563 },
  { name: 'Honolulu', latitude: 21.30694, longitude: -157.85833 },
  { name: 'Cairo', latitude: 30.06263, longitude: 31.24967 },
  { name: 'Sydney', latitude: -33.86785, longitude: 151.20732 },
  { name: 'Istanbul', latitude: 41.01384, longitude: 28.94966 },
  { name: 'London', latitude: 51.50853, longitude: -0.12574 },
  { name: 'Ushuaia', latitude: -54.81084, longitude: -68.31591 },
  { name: 'Edinburgh', latitude: 55.95206, longitude: -3.19648 },
  { name: 'Oslo', latitude: 59.91273, longitude: 10.74609 },
  { name: 'Reykjavik', latitude: 64.13548, longitude: -21.89541 },
  { name: 'Tromsø', latitude: 69.6489, longitude: 18.95508 },
  { name: 'Longyearbyen', latitude: 78.22334, longitude: 15.64689 },
  { name: 'McMurdo', latitude: -77.84645, longitude: 166.67554 },
];

const DATES: CalendarDate[] = [
  { year: 2019, month: 1, day: 1 },
  { year: 2020, month: 2, day: 29 },
  { year: 2021, month: 3, day: 20 },
  { year: 2022, month: 5, day: 15 },
  { year: 2023, month: 6, day: 21 },
  { year: 2024, month: 8, day: 8 },
  { year: 2025, month: 9, day: 23 },
  { year: 2026, month: 11, day: 2 },
  { year: 2027, month: 12, day: 21 },
  { year: 2030, month: 12, day: 31 },
];

/** A small deterministic generator, so that failures reproduce. */
function generator(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

function minutes(next: () => number): TimeAdjustments {
  const one = (): number => Math.floor(next() * 61) - 30;
  return { fajr: one(), sunrise: one(), dhuhr: one(), asr: one(), maghrib: one(), isha: one() };
}

const ZERO: TimeAdjustments = { fajr: 0, sunrise: 0, dhuhr: 0, asr: 0, maghrib: 0, isha: 0 };

function* everySetting(next: () => number): Generator<PrayerCalculationSettings> {
  for (const method of METHOD_KEYS)
    for (const madhab of MADHABS)
      for (const highLatitudeRule of HIGH_LATITUDE_RULES)
        for (const polarCircleResolution of POLAR_RESOLUTIONS)
          yield {
            method,
            madhab,
            highLatitudeRule,
            polarCircleResolution,
            adjustments: next() < 0.5 ? ZERO : minutes(next),
          };
}

type Outcome = { times: DayTimes } | { error: string };

function ours(
  date: CalendarDate,
  place: { latitude: number; longitude: number },
  settings: PrayerCalculationSettings,
): Outcome {
  try {
    return { times: prayerCalculator.calculate(date, place, settings) };
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
}

interface Tally {
  equal: number;
  refused: number;
  mismatches: string[];
}

/**
 * Where the reference's six times are valid and in order, ours are the same
 * to the millisecond. Where the reference gives an invalid instant or times
 * out of order (a polar day or night that no resolution can settle, or a
 * borrowed day whose asr comes after its sunset), this system does not hand
 * out such times: the calculation is refused.
 */
function compare(
  tally: Tally,
  date: CalendarDate,
  place: { name?: string; latitude: number; longitude: number },
  settings: PrayerCalculationSettings,
): void {
  const expected = referenceTimes(date, place, settings);
  const actual = ours(date, place, settings);
  const label = `${place.name ?? `${place.latitude},${place.longitude}`} ${dateKey(date)} ${JSON.stringify(settings)}`;
  if (ordered(expected)) {
    if ('error' in actual) {
      tally.mismatches.push(`${label}: ${actual.error}`);
      return;
    }
    const wrong = TIME_POINTS.filter((point) => actual.times[point] !== expected[point]);
    if (wrong.length > 0) tally.mismatches.push(`${label}: ${wrong.join(', ')} differ`);
    else tally.equal++;
  } else if ('error' in actual && actual.error === INVALID_TIMES) {
    tally.refused++;
  } else {
    tally.mismatches.push(`${label}: expected a refusal, got ${JSON.stringify(actual)}`);
  }
}

describe('agreement with the reference library', () => {
  it('gives the same instants for every method and setting over the latitude bands', () => {
    const next = generator(1);
    const tally: Tally = { equal: 0, refused: 0, mismatches: [] };
    for (const city of CITIES)
      for (const date of DATES) for (const settings of everySetting(next)) compare(tally, date, city, settings);
    expect(tally.mismatches.slice(0, 10)).toEqual([]);
    // Both outcomes must really occur, or the sweep proves nothing about them.
    expect(tally.equal).toBeGreaterThan(40_000);
    expect(tally.refused).toBeGreaterThan(100);
  });

  it('gives the same instants at random places and dates from 1900 to 2100', () => {
    const next = generator(2);
    const tally: Tally = { equal: 0, refused: 0, mismatches: [] };
    const settings = [...everySetting(next)];
    for (let i = 0; i < 20_000; i++) {
      const place = { latitude: next() * 180 - 90, longitude: next() * 360 - 180 };
      const date = addLocalDays({ year: 1900, month: 1, day: 1 }, Math.floor(next() * 73_049));
      compare(tally, date, place, settings[i % settings.length] as PrayerCalculationSettings);
    }
    expect(tally.mismatches.slice(0, 10)).toEqual([]);
    expect(tally.refused).toBeGreaterThan(0);
  });

  it('builds the windows of consecutive days from the reference times, refusing a day whose isha would not end after it starts', () => {
    // With "middle of the night" fajr and isha both fall at the middle of the
    // same short summer night, so isha can reach the next fajr: such a day has
    // no isha window and is refused rather than handed out empty or reversed.
    const next = generator(3);
    let refusedDays = 0;
    let days = 0;
    const mismatches: string[] = [];
    for (const city of CITIES) {
      for (const first of DATES) {
        for (const method of ['muslimWorldLeague', 'moonsightingCommittee', 'tehran', 'gulf'] as const) {
          for (const highLatitudeRule of HIGH_LATITUDE_RULES) {
            const settings: PrayerCalculationSettings = {
              method,
              madhab: 'shafi',
              highLatitudeRule,
              polarCircleResolution: next() < 0.5 ? 'aqrabBalad' : 'aqrabYaum',
              adjustments: ZERO,
            };
            const reference = [0, 1, 2, 3, 4, 5, 6].map((n) => referenceTimes(addLocalDays(first, n), city, settings));
            const label = `${city.name} ${dateKey(first)} ${method} ${highLatitudeRule}`;
            let expectedError: string | null = null;
            for (let n = 0; n < 6 && expectedError === null; n++) {
              const today = reference[n] as DayTimes;
              const tomorrow = reference[n + 1] as DayTimes;
              if (!ordered(today) || !ordered(tomorrow)) expectedError = INVALID_TIMES;
              else if (!(tomorrow.fajr > today.isha)) expectedError = ISHA_ORDER_ERROR;
            }
            let result: ReturnType<typeof computeDays> | string;
            try {
              result = computeDays(first, 6, city, settings);
            } catch (error) {
              result = error instanceof Error ? error.message : String(error);
            }
            if (expectedError !== null) {
              if (result !== expectedError) mismatches.push(`${label}: expected ${expectedError}`);
              else if (expectedError === ISHA_ORDER_ERROR) refusedDays++;
              continue;
            }
            if (typeof result === 'string') {
              mismatches.push(`${label}: ${result}`);
              continue;
            }
            result.forEach((day, n) => {
              const t = reference[n] as DayTimes;
              const starts = [t.fajr, t.dhuhr, t.asr, t.maghrib, t.isha];
              const ends = [t.sunrise, t.asr, t.maghrib, t.isha, (reference[n + 1] as DayTimes).fajr];
              const same =
                day.sunrise === t.sunrise && day.windows.every((w, i) => w.start === starts[i] && w.end === ends[i]);
              if (same) days++;
              else mismatches.push(`${label}: day ${n} differs`);
            });
          }
        }
      }
    }
    expect(mismatches.slice(0, 10)).toEqual([]);
    expect(days).toBeGreaterThan(1000);
    expect(refusedDays).toBeGreaterThan(0);
  });

  it('takes the years 0 to 99 as written where the reference moves them to 1900 to 1999', () => {
    // The platform's date constructor reads a two-digit year as 19xx; the
    // calculation works on calendar fields, so year 50 stays year 50.
    const makkah = { latitude: 21.42664, longitude: 39.82563 };
    const settings: PrayerCalculationSettings = {
      method: 'muslimWorldLeague',
      madhab: 'shafi',
      highLatitudeRule: 'twilightAngle',
      polarCircleResolution: 'aqrabBalad',
      adjustments: ZERO,
    };
    const times = prayerCalculator.calculate({ year: 50, month: 3, day: 1 }, makkah, settings);
    expect(new Date(times.dhuhr).getUTCFullYear()).toBe(50);
    expect(new Date(referenceTimes({ year: 50, month: 3, day: 1 }, makkah, settings).dhuhr).getUTCFullYear()).toBe(
      1950,
    );
    // From year 100 on both agree.
    expect(prayerCalculator.calculate({ year: 100, month: 3, day: 1 }, makkah, settings)).toEqual(
      referenceTimes({ year: 100, month: 3, day: 1 }, makkah, settings),
    );
  });
});
