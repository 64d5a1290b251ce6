import { describe, expect, it } from 'vitest';
import type { CalendarDate } from './core-dates.ts';
import {
  clampRound,
  INVALID_DATE,
  INVALID_LATITUDE,
  INVALID_LONGITUDE,
  INVALID_SETTINGS,
  INVALID_TIMES,
  METHOD_KEYS,
  METHOD_LABEL_KEYS,
  methodTable,
  normalizeCalculation,
  prayerCalculator,
  type PrayerCalculationSettings,
} from './methods.ts';

const MAKKAH = { latitude: 21.42664, longitude: 39.82563 };
const MARCH_1: CalendarDate = { year: 2025, month: 3, day: 1 };
const ZERO = { fajr: 0, sunrise: 0, dhuhr: 0, asr: 0, maghrib: 0, isha: 0 };
const SETTINGS: PrayerCalculationSettings = {
  method: 'muslimWorldLeague',
  madhab: 'shafi',
  highLatitudeRule: 'twilightAngle',
  polarCircleResolution: 'aqrabBalad',
  adjustments: ZERO,
};

describe('normalizeCalculation', () => {
  const DEFAULTS = {
    madhab: 'shafi',
    highLatitudeRule: 'twilightAngle',
    polarCircleResolution: 'aqrabBalad',
    adjustments: ZERO,
    hijriDayOffset: 0,
  };

  it.each([null, 7, 'x', {}, []])('gives the defaults for %j', (value) => {
    expect(normalizeCalculation(value)).toEqual(DEFAULTS);
  });

  it('rounds and clamps minutes, drops unknown members and refuses wrong spellings', () => {
    const result = normalizeCalculation({
      madhab: 'Hanafi',
      highLatitudeRule: 'seventhOfTheNight',
      polarCircleResolution: 'aqrabYaum',
      adjustments: { fajr: 12.5, sunrise: -12.5, dhuhr: 45, asr: -31, maghrib: '5', extra: 3 },
      hijriDayOffset: 3,
      method: 'egyptian',
    });
    expect(result).toEqual({
      madhab: 'shafi',
      highLatitudeRule: 'seventhOfTheNight',
      polarCircleResolution: 'aqrabYaum',
      adjustments: { fajr: 13, sunrise: -12, dhuhr: 30, asr: -30, maghrib: 0, isha: 0 },
      hijriDayOffset: 2,
    });
  });

  it.each([
    [12.5, 30, 13],
    [-12.5, 30, -12],
    [-2.6, 2, -2],
    [-0.4, 30, 0],
    [-0.5, 30, 0],
    [-0, 30, 0],
    [Infinity, 30, 0],
    [NaN, 30, 0],
    ['5', 30, 0],
    [null, 30, 0],
  ])('clampRound(%j, %i) = %i', (value, limit, expected) => {
    expect(clampRound(value, limit)).toBe(expected);
  });
});

describe('methodTable', () => {
  it('has a label key and a fresh parameter object for each of the 23 methods', () => {
    expect(METHOD_KEYS).toHaveLength(23);
    expect(Object.keys(methodTable)).toEqual([...METHOD_KEYS]);
    expect(METHOD_LABEL_KEYS.gulf).toBe('methods.gulf');
    const first = methodTable.portugal();
    first.methodAdjustments.maghrib = 99;
    expect(methodTable.portugal().methodAdjustments.maghrib).toBe(3);
    expect(methodTable.jafari().method).toBe('Other');
    expect(methodTable.singapore().rounding).toBe('up');
  });

  it('gulf and ummAlQura differ only in fajr, and qatar differs from gulf only in fajr', () => {
    const day = (method: PrayerCalculationSettings['method']) =>
      prayerCalculator.calculate(MARCH_1, MAKKAH, { ...SETTINGS, method });
    const gulf = day('gulf');
    const ummAlQura = day('ummAlQura');
    const qatar = day('qatar');
    expect({ ...gulf, fajr: 0 }).toEqual({ ...ummAlQura, fajr: 0 });
    expect({ ...gulf, fajr: 0 }).toEqual({ ...qatar, fajr: 0 });
    expect(gulf.fajr).toBeLessThan(ummAlQura.fajr);
    expect(ummAlQura.fajr).toBeLessThan(qatar.fajr);
    expect(gulf.isha - gulf.maghrib).toBe(90 * 60_000);
  });

  it('rounds every singapore time up to the next minute', () => {
    const times = prayerCalculator.calculate(MARCH_1, MAKKAH, { ...SETTINGS, method: 'singapore' });
    for (const t of Object.values(times)) expect(t % 60_000).toBe(0);
    const nearest = prayerCalculator.calculate(MARCH_1, MAKKAH, { ...SETTINGS, method: 'malaysia' });
    // Same angles as malaysia; only the dhuhr minute and the rounding differ.
    expect(times.asr - nearest.asr).toBeGreaterThanOrEqual(0);
    expect(times.asr - nearest.asr).toBeLessThanOrEqual(60_000);
  });
});

describe('prayerCalculator.calculate', () => {
  const calc =
    (date: unknown, coordinates: unknown, settings: unknown = SETTINGS) =>
    () =>
      prayerCalculator.calculate(
        date as CalendarDate,
        coordinates as typeof MAKKAH,
        settings as PrayerCalculationSettings,
      );

  it('returns six ordered instants', () => {
    const t = calc(MARCH_1, MAKKAH)();
    expect(Object.keys(t)).toEqual(['fajr', 'sunrise', 'dhuhr', 'asr', 'maghrib', 'isha']);
    expect(new Date(t.fajr).toISOString()).toBe('2025-03-01T02:27:00.000Z');
    expect(new Date(t.isha).toISOString()).toBe('2025-03-01T16:35:00.000Z');
  });

  it.each([
    ['2024-02-29 passes', { year: 2024, month: 2, day: 29 }, MAKKAH, null],
    ['2025-02-29', { year: 2025, month: 2, day: 29 }, MAKKAH, INVALID_DATE],
    ['month 13', { year: 2025, month: 13, day: 1 }, MAKKAH, INVALID_DATE],
    ['day 0', { year: 2025, month: 1, day: 0 }, MAKKAH, INVALID_DATE],
    ['a fractional day', { year: 2025, month: 1, day: 1.5 }, MAKKAH, INVALID_DATE],
    ['a text year', { year: '2025', month: 1, day: 1 }, MAKKAH, INVALID_DATE],
    ['beyond the platform date range', { year: 300000, month: 1, day: 1 }, MAKKAH, INVALID_DATE],
    ['no date', null, MAKKAH, INVALID_DATE],
    [
      'a date error before a coordinate error',
      { year: 2025, month: 2, day: 29 },
      { latitude: 91, longitude: 0 },
      INVALID_DATE,
    ],
    [
      'latitude 90 passes the check (the pole itself has no ordered day)',
      MARCH_1,
      { latitude: 90, longitude: 0 },
      INVALID_TIMES,
    ],
    ['latitude 90.5', MARCH_1, { latitude: 90.5, longitude: 0 }, INVALID_LATITUDE],
    ['latitude NaN', MARCH_1, { latitude: NaN, longitude: 0 }, INVALID_LATITUDE],
    ['latitude as text', MARCH_1, { latitude: '21', longitude: 0 }, INVALID_LATITUDE],
    ['longitude -180 passes', MARCH_1, { latitude: 21, longitude: -180 }, null],
    ['longitude 180.01', MARCH_1, { latitude: 21, longitude: 180.01 }, INVALID_LONGITUDE],
    ['longitude Infinity', MARCH_1, { latitude: 21, longitude: Infinity }, INVALID_LONGITUDE],
  ])('%s', (_name, date, coordinates, error) => {
    if (error === null) expect(calc(date, coordinates)).not.toThrow();
    else expect(calc(date, coordinates)).toThrow(new RangeError(error));
  });

  it.each([
    ['the core preset name "Other"', { method: 'Other' }],
    ['the core preset name "MuslimWorldLeague"', { method: 'MuslimWorldLeague' }],
    ['an inherited member as method', { method: 'toString' }],
    ['a capitalised madhab', { madhab: 'Hanafi' }],
    ['the core spelling of a rule', { highLatitudeRule: 'twilightangle' }],
    ['the core spelling of a resolution', { polarCircleResolution: 'AqrabBalad' }],
    ['adjustments without isha', { adjustments: { fajr: 0, sunrise: 0, dhuhr: 0, asr: 0, maghrib: 0 } }],
    ['a text adjustment', { adjustments: { ...ZERO, asr: '1' } }],
    ['an infinite adjustment', { adjustments: { ...ZERO, asr: Infinity } }],
    ['no adjustments', { adjustments: null }],
  ])('refuses settings with %s', (_name, change) => {
    expect(calc(MARCH_1, MAKKAH, { ...SETTINGS, ...change })).toThrow(new RangeError(INVALID_SETTINGS));
  });

  it('ignores members it does not read', () => {
    expect(calc(MARCH_1, MAKKAH, { ...SETTINGS, hijriDayOffset: 9, extra: true })()).toEqual(calc(MARCH_1, MAKKAH)());
  });

  it('refuses times that come out equal or reversed', () => {
    // Fajr 30 minutes later and sunrise 30 minutes earlier cross at a short summer night.
    const crossed = {
      ...SETTINGS,
      highLatitudeRule: 'seventhOfTheNight',
      adjustments: { ...ZERO, fajr: 30, sunrise: -30 },
    };
    expect(calc({ year: 2025, month: 6, day: 21 }, { latitude: 59.91273, longitude: 10.74609 }, crossed)).toThrow(
      new RangeError(INVALID_TIMES),
    );
    // The borrowed polar-night day of Longyearbyen has its asr after sunset.
    const borrowed = { ...SETTINGS, polarCircleResolution: 'aqrabYaum' };
    expect(calc({ year: 2025, month: 12, day: 21 }, { latitude: 78.22334, longitude: 15.64689 }, borrowed)).toThrow(
      new RangeError(INVALID_TIMES),
    );
  });
});
