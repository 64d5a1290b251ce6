import { describe, expect, it } from 'vitest';
import { astronomy, SolarTime } from './astronomy.ts';
import { roundToMinute, utcInstant } from './core-dates.ts';
import { CalculationParameters, PrayerTimes, resolvePolarCircle, type TimeAdjustments } from './prayer-times.ts';

const MAKKAH = { latitude: 21.42664, longitude: 39.82563 };
const OSLO = { latitude: 59.91273, longitude: 10.74609 };
const LONGYEARBYEN = { latitude: 78.22334, longitude: 15.64689 };

/** "HH:MM" of an instant in UTC, with the day of month when it is not `day`. */
function hhmm(instant: number, day: number): string {
  const d = new Date(instant);
  const time = d.toISOString().slice(11, 16);
  return d.getUTCDate() === day ? time : `${time} (${d.getUTCDate()})`;
}

function params(
  fajrAngle: number,
  ishaAngle: number,
  options: {
    ishaInterval?: number;
    maghribAngle?: number;
    methodMinutes?: Partial<TimeAdjustments>;
    minutes?: Partial<TimeAdjustments>;
    rule?: CalculationParameters['highLatitudeRule'];
    madhab?: CalculationParameters['madhab'];
  } = {},
): CalculationParameters {
  const p = new CalculationParameters(
    'Other',
    fajrAngle,
    ishaAngle,
    options.ishaInterval ?? 0,
    options.maghribAngle ?? 0,
  );
  p.methodAdjustments = { ...p.methodAdjustments, ...options.methodMinutes };
  p.adjustments = { ...p.adjustments, ...options.minutes };
  p.highLatitudeRule = options.rule ?? 'middleofthenight';
  p.madhab = options.madhab ?? 'shafi';
  return p;
}

function clock(times: PrayerTimes, day: number): Record<string, string> {
  const { fajr, sunrise, dhuhr, asr, sunset, maghrib, isha } = times;
  return Object.fromEntries(
    Object.entries({ fajr, sunrise, dhuhr, asr, sunset, maghrib, isha }).map(([k, v]) => [k, hhmm(v, day)]),
  );
}

describe('PrayerTimes', () => {
  const march1 = { year: 2025, month: 3, day: 1 };

  it.each([
    {
      name: 'angles 18/17, dhuhr +1',
      p: params(18, 17, { methodMinutes: { dhuhr: 1 }, rule: 'twilightangle' }),
      expected: {
        fajr: '02:27',
        sunrise: '03:41',
        dhuhr: '09:34',
        asr: '12:55',
        sunset: '15:25',
        maghrib: '15:25',
        isha: '16:35',
      },
    },
    {
      name: 'hanafi asr',
      p: params(18, 17, { methodMinutes: { dhuhr: 1 }, rule: 'twilightangle', madhab: 'hanafi' }),
      expected: { asr: '13:47' },
    },
    {
      name: 'user minutes added to the unrounded time',
      p: params(18, 17, { methodMinutes: { dhuhr: 1 }, rule: 'twilightangle', minutes: { fajr: -30, isha: 30 } }),
      expected: { fajr: '01:57', isha: '17:05' },
    },
    {
      name: 'isha 90 minutes after sunset',
      p: params(18.5, 0, { ishaInterval: 90 }),
      expected: { fajr: '02:25', dhuhr: '09:33', isha: '16:55' },
    },
    {
      name: 'maghrib angle between sunset and isha',
      p: params(17.7, 14, { maghribAngle: 4.5 }),
      expected: { maghrib: '15:41', isha: '16:22' },
    },
    {
      name: 'method minutes move every point but sunset',
      p: params(18.2, 18.2, { methodMinutes: { sunrise: -3, dhuhr: 3, asr: 3, maghrib: 3 } }),
      expected: { sunrise: '03:38', dhuhr: '09:36', asr: '12:58', maghrib: '15:28', sunset: '15:25' },
    },
  ])('Makkah 2025-03-01: $name', ({ p, expected }) => {
    expect(clock(new PrayerTimes(MAKKAH, march1, p), 1)).toMatchObject(expected);
  });

  it.each([
    { rule: 'twilightangle', fajr: '00:21', isha: '22:12' },
    { rule: 'middleofthenight', fajr: '23:19 (20)', isha: '23:19' },
    { rule: 'seventhofthenight', fajr: '01:09', isha: '21:28' },
  ] as const)('Oslo at midsummer takes fajr and isha from the safe bounds ($rule)', ({ rule, fajr, isha }) => {
    const times = new PrayerTimes(OSLO, { year: 2025, month: 6, day: 21 }, params(18, 17, { rule }));
    expect(clock(times, 21)).toMatchObject({ sunrise: '01:54', sunset: '20:44', fajr, isha });
    if (rule === 'twilightangle') {
      // The bound is a fraction of the night in seconds; its remainder survives rounding.
      expect(times.fajr % 1000).not.toBe(0);
      expect(times.isha % 1000).not.toBe(0);
    }
  });

  it('puts dhuhr at Funafuti on the asked date although the transit falls before 00:00 UTC', () => {
    const times = new PrayerTimes(
      { latitude: -8.52425, longitude: 179.19417 },
      { year: 2025, month: 11, day: 3 },
      params(18, 17, { methodMinutes: { dhuhr: 1 } }),
    );
    expect(new Date(times.dhuhr).toISOString().slice(0, 16)).toBe('2025-11-02T23:48');
  });

  it('leaves every time invalid in polar day without a resolution', () => {
    const times = new PrayerTimes(LONGYEARBYEN, { year: 2025, month: 6, day: 21 }, params(18, 17));
    expect([times.sunrise, times.sunset, times.fajr, times.isha].every(Number.isNaN)).toBe(true);
  });

  it('applies the Moonsighting Committee seventh of the night from latitude 55 on', () => {
    const p = new CalculationParameters('MoonsightingCommittee', 18, 18);
    const date = { year: 2025, month: 6, day: 21 };
    const times = new PrayerTimes(OSLO, date, p);
    const other = new PrayerTimes(OSLO, date, new CalculationParameters('Other', 18, 18));
    const tomorrow = new PrayerTimes(OSLO, { year: 2025, month: 6, day: 22 }, p);
    const night = tomorrow.sunrise - times.sunset;
    // Fajr a seventh of the night before sunrise, isha a seventh after sunset (to the rounded minute).
    expect(Math.abs(times.sunrise - night / 7 - times.fajr)).toBeLessThanOrEqual(90_000);
    expect(Math.abs(times.sunset + night / 7 - times.isha)).toBeLessThanOrEqual(90_000);
    expect(other.isha).not.toBe(times.isha);
  });
});

describe('resolvePolarCircle', () => {
  it('settles midsummer at Longyearbyen on the nearest latitude with a sunrise and sunset on both days', () => {
    const resolved = resolvePolarCircle('AqrabBalad', { year: 2025, month: 6, day: 21 }, LONGYEARBYEN);
    expect(resolved.coordinates.latitude).toBeCloseTo(65.72334, 9);
    expect(resolved.coordinates.longitude).toBe(LONGYEARBYEN.longitude);
    expect(resolved.solarTime.observer.latitude).toBe(resolved.coordinates.latitude);
    const oneStepNorth = { ...LONGYEARBYEN, latitude: resolved.coordinates.latitude + 0.5 };
    expect(new SolarTime({ year: 2025, month: 6, day: 21 }, oneStepNorth).hasSunriseAndSunset).toBe(false);
  });

  it('borrows the nearest day, trying the later of two equally near days first', () => {
    const date = { year: 2025, month: 6, day: 21 };
    const resolved = resolvePolarCircle('AqrabYaum', date, LONGYEARBYEN);
    expect(resolved.date).toEqual(date);
    expect(resolved.solarTime.julianDay).toBe(astronomy.julianDay(2025, 8, 25));
    expect(resolved.tomorrow).toEqual({ year: 2025, month: 8, day: 26 });
    // 65 days earlier qualifies as well but comes second.
    for (const d of [17, 18])
      expect(new SolarTime({ year: 2025, month: 4, day: d }, LONGYEARBYEN).hasSunriseAndSunset).toBe(true);
  });

  it('borrows a polar-night day whose asr comes after its sunset', () => {
    const date = { year: 2025, month: 12, day: 21 };
    expect(resolvePolarCircle('AqrabYaum', date, LONGYEARBYEN).solarTime.julianDay).toBe(
      astronomy.julianDay(2026, 2, 16),
    );
    const p = params(18, 17, { rule: 'twilightangle' });
    p.polarCircleResolution = 'AqrabYaum';
    const times = new PrayerTimes(LONGYEARBYEN, date, p);
    expect(times.asr).toBeGreaterThan(times.sunset);
  });
});

describe('roundToMinute', () => {
  const at = (h: number, m: number, s: number, ms = 0): number =>
    utcInstant({ year: 2025, month: 1, day: 1 }, h, m, s) + ms;

  it.each([
    ['up', at(12, 0, 0), at(12, 1, 0)],
    ['up', at(12, 0, 1), at(12, 1, 0)],
    ['nearest', at(12, 0, 29), at(12, 0, 0)],
    ['nearest', at(12, 0, 30), at(12, 1, 0)],
    ['nearest', at(12, 0, 30, 400), at(12, 1, 0, 400)],
    ['none', at(12, 0, 29), at(12, 0, 29)],
  ] as const)('%s: %i → %i', (rounding, instant, expected) => {
    expect(roundToMinute(instant, rounding)).toBe(expected);
  });

  it('works on instants before 1970 and keeps an invalid instant invalid', () => {
    expect(roundToMinute(-31_000, 'nearest')).toBe(-60_000);
    expect(roundToMinute(-29_000, 'nearest')).toBe(0);
    expect(roundToMinute(NaN, 'up')).toBeNaN();
  });
});
