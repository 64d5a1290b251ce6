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
  /** The Hijri months beside February 2027. */
  hijriRange: string;
  weekdays: string;
  dateLine: string;
  hijriDate: string;
}

// Every form as a reader of the language writes it: the Hijri era in the
// language's own words (beside every Hijri year), days without padding,
// weekday names in its script that tell each day apart.
const CASES: Record<string, Case> = {
  en: {
    hijriMonth: 'Ramadan 1448 AH',
    gregorianMonth: 'February 2027',
    hijriRange: 'Shaʻban – Ramadan 1448 AH',
    weekdays: 'M T W T F S S',
    dateLine: 'Sat, Feb 13 · Ramadan 6',
    hijriDate: 'Ramadan 6, 1448 AH',
  },
  fr: {
    hijriMonth: 'ramadan 1448 H.',
    gregorianMonth: 'février 2027',
    hijriRange: 'chaabane – ramadan 1448 H.',
    weekdays: 'L M M J V S D',
    dateLine: 'sam. 13 févr. · 6 ramadan',
    hijriDate: '6 ramadan 1448 de l’Hégire',
  },
  ar: {
    hijriMonth: 'رمضان ١٤٤٨ هـ',
    gregorianMonth: 'فبراير ٢٠٢٧',
    hijriRange: 'شعبان – رمضان ١٤٤٨ هـ',
    weekdays: 'ن ث ر خ ج س ح',
    dateLine: 'السبت، ١٣ فبراير، ٦ رمضان',
    hijriDate: '٦ رمضان ١٤٤٨ هـ',
  },
  ur: {
    hijriMonth: 'رمضان 1448 ہجری',
    gregorianMonth: 'فروری 2027',
    hijriRange: 'شعبان – رمضان 1448 ہجری',
    weekdays: 'پیر منگل بدھ جمعرات جمعہ ہفتہ اتوار',
    dateLine: 'ہفتہ، 13 فروری، 6 رمضان',
    hijriDate: '6 رمضان 1448 ہجری',
  },
  fa: {
    hijriMonth: 'رمضان ۱۴۴۸',
    gregorianMonth: 'فوریه ۲۰۲۷',
    hijriRange: 'شعبان – رمضان ۱۴۴۸',
    weekdays: 'د س چ پ ج ش ی',
    dateLine: 'شنبه ۱۳ فوریه، ۶ رمضان',
    hijriDate: '۶ رمضان ۱۴۴۸ ه\u200d.ق.',
  },
  tr: {
    hijriMonth: 'Ramazan 1448',
    gregorianMonth: 'Şubat 2027',
    hijriRange: 'Şaban – Ramazan 1448',
    weekdays: 'Pzt Sal Çar Per Cum Cmt Paz',
    // The whole names make the line long; it breaks between its parts, never inside the Hijri date.
    dateLine: '13 Şubat Cumartesi · 6\u00a0Ramazan',
    hijriDate: '6 Ramazan 1448',
  },
  id: {
    hijriMonth: 'Ramadan 1448 H',
    gregorianMonth: 'Februari 2027',
    hijriRange: 'Syakban – Ramadan 1448 H',
    weekdays: 'Sen Sel Rab Kam Jum Sab Min',
    dateLine: 'Sab, 13 Feb · 6 Ramadan',
    hijriDate: '6 Ramadan 1448 H',
  },
  ms: {
    hijriMonth: 'Ramadan 1448 H',
    gregorianMonth: 'Februari 2027',
    hijriRange: 'Syaaban – Ramadan 1448 H',
    weekdays: 'Isn Sel Rab Kha Jum Sab Ahd',
    dateLine: 'Sab, 13 Feb · 6 Ramadan',
    hijriDate: '6 Ramadan 1448 H',
  },
  bn: {
    hijriMonth: 'রমজান ১৪৪৮ হিজরি',
    gregorianMonth: 'ফেব্রুয়ারি ২০২৭',
    hijriRange: 'শা‘বান – রমজান ১৪৪৮ হিজরি',
    weekdays: 'সো ম বু বৃ শু শ র',
    dateLine: 'শনি ১৩ ফেব · ৬ রমজান',
    hijriDate: '৬ রমজান ১৪৪৮ হিজরি',
  },
  de: {
    hijriMonth: 'Ramadan 1448 n. H.',
    gregorianMonth: 'Februar 2027',
    hijriRange: 'Shaʻban – Ramadan 1448 n. H.',
    weekdays: 'Mo Di Mi Do Fr Sa So',
    dateLine: 'Sa., 13. Feb. · 6. Ramadan',
    hijriDate: '6. Ramadan 1448 n. H.',
  },
  es: {
    hijriMonth: 'ramadán de 1448 H',
    gregorianMonth: 'febrero de 2027',
    hijriRange: 'shaʻban – ramadán de 1448 H',
    weekdays: 'L M X J V S D',
    dateLine: 'sáb, 13 feb · 6 de ramadán',
    hijriDate: '6 de ramadán de 1448 H',
  },
  ru: {
    hijriMonth: 'рамадан 1448 г. х.',
    gregorianMonth: 'февраль 2027 г.',
    hijriRange: 'шаабан – рамадан 1448 г. х.',
    weekdays: 'Пн Вт Ср Чт Пт Сб Вс',
    dateLine: 'сб, 13 февр. · 6 рамадан',
    hijriDate: '6 рамадан 1448 г. х.',
  },
};

describe('dates in every language', () => {
  it('covers the twelve languages', () => {
    expect(Object.keys(CASES).sort()).toEqual(LANGUAGES.map((language) => language.code).sort());
  });

  it.each(Object.entries(CASES))(
    '%s: month headings, Hijri months beside them, weekday row, date line, Hijri date',
    (code, expected) => {
      setLocalePreference(code);
      const locale = formattingLocale();
      expect({
        hijriMonth: monthTitle(HIJRI_MONTH, 'islamic-umalqura', locale),
        gregorianMonth: monthTitle('2027-02-01', 'gregory', locale),
        hijriRange: monthRangeLabel('2027-02-01', '2027-02-28', 'islamic-umalqura', locale),
        weekdays: weekdayNames(locale).join(' '),
        dateLine: formatDateLine(MORNING, 'UTC'),
        hijriDate: hijriLongDate(DAY, locale),
      }).toEqual(expected);
    },
  );

  // English and French calendars print one letter a day, two days sharing
  // one; elsewhere each day has a name of its own (German two letters).
  const SHARED_INITIALS = ['en', 'fr'];

  it.each(LANGUAGES.map((language) => language.code))(
    '%s: seven weekday names that tell the days apart, none Latin in another script',
    (code) => {
      setLocalePreference(code);
      const names = weekdayNames(formattingLocale());
      expect(names).toHaveLength(7);
      expect(new Set(names).size < 7).toBe(SHARED_INITIALS.includes(code));
      const latin = /^[A-Za-zÇ]+$/u;
      for (const name of names)
        expect(latin.test(name)).toBe(['en', 'fr', 'tr', 'id', 'ms', 'de', 'es'].includes(code));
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

  it('names a range of Gregorian months with the year as the headings write it', () => {
    // Persian: without the ezafe of a month beside a day.
    expect(monthRangeLabel('2026-02-01', '2026-03-01', 'gregory', 'fa')).toBe('فوریه – مارس ۲۰۲۶');
    expect(monthRangeLabel('2026-02-01', '2026-03-01', 'gregory', 'en')).toBe('February – March 2026');
    expect(monthRangeLabel('2026-02-01', '2026-03-01', 'gregory', 'es')).toBe('febrero – marzo de 2026');
    expect(monthRangeLabel('2026-12-10', '2027-01-08', 'gregory', 'ru')).toBe('декабрь 2026 г. – январь 2027 г.');
  });

  it('follows the Hijri adjustment in the date line and the month heading', () => {
    expect(formatDateLine(MORNING, 'UTC', 1)).toBe('Sat, Feb 13 · Ramadan 7');
    expect(monthTitle('2027-02-07', 'islamic-umalqura', 'en', 1)).toBe('Ramadan 1448 AH');
  });
});
