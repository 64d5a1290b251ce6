import { afterEach, describe, expect, it } from 'vitest';
import {
  formatDuration,
  formatList,
  joinParts,
  LANGUAGES,
  localize,
  partSeparator,
  setLocalePreference,
} from '../i18n/format.ts';
import { isFridayDate, pillText, splitAccent, type PillInput } from './pill-text.ts';

const services = {
  t: localize,
  duration: formatDuration,
  list: formatList,
  parts: joinParts,
  separator: partSeparator,
};
const MINUTE = 60_000;
const START = Date.UTC(2025, 2, 3, 12, 0); // Monday
const base: PillInput = {
  prayer: 'asr',
  prayers: [],
  date: '2025-03-03',
  ramadan: false,
  start: START,
  end: START + 120 * MINUTE,
  kind: 'repeat',
  now: START + 30 * MINUTE,
  confirmed: false,
};

const text = (change: Partial<PillInput>) => pillText({ ...base, ...change }, services);
/** The pieces with the accented ones in brackets. */
const marked = (change: Partial<PillInput>) =>
  text(change)
    .pieces.map((piece) => (piece.accent ? `[${piece.text}]` : piece.text))
    .join('');
const hintLine = (change: Partial<PillInput>) =>
  text(change)
    .hints.map((hint) => (hint.type === 'chip' ? `<${hint.letter}>` : hint.text))
    .join(' ');

afterEach(() => setLocalePreference('en'));

describe('pillText: reminders', () => {
  it.each<[string, Partial<PillInput>, string, string]>([
    ['pre, before the start', { kind: 'pre', now: START - 10 * MINUTE }, 'Asr in 10m', '<P>'],
    ['pre delivered late', { kind: 'pre', now: START + MINUTE }, 'Did you pray [Asr]?', '1h 59m left <P>'],
    ['start', { kind: 'start' }, '[Asr] time', '<P>'],
    ['start of dhuhr on a Friday', { kind: 'start', prayer: 'dhuhr', date: '2025-03-07' }, '[Jumu’ah] time', '<P>'],
    ['jumuah before the start', { kind: 'jumuah', prayer: 'dhuhr', now: START - 30 * MINUTE }, 'Jumu’ah in 30m', '<P>'],
    ['closing', { kind: 'closing', now: START + 95 * MINUTE }, 'Only [25m] left for Asr', '<P>'],
    ['repeat', {}, 'Did you pray [Asr]?', '1h 30m left <P>'],
    // In Ramadan the meal is Iftar, the prayer stays Maghrib.
    [
      'repeat of maghrib in Ramadan',
      { prayer: 'maghrib', ramadan: true },
      'Did you pray [Maghrib]?',
      '1h 30m left <P>',
    ],
    [
      'closing of maghrib in Ramadan',
      { kind: 'closing', prayer: 'maghrib', ramadan: true, now: START + 95 * MINUTE },
      'Only [25m] left for Maghrib',
      '<P>',
    ],
    [
      'pre of maghrib in Ramadan',
      { kind: 'pre', prayer: 'maghrib', ramadan: true, now: START - 10 * MINUTE },
      'Iftar in 10m',
      '<P>',
    ],
    ['start of maghrib in Ramadan', { kind: 'start', prayer: 'maghrib', ramadan: true }, '[Iftar] time', '<P>'],
    ['iftar before maghrib', { kind: 'iftar', prayer: 'maghrib', now: START - 5 * MINUTE }, 'Iftar in 5m', '<P>'],
    ['iftar at maghrib', { kind: 'iftar', prayer: 'maghrib' }, 'Time to break the fast', '<P>'],
    ['the preview', { kind: 'window', prayer: 'isha' }, 'Did you pray [Isha]?', '1h 30m left <P>'],
  ])('%s', (_, change, main, hints) => {
    expect(marked(change)).toBe(main);
    expect(hintLine(change)).toBe(hints);
  });

  it('reads the main text, the time left and the shortcut in the live region', () => {
    expect(text({}).status).toBe('Did you pray Asr? · 1h 30m left · Ctrl Alt P Mark prayed');
    expect(text({ kind: 'start' }).status).toBe('Asr time · Ctrl Alt P Mark prayed');
  });
});

describe('pillText: a Ramadan maghrib in every language', () => {
  const codes = LANGUAGES.map((language) => language.code);
  const ramadanMaghrib = { prayer: 'maghrib', ramadan: true } as const;

  it.each(codes)('%s asks about the prayer and names the meal only for breaking the fast', (code) => {
    setLocalePreference(code);
    const maghrib = localize('prayer.maghrib');
    const iftar = localize('ramadan.iftar');
    for (const kind of ['repeat', 'closing', 'window'] as const) {
      const main = text({ ...ramadanMaghrib, kind, now: START + 95 * MINUTE }).main;
      expect(main).toContain(maghrib);
      expect(main).not.toContain(iftar);
    }
    expect(text({ ...ramadanMaghrib, kind: 'pre', now: START - 10 * MINUTE }).main).toContain(iftar);
    expect(text({ ...ramadanMaghrib, kind: 'start' }).main).toContain(iftar);
  });
});

describe('pillText: catch-up and confirmations', () => {
  it('asks about fajr alone with only the mark shortcut', () => {
    const fajr = { kind: 'catchup', prayer: 'fajr', prayers: ['fajr'] } as const;
    expect(marked(fajr)).toBe('Did you pray Fajr?');
    expect(hintLine(fajr)).toBe('<P>');
    expect(text(fajr).status).toBe('Did you pray Fajr? · Ctrl Alt P Mark prayed');
  });

  it('names each prayer once, in the order first offered, with both shortcuts', () => {
    const several = { kind: 'catchup', prayer: 'isha', prayers: ['isha', 'fajr', 'isha'] } as const;
    expect(marked(several)).toBe('Did you pray Isha and Fajr?');
    expect(hintLine(several)).toBe('<P> all · <O> review');
    expect(text(several).status).toBe('Did you pray Isha and Fajr? · Ctrl Alt P all · Ctrl Alt O review');
    expect(text(several).hints.find((hint) => hint.type === 'separator')).toEqual({ type: 'separator', text: '·' });
  });

  // Between two Arabic words a middle dot is no punctuation; the comma follows its word.
  it.each([
    ['ar', '<P> الكل، <O> مراجعة'],
    ['fa', '<P> همه، <O> مرور'],
    ['ur', '<P> سب، <O> جائزہ'],
  ])('separates the two hints of a catch-up in %s with the language’s comma', (code, hints) => {
    setLocalePreference(code);
    const several = { kind: 'catchup', prayer: 'isha', prayers: ['isha', 'fajr'] } as const;
    expect(hintLine(several)).toBe(hints);
    expect(text(several).hints.some((hint) => hint.type === 'separator')).toBe(false);
  });

  it('confirms without hints, one prayer by its own name, several as a list', () => {
    const one = { kind: 'confirmation', prayer: 'dhuhr', date: '', confirmed: true } as const;
    expect(text(one)).toMatchObject({
      main: 'Dhuhr · May Allah accept it',
      hints: [],
      status: 'Dhuhr · May Allah accept it',
    });
    const two = { kind: 'catchup', prayer: 'asr', prayers: ['dhuhr', 'asr'], confirmed: true } as const;
    expect(marked(two)).toBe('Dhuhr and Asr · May Allah accept them');
    expect(text(two).hints).toEqual([]);
  });

  it('lists and counts in the language in force', () => {
    setLocalePreference('ar');
    const closing = text({ kind: 'closing', now: START + 95 * MINUTE });
    expect(closing.pieces.some((piece) => piece.accent && piece.text.includes('٢٥'))).toBe(true);
    setLocalePreference('fr');
    expect(text({ kind: 'catchup', prayers: ['isha', 'fajr'] }).main).toContain(' et ');
  });

  // A middle dot beside Arabic digits reads as a zero; a unit glued to its digit reads as a word.
  it('joins and spaces the parts in Arabic so that no digit is misread', () => {
    setLocalePreference('ar');
    const confirmed = text({ kind: 'confirmation', prayer: 'asr', confirmed: true });
    expect(confirmed.main).toBe(`${localize('prayer.asr')}، ${localize('state.acceptance')}`);
    const repeat = text({ kind: 'repeat', now: START + 59 * MINUTE });
    expect(repeat.status).not.toContain('·');
    expect(repeat.hints).toContainEqual({ type: 'text', text: localize('overlay.left', { time: 'ساعة ودقيقة' }) });
  });

  // Arabic counts in words, each taking the form of its number: one and two
  // are said by the word alone, and "و" joins hours and minutes.
  it.each([
    [1, 'بقي على الظهر دقيقة'],
    [2, 'بقي على الظهر دقيقتان'],
    [5, 'بقي على الظهر ٥\u00a0دقائق'],
    [10, 'بقي على الظهر ١٠\u00a0دقائق'],
    [11, 'بقي على الظهر ١١\u00a0دقيقة'],
    [95, 'بقي على الظهر ساعة و٣٥\u00a0دقيقة'],
    [125, 'بقي على الظهر ساعتان و٥\u00a0دقائق'],
    [180, 'بقي على الظهر ٣\u00a0ساعات'],
  ])('says in Arabic how long until a prayer: %i minutes', (minutes, main) => {
    setLocalePreference('ar');
    expect(text({ kind: 'pre', prayer: 'dhuhr', now: START - minutes * MINUTE }).main).toBe(main);
  });

  it('warns in Arabic of the end of a window with the minutes left', () => {
    setLocalePreference('ar');
    expect(marked({ kind: 'closing', now: START + 100 * MINUTE })).toBe('بقيت [٢٠\u00a0دقيقة] على خروج وقت العصر');
  });
});

describe('helpers', () => {
  it('takes a date at noon UTC for the weekday', () => {
    expect(['2025-03-07', '2025-03-06', '', 'Friday', '2025-3-7'].map(isFridayDate)).toEqual([
      true,
      false,
      false,
      false,
      false,
    ]);
  });

  it('splits at every occurrence of the accent, and not at all without one', () => {
    expect(splitAccent('Asr and Asr again', 'Asr')).toEqual([
      { text: 'Asr', accent: true },
      { text: ' and ', accent: false },
      { text: 'Asr', accent: true },
      { text: ' again', accent: false },
    ]);
    expect(splitAccent('Asr time', '')).toEqual([{ text: 'Asr time', accent: false }]);
    expect(splitAccent('Asr time', 'Isha')).toEqual([{ text: 'Asr time', accent: false }]);
  });
});

// The catch-up list only knows the prayers are unrecorded, so it asks; a
// single prayer takes the singular, several the plural.
describe('pillText: the number of prayers named', () => {
  const catchUp = (prayers: string[], confirmed = false) =>
    text({ kind: 'catchup', prayer: prayers[0] ?? 'isha', prayers, confirmed }).main;

  it.each([
    ['en', ['isha'], 'Did you pray Isha?'],
    // The question's particle never starts a line of its own.
    ['tr', ['isha'], 'Yatsı namazını kıldınız\u00a0mı?'],
    ['tr', ['isha', 'fajr'], 'Yatsı ve Sabah namazlarını kıldınız\u00a0mı?'],
    ['fa', ['isha'], 'نماز عشا را خواندید؟'],
    ['fa', ['isha', 'fajr'], 'نمازهای عشا و صبح را خواندید؟'],
    ['ur', ['isha'], 'کیا آپ نے عشاء کی نماز پڑھ\u00a0لی؟'],
    ['ur', ['isha', 'fajr'], 'کیا آپ نے عشاء اور فجر کی نمازیں پڑھ لیں؟'],
    ['es', ['maghrib'], '¿Rezaste el Magrib?'],
    ['ru', ['maghrib', 'isha'], 'Вы совершили Магриб и Иша?'],
    ['fr', ['maghrib'], 'Maghreb\u00a0: avez-vous prié\u00a0?'],
  ])('%s: %j reads "%s"', (code, prayers, expected) => {
    setLocalePreference(code);
    expect(catchUp(prayers)).toBe(expected);
  });

  it.each([
    ['en', 'Asr · May Allah accept it', 'Asr and Maghrib · May Allah accept them'],
    ['fr', 'Asr · Qu’Allah l’accepte', 'Asr et Maghreb · Qu’Allah les accepte'],
    ['de', 'Asr · Möge Allah es annehmen', 'Asr und Maghrib · Möge Allah sie annehmen'],
    ['es', 'Asr · Que Allah lo acepte', 'Asr y Magrib · Que Allah los acepte'],
  ])('%s confirms one prayer as "it" and two as "them"', (code, one, two) => {
    setLocalePreference(code);
    expect(catchUp(['asr'], true)).toBe(one);
    expect(catchUp(['asr', 'maghrib'], true)).toBe(two);
  });

  it.each(['ur', 'fa'])('%s lists three prayers without a comma before "and"', (code) => {
    setLocalePreference(code);
    const list = formatList(['a', 'b', 'c']);
    expect(list).toMatch(/^a، ?\u200f?\s*b (اور|و) c$/u);
  });
});
