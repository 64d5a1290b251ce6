import { describe, expect, it } from 'vitest';
import { keepMarksOnBaseline, keepTogether, parenthesisPieces } from './typeset.ts';

// _ stands for a no-break space, | for a zero-width non-joiner.
const shown = (text: string): string => text.replaceAll('\u00a0', '_').replaceAll('\u200c', '|');

describe('keepTogether', () => {
  it.each([
    // A number and the word after it: a count and its unit.
    ['Vakit çıkmadan 30 dk önce uyar', 'Vakit çıkmadan 30_dk önce uyar'],
    ['تنبيه قبل ٣٠ دقيقة من خروج الوقت', 'تنبيه قبل ٣٠_دقيقة من خروج الوقت'],
    ['Körfez 19,5° ile', 'Körfez 19,5°_ile'],
    // Every space inside a parenthesis.
    ['Россия (16°; 15°)', 'Россия (16°;_15°)'],
    ['نمازهای برگزیده (حداکثر ۲)', 'نمازهای برگزیده (حداکثر_۲)'],
    ['الصلوات المفضلة (٢ كحد أقصى)', 'الصلوات المفضلة (٢_كحد_أقصى)'],
    // A question's closing particle of one or two letters.
    ['Sabah namazını kıldınız mı?', 'Sabah namazını kıldınız_mı?'],
    // Nothing else.
    ['Did you pray Fajr?', 'Did you pray Fajr?'],
    ['Later · 1h', 'Later · 1h'],
    ['Eyyam-ı biyz (13–15)', 'Eyyam-ı biyz (13–15)'],
    ['Only 25m left for Asr', 'Only 25m left for Asr'],
  ])('"%s" reads "%s"', (text, expected) => {
    expect(shown(keepTogether(text))).toBe(expected);
  });
});

describe('keepMarksOnBaseline', () => {
  it.each([
    // A mark that ends an Arabic-script word, alone or after others.
    ['طلوعِ آفتاب', 'طلوعِ| آفتاب'],
    ['اوقاتِ نماز', 'اوقاتِ| نماز'],
    ['طلوعٍ', 'طلوعٍ|'],
    // Marks inside a word, and a word that already ends in a joiner.
    ['تقبّل الله', 'تقبّل الله'],
    ['می‌شود', 'می|شود'],
    ['Café', 'Café'],
  ])('"%s" reads "%s"', (text, expected) => {
    expect(shown(keepMarksOnBaseline(text))).toBe(expected);
  });
});

describe('parenthesisPieces', () => {
  it.each([
    [
      'Gulf (19.5°, 90 min)',
      [
        ['Gulf ', false],
        ['(19.5°, 90 min)', true],
      ],
    ],
    [
      '(UOIF) Union (x)',
      [
        ['(UOIF)', true],
        [' Union ', false],
        ['(x)', true],
      ],
    ],
    ['Muslim World League', [['Muslim World League', false]]],
  ])('cuts "%s" at its parentheses', (text, pieces) => {
    expect(parenthesisPieces(text).map((piece) => [piece.text, piece.whole])).toEqual(pieces);
  });
});
