import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import {
  durationParts,
  formatDateLine,
  formatDuration,
  formatList,
  formatNumber,
  formatTime,
  isWordUnit,
  joinParts,
  localize,
  ownDirection,
  setLocalePreference,
} from './format.ts';

const bundleOf = (code: string): Record<string, string> =>
  JSON.parse(readFileSync(new URL(`../../../locales/${code}.json`, import.meta.url), 'utf8')) as Record<string, string>;

// 2025-03-01 12:30 UTC, 1 Ramadan 1446 in Makkah.
const INSTANT = Date.UTC(2025, 2, 1, 12, 30);

afterEach(() => setLocalePreference('en'));

describe('localize', () => {
  it('reads the bundle of the language in force, else English, else the key', () => {
    setLocalePreference('en');
    expect(localize('native.next', { prayer: 'Asr', time: '15:42' })).toBe('Asr at 15:42');
    expect(localize('no.such.key')).toBe('no.such.key');
    expect(localize('constructor')).toBe('constructor');
    setLocalePreference('de');
    expect(localize('settings.beforeMinutes', { minutes: 1234 })).toContain('1.234');
    expect(localize('native.title')).toBe('Quorvel');
  });

  it('writes English plurals and Arabic ones with Arabic-Indic digits', () => {
    // A line never ends between a number and its unit; a value given as
    // text (a path) is shown as it is.
    expect(localize('settings.beforeMinutes', { minutes: 1 })).toBe('1\u00a0minute before');
    expect(localize('settings.beforeMinutes', { minutes: 5 })).toBe('5\u00a0minutes before');
    expect(localize('settings.beforeMinutes')).toBe('0\u00a0minutes before');
    expect(localize('data.exported', { path: '/home/a/2 copies (old)/quorvel.json' })).toBe(
      'Saved as /home/a/2 copies (old)/quorvel.json',
    );
    setLocalePreference('ar');
    expect(localize('settings.beforeMinutes', { minutes: 11 })).toContain('١١');
    expect(localize('settings.beforeMinutes', { minutes: 11 })).not.toContain('11');
  });
});

describe('durations', () => {
  it('rounds up to whole minutes, at least one', () => {
    const parts = (ms: number) => durationParts(ms).map((p) => `${p.value}${p.unit}`);
    expect(parts(3_600_000)).toEqual(['1h']);
    expect(parts(3_660_001)).toEqual(['1h', '2m']);
    expect(parts(59_000)).toEqual(['1m']);
    expect(parts(0)).toEqual(['1m']);
    expect(parts(-90_000)).toEqual(['1m']);
    expect(parts(Number.NaN)).toEqual(['1m']);
  });

  it('joins the parts with one space, numbers in the language', () => {
    expect(formatDuration(3_900_000)).toBe('1h 5m');
    expect(formatDuration(2_700_000)).toBe('45m');
    expect(formatDuration(7_200_000)).toBe('2h');
    setLocalePreference('ar');
    expect(formatDuration(5_400_000)).toBe('ساعة و٣٠\u00a0دقيقة');
  });

  // Urdu hours take the plural form from two on, Arabic hours and minutes the
  // form of each plural category, one and two said by the word alone and the
  // parts joined by "و"; compact units do not change. Every language but
  // English keeps a no-break space between a number and its unit (written _
  // here).
  it.each([
    ['ur', 3_600_000, '1_گھنٹہ'],
    ['ur', 5_220_000, '1_گھنٹہ 27_منٹ'],
    ['ur', 7_200_000, '2_گھنٹے'],
    ['ur', 40_260_000, '11_گھنٹے 11_منٹ'],
    ['ur', 60_000, '1_منٹ'],
    ['fa', 5_220_000, '۱_ساعت ۲۷_دقیقه'],
    ['en', 7_260_000, '2h 1m'],
    ['en', 1_260_000, '21m'],
    ['fr', 3_660_000, '1_h 1_min'],
    ['de', 3_660_000, '1_h 1_min'],
    ['es', 1_260_000, '21_min'],
    ['ru', 3_660_000, '1_ч 1_мин'],
    ['tr', 3_660_000, '1_sa 1_dk'],
    ['id', 3_660_000, '1_jam 1_mnt'],
    ['ms', 3_660_000, '1_jam 1_min'],
    ['ar', 3_660_000, 'ساعة ودقيقة'],
    ['ar', 5_700_000, 'ساعة و٣٥_دقيقة'],
    ['ar', 7_500_000, 'ساعتان و٥_دقائق'],
    ['ar', 11_400_000, '٣_ساعات و١٠_دقائق'],
    ['ar', 40_260_000, '١١_ساعة و١١_دقيقة'],
    ['ar', 120_000, 'دقيقتان'],
    ['ar', 7_200_000, 'ساعتان'],
    ['bn', 4_200_000, '১_ঘণ্টা ১০_মিনিট'],
  ])('%s: %d ms reads "%s"', (code, ms, expected) => {
    setLocalePreference(code);
    expect(formatDuration(ms)).toBe(expected.replaceAll('_', '\u00a0'));
  });

  it('tells word units from compact ones', () => {
    const kinds = (code: string) => {
      setLocalePreference(code);
      return durationParts(11_100_000).map((part) => isWordUnit(part.unit));
    };
    expect(kinds('fa')).toEqual([true, true]);
    expect(kinds('ur')).toEqual([true, true]);
    expect(kinds('ar')).toEqual([true, true]);
    expect(kinds('ru')).toEqual([true, true]);
    expect(kinds('en')).toEqual([false, false]);
  });
});

describe('the parts of a line', () => {
  // Beside Arabic and Persian digits a middle dot reads as a zero.
  it.each([
    ['en', ' · '],
    ['de', ' · '],
    ['ar', '، '],
    ['fa', '، '],
    ['ur', '، '],
  ])('are joined in %s with "%s", in texts of the bundle too', (code, separator) => {
    setLocalePreference(code);
    expect(joinParts(['a', 'b'])).toBe(`a${separator}b`);
    expect(localize('history.rangeSummary', { range: 'x', count: 2 })).toContain(separator);
    expect(formatDateLine(INSTANT, 'Asia/Riyadh')).toContain(separator);
  });

  // A method's own name may hold a comma ("أم القرى، مكة المكرمة").
  it.each([
    ['ar', 'افتراضي البلد: x'],
    ['fa', 'پیش\u200cفرض کشور: x'],
    ['ur', 'ملک کا طے شدہ طریقہ: x'],
    ['de', 'Landesstandard · x'],
  ])('names the country default method in %s after a colon in a right-to-left language', (code, text) => {
    setLocalePreference(code);
    expect(localize('settings.countryDefault', { method: 'x' })).toBe(text);
  });

  it('leaves no middle dot in any text of a right-to-left language', () => {
    for (const code of ['ar', 'fa', 'ur']) {
      setLocalePreference(code);
      const dotted = Object.keys(bundleOf(code)).filter((key) => localize(key, { count: 1 }).includes('·'));
      expect(dotted, code).toEqual([]);
    }
  });
});

describe('times and dates', () => {
  it('writes the short time in the zone and language', () => {
    expect(formatTime(INSTANT, 'Asia/Riyadh')).toBe('3:30 PM');
    expect(formatTime(INSTANT, 'UTC')).toBe('12:30 PM');
    setLocalePreference('ar');
    expect(formatTime(INSTANT, 'Asia/Riyadh')).toBe('٣:٣٠ م');
    setLocalePreference('de');
    expect(formatTime(INSTANT, 'Asia/Riyadh')).toBe('15:30');
  });

  // Bengali says the part of the day before the time, in its own words.
  it.each([
    [Date.UTC(2025, 2, 1, 23, 10), 'ভোর ৫:১০'],
    [Date.UTC(2025, 2, 1, 6, 5), 'দুপুর ১২:০৫'],
    [INSTANT, 'সন্ধ্যা ৬:৩০'],
    [Date.UTC(2025, 2, 1, 16), 'রাত্রি ১০:০০'],
  ])('writes a Bengali time with the part of the day first: %s', (instant, time) => {
    setLocalePreference('bn');
    expect(formatTime(instant, 'Asia/Dhaka')).toBe(time.replace(' ', '\u00a0'));
  });

  // A time stands in a line as one unit in this direction, so that its
  // parts keep the order of the pattern also in a right-to-left line.
  it.each([
    ['5:27 AM', 'ltr'],
    ['৫:২৭ PM', 'ltr'],
    ['٥:٢٧ م', 'rtl'],
    ['۵:۲۷', 'ltr'],
    ['17:27', 'ltr'],
  ] as const)('lays out "%s" %s', (time, direction) => {
    expect(ownDirection(time)).toBe(direction);
  });

  it('joins the Gregorian and the Hijri date, with the Hijri adjustment', () => {
    expect(formatDateLine(INSTANT, 'Asia/Riyadh')).toBe('Sat, Mar 1 · Ramadan 1');
    expect(formatDateLine(INSTANT, 'Asia/Riyadh', 1)).toBe('Sat, Mar 1 · Ramadan 2');
    expect(formatDateLine(INSTANT, 'Asia/Riyadh', -1)).toMatch(/^Sat, Mar 1 · Sha.ban 29$/);
    setLocalePreference('ar');
    expect(formatDateLine(INSTANT, 'Asia/Riyadh')).toBe('السبت، ١ مارس، ١ رمضان');
  });

  it('keeps the Gregorian part Gregorian in Persian', () => {
    setLocalePreference('fa');
    expect(formatDateLine(INSTANT, 'Asia/Tehran')).toContain('مارس');
  });

  it('lists and numbers in the formatting locale', () => {
    expect(formatList(['Isha', 'Fajr'])).toBe('Isha and Fajr');
    expect(formatNumber(0.42, { style: 'percent' })).toBe('42%');
    setLocalePreference('ar');
    expect(formatNumber(1234)).toBe('١٬٢٣٤');
  });
});
