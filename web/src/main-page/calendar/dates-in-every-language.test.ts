import { afterEach, describe, expect, it } from 'vitest';
import { formatDateLine, formattingLocale, LANGUAGES, setLocalePreference } from '../../i18n/format.ts';
import { hijriLongDate, monthRangeLabel, monthTitle, weekdayNames } from './calendar-labels.ts';

afterEach(() => setLocalePreference('en'));

// Saturday 13 February 2027 is 6 Ramadan 1448; its Hijri month began on
// 8 February. A one-digit day shows padding, and Ramadan 1448 the era.
const DAY = '2027-02-13';
const HIJRI_MONTH = '2027-02-08';
const MORNING = Date.parse(`${DAY}T09:00:00Z`);

interface Case {
  hijriMonth: string;
  gregorianMonth: string;
  weekdays: string;
  dateLine: string;
  hijriDate: string;
}

// Every form as a reader of the language writes it: the Hijri era in the
// language's own words, days without padding, weekday initials in its script.
const CASES: Record<string, Case> = {
  en: {
    hijriMonth: 'Ramadan 1448 AH',
    gregorianMonth: 'February 2027',
    weekdays: 'M T W T F S S',
    dateLine: 'Sat, Feb 13 · Ramadan 6',
    hijriDate: 'Ramadan 6, 1448 AH',
  },
  fr: {
    hijriMonth: 'ramadan 1448 AH',
    gregorianMonth: 'février 2027',
    weekdays: 'L M M J V S D',
    dateLine: 'sam. 13 févr. · 6 ramadan',
    hijriDate: '6 ramadan 1448 AH',
  },
  ar: {
    hijriMonth: 'رمضان ١٤٤٨ هـ',
    gregorianMonth: 'فبراير ٢٠٢٧',
    weekdays: 'ن ث ر خ ج س ح',
    dateLine: 'السبت، ١٣ فبراير، ٦ رمضان',
    hijriDate: '٦ رمضان ١٤٤٨ هـ',
  },
  ur: {
    hijriMonth: 'رمضان 1448 ہجری',
    gregorianMonth: 'فروری 2027',
    weekdays: 'پ م ب ج ج ہ ا',
    dateLine: 'ہفتہ، 13 فروری، 6 رمضان',
    hijriDate: '6 رمضان 1448 ہجری',
  },
  fa: {
    hijriMonth: 'رمضان ۱۴۴۸',
    gregorianMonth: 'فوریه ۲۰۲۷',
    weekdays: 'د س چ پ ج ش ی',
    dateLine: 'شنبه ۱۳ فوریه، ۶ رمضان',
    hijriDate: '۶ رمضان ۱۴۴۸ ه\u200d.ق.',
  },
  tr: {
    hijriMonth: 'Ramazan 1448',
    gregorianMonth: 'Şubat 2027',
    weekdays: 'P S Ç P C C P',
    dateLine: '13 Şub Cmt · 6 Ramazan',
    hijriDate: '6 Ramazan 1448',
  },
  id: {
    hijriMonth: 'Ramadan 1448 H',
    gregorianMonth: 'Februari 2027',
    weekdays: 'S S R K J S M',
    dateLine: 'Sab, 13 Feb · 6 Ramadan',
    hijriDate: '6 Ramadan 1448 H',
  },
  ms: {
    hijriMonth: 'Ramadan 1448 H',
    gregorianMonth: 'Februari 2027',
    weekdays: 'I S R K J S A',
    dateLine: 'Sab, 13 Feb · 6 Ramadan',
    hijriDate: '6 Ramadan 1448 H',
  },
  bn: {
    hijriMonth: 'রমজান ১৪৪৮ হিজরি',
    gregorianMonth: 'ফেব্রুয়ারি ২০২৭',
    weekdays: 'সো ম বু বৃ শু শ র',
    dateLine: 'শনি ১৩ ফেব · ৬ রমজান',
    hijriDate: '৬ রমজান ১৪৪৮ হিজরি',
  },
  de: {
    hijriMonth: 'Ramadan 1448 n. H.',
    gregorianMonth: 'Februar 2027',
    weekdays: 'M D M D F S S',
    dateLine: 'Sa., 13. Feb. · 6. Ramadan',
    hijriDate: '6. Ramadan 1448 n. H.',
  },
  es: {
    hijriMonth: 'ramadán de 1448 H',
    gregorianMonth: 'febrero de 2027',
    weekdays: 'L M X J V S D',
    dateLine: 'sáb, 13 feb · 6 de ramadán',
    hijriDate: '6 de ramadán de 1448 H',
  },
  ru: {
    hijriMonth: 'рамадан 1448 г. х.',
    gregorianMonth: 'февраль 2027 г.',
    weekdays: 'П В С Ч П С В',
    dateLine: 'сб, 13 февр. · 6 рамадан',
    hijriDate: '6 рамадан 1448 г. х.',
  },
};

describe('dates in every language', () => {
  it('covers the twelve languages', () => {
    expect(Object.keys(CASES).sort()).toEqual(LANGUAGES.map((language) => language.code).sort());
  });

  it.each(Object.entries(CASES))('%s: month headings, weekday row, date line, Hijri date', (code, expected) => {
    setLocalePreference(code);
    const locale = formattingLocale();
    expect({
      hijriMonth: monthTitle(HIJRI_MONTH, 'islamic-umalqura', locale),
      gregorianMonth: monthTitle('2027-02-01', 'gregory', locale),
      weekdays: weekdayNames(locale).join(' '),
      dateLine: formatDateLine(MORNING, 'UTC'),
      hijriDate: hijriLongDate(DAY, locale),
    }).toEqual(expected);
  });

  it.each(LANGUAGES.map((language) => language.code))(
    '%s: seven weekday initials, none Latin in another script',
    (code) => {
      setLocalePreference(code);
      const initials = weekdayNames(formattingLocale());
      expect(initials).toHaveLength(7);
      const latin = /^[A-Za-zÇ]+$/u;
      for (const initial of initials)
        expect(latin.test(initial)).toBe(['en', 'fr', 'tr', 'id', 'ms', 'de', 'es'].includes(code));
    },
  );

  it('never pads a Hijri day and never groups a year', () => {
    for (const { code } of LANGUAGES) {
      setLocalePreference(code);
      const locale = formattingLocale();
      // 1 Shawwal 1448: day one, and a four-digit year.
      expect(hijriLongDate('2027-03-10', locale)).not.toMatch(/(^|\D)0\d|1[,.٬]448/u);
    }
  });

  it('names a Persian month range without the ezafe of a month beside a day', () => {
    expect(monthRangeLabel('2026-02-01', '2026-03-01', 'gregory', 'fa')).toBe('فوریه – مارس ۲۰۲۶');
    expect(monthRangeLabel('2026-02-01', '2026-03-01', 'gregory', 'en')).toBe('February – March 2026');
  });

  it('follows the Hijri adjustment in the date line and the month heading', () => {
    expect(formatDateLine(MORNING, 'UTC', 1)).toBe('Sat, Feb 13 · Ramadan 7');
    expect(monthTitle('2027-02-07', 'islamic-umalqura', 'en', 1)).toBe('Ramadan 1448 AH');
  });
});
