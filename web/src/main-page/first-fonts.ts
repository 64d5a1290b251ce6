// The embedded font faces the first screen's language needs, loaded before
// that screen is drawn: drawn while they load, its text would be laid out
// first in system fonts (font-display swap), which the web process then
// keeps open and cached beside the embedded ones for the life of the page.

import { formatNumber } from '../i18n/format.ts';
import { loadBundle } from '../i18n/languages.ts';
import { currentLocale } from '../i18n/locale.svelte.ts';

/** The part of a font face that decides whether it draws a character. */
export interface FaceRange {
  family: string;
  /** As CSS gives it: "U+0-FF, U+131, U+2000-206F"; "" or missing means every character. */
  unicodeRange: string;
}

type Span = readonly [number, number];

function parseRange(range: string): Span[] {
  if (range.trim() === '') return [[0, 0x10ffff]];
  return range.split(',').flatMap((part): Span[] => {
    const match = /^\s*U\+([0-9a-f?]+)(?:-([0-9a-f]+))?\s*$/i.exec(part);
    if (!match) return [];
    const [, first = '', last] = match;
    // "U+4??" stands for U+400-4FF.
    const low = parseInt(first.replaceAll('?', '0'), 16);
    const high = parseInt(last ?? first.replaceAll('?', 'f'), 16);
    return [[low, high]];
  });
}

/** The families of a CSS font-family list, unquoted, in their order. */
export function familyList(fontFamily: string): string[] {
  return fontFamily
    .split(',')
    .map((name) => name.trim().replace(/^(['"])(.*)\1$/, '$2'))
    .filter((name) => name !== '');
}

/**
 * The faces that would draw `text` in the family list `families`: for each
 * character, the first face, in family order, whose range holds it, as the
 * engine picks them. A character that no face holds needs none of them.
 */
export function facesFor<F extends FaceRange>(faces: Iterable<F>, families: readonly string[], text: string): F[] {
  const ranged = [...faces].map((face) => ({
    face,
    family: familyList(face.family)[0],
    spans: parseRange(face.unicodeRange),
  }));
  const needed = new Set<F>();
  const seen = new Set<number>();
  for (const character of text) {
    const code = character.codePointAt(0) ?? 0;
    if (seen.has(code)) continue;
    seen.add(code);
    for (const family of families) {
      const found = ranged.find(
        (candidate) =>
          candidate.family === family && candidate.spans.some(([low, high]) => code >= low && code <= high),
      );
      if (found) {
        needed.add(found.face);
        break;
      }
    }
  }
  return [...needed];
}

/**
 * Loads the embedded faces that `text` needs in the page body's font (the
 * one of the page's language, which must be in force). Never fails: a face
 * that cannot load is logged and the screen is drawn without it.
 */
export async function loadFontsFor(text: string): Promise<void> {
  if (typeof document === 'undefined' || !document.fonts) return;
  const families = familyList(getComputedStyle(document.body).fontFamily);
  const faces = facesFor(document.fonts, families, text);
  await Promise.all(faces.map((face) => face.load().catch((error: unknown) => console.error(error))));
}

/** Every text of the language in force, with its digits: what its screens draw. */
export async function languageText(): Promise<string> {
  const bundle = await loadBundle(currentLocale());
  return Object.values(bundle).join('') + formatNumber(1234567890);
}
