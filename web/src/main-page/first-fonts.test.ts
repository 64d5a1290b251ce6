import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { facesFor, familyList, type FaceRange } from './first-fonts.ts';

interface Face extends FaceRange {
  file: string;
}

// The faces the pages really declare, named by their file.
const sheet = readFileSync(new URL('../styles/fonts.css', import.meta.url), 'utf8');
const FACES: Face[] = [...sheet.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body = '']) => ({
  family: /font-family:\s*([^;]+);/.exec(body)?.[1]?.trim() ?? '',
  unicodeRange: /unicode-range:\s*([^;]+);/.exec(body)?.[1]?.replace(/\s+/g, ' ') ?? '',
  file: /files\/([a-z-]+)-wght-normal\.woff2/.exec(body)?.[1] ?? '',
}));

const READEX = "'Readex Pro Variable', 'Nirmala UI', 'Segoe UI', system-ui, sans-serif";
const ARABIC = "'Noto Sans Arabic Variable', 'Readex Pro Variable', system-ui, sans-serif";
const PERSIAN = "'Vazirmatn Variable', 'Readex Pro Variable', system-ui, sans-serif";
const RUSSIAN = "'Readex Pro Variable', 'Noto Sans Variable', system-ui, sans-serif";

describe('the faces a language needs first', () => {
  it.each([
    ['English', READEX, 'Fajr in 5m', ['readex-pro-latin']],
    ['Turkish', READEX, 'Öğle 12:30', ['readex-pro-latin', 'readex-pro-latin-ext']],
    // Arabic letters from the first family only; the space from Readex Pro.
    ['Arabic', ARABIC, 'الفجر بعد ١٢ د', ['noto-sans-arabic-arabic', 'readex-pro-latin']],
    ['Persian', PERSIAN, 'فجر ۵', ['vazirmatn-arabic', 'readex-pro-latin']],
    ['Russian', RUSSIAN, 'Фаджр 5', ['readex-pro-latin', 'noto-sans-cyrillic']],
    ['Bengali', "'Noto Sans Bengali Variable', 'Readex Pro Variable'", 'ফজর', ['noto-sans-bengali-bengali']],
    // A character no face holds falls to the system and needs none.
    ['an unheld character', READEX, '\u4e2d', []],
  ])('%s', (_, fontFamily, text, files) => {
    const faces = facesFor(FACES, familyList(fontFamily), text);
    expect(faces.map((face) => face.file).sort()).toEqual([...files].sort());
  });

  it('reads families quoted either way, wildcard ranges and a face for every character', () => {
    const faces = [
      { family: '"Quoted"', unicodeRange: 'U+4??', file: 'cyrillic-block' },
      { family: 'Plain', unicodeRange: '', file: 'everything' },
    ];
    expect(facesFor(faces, familyList('Quoted, "Plain"'), 'жa').map((face) => face.file)).toEqual([
      'cyrillic-block',
      'everything',
    ]);
    expect(facesFor(faces, familyList('Quoted'), 'a')).toEqual([]);
  });
});
