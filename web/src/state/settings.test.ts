import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, normalizeSettings } from './settings.ts';

describe('normalizeSettings', () => {
  it('gives the defaults for nothing stored', () => {
    for (const stored of [null, undefined, 'settings', 5, []]) {
      expect(normalizeSettings(stored)).toEqual(DEFAULT_SETTINGS);
    }
    expect(DEFAULT_SETTINGS).toMatchObject({
      locale: 'system',
      theme: 'system',
      method: null,
      preReminder: 0,
      sound: true,
      catchUpDeferredUntil: 0,
      closingWarning: true,
      autostart: false,
      automaticUpdates: true,
      qadaEnabled: false,
      focusPrayers: [],
      jumuahReminder: false,
      jumuahMinutes: 30,
      ramadan: 'auto',
      hijriOffset: 0,
      hijriAdjustment: 0,
      preIftarReminder: false,
      preIftarMinutes: 10,
      taraweehEnabled: false,
    });
    expect(DEFAULT_SETTINGS.calculation).toEqual({
      madhab: 'shafi',
      highLatitudeRule: 'twilightAngle',
      polarCircleResolution: 'aqrabBalad',
      adjustments: { fajr: 0, sunrise: 0, dhuhr: 0, asr: 0, maghrib: 0, isha: 0 },
      hijriDayOffset: 0,
    });
  });

  it.each([
    ['jumuahMinutes', 25, 30],
    ['jumuahMinutes', 45, 45],
    ['preIftarMinutes', 30, 30],
    ['preIftarMinutes', 7, 10],
    ['preReminder', '5', 0],
    ['preReminder', 15, 15],
    ['locale', 'en-XA', 'system'],
    ['locale', 'fa', 'fa'],
    ['locale', 'FA', 'system'],
    ['theme', 'light', 'light'],
    ['theme', 'sepia', 'system'],
    ['method', 'tehran', 'tehran'],
    ['method', 'Tehran', null],
    ['sound', 'false', true],
    ['sound', false, false],
    ['catchUpDeferredUntil', 253_402_300_799_999, 253_402_300_799_999],
    ['catchUpDeferredUntil', 253_402_300_800_000, 0],
    ['catchUpDeferredUntil', 1.5, 0],
    ['ramadan', 'on', 'on'],
    ['ramadan', 'yes', 'auto'],
    ['hijriAdjustment', -1, -1],
    ['hijriAdjustment', 2, 0],
  ])('reads %s %j as %j', (key, stored, expected) => {
    expect(normalizeSettings({ [key]: stored })[key as keyof typeof DEFAULT_SETTINGS]).toEqual(expected);
  });

  it('keeps the first two distinct tracked prayers of the focus list', () => {
    expect(normalizeSettings({ focusPrayers: ['isha', 'isha', 'fajr', 'asr'] }).focusPrayers).toEqual(['isha', 'fajr']);
    expect(normalizeSettings({ focusPrayers: ['sunrise', 'Fajr', 3, 'maghrib'] }).focusPrayers).toEqual(['maghrib']);
    expect(normalizeSettings({ focusPrayers: 'fajr' }).focusPrayers).toEqual([]);
  });

  it('takes the day offset of the calculation from the Hijri adjustment', () => {
    const stored = {
      calculation: { madhab: 'hanafi', hijriDayOffset: 2, adjustments: { fajr: 31, isha: -2.4 } },
      hijriAdjustment: 1,
    };
    const settings = normalizeSettings(stored);
    expect(settings.calculation).toMatchObject({ madhab: 'hanafi', hijriDayOffset: 1 });
    expect(settings.calculation.adjustments).toMatchObject({ fajr: 30, isha: -2 });
    // hijriOffset falls back to the calculation's own offset, not to 0.
    expect(settings.hijriOffset).toBe(2);
    expect(normalizeSettings({ ...stored, hijriOffset: -1 }).hijriOffset).toBe(-1);
  });

  it('passes keys it does not decide through unchanged', () => {
    const settings = normalizeSettings({ breakEnabled: true, pauseOnBreak: 'x', travelHints: false, future: { a: 1 } });
    expect(settings).toMatchObject({ breakEnabled: true, pauseOnBreak: 'x', travelHints: false, future: { a: 1 } });
    const parsed: unknown = JSON.parse('{"__proto__": {"sound": false}}');
    expect(Object.getPrototypeOf(normalizeSettings(parsed))).toBe(Object.prototype);
  });
});
