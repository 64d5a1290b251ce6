// How a text is set for the page, whatever its language: which of its spaces
// may end a line, and what keeps a word on the line's baseline.

const NO_BREAK_SPACE = '\u00a0';
const ZERO_WIDTH_NON_JOINER = '\u200c';

// A number with its separators ("30", "19,5", "٢٬٥", "16°") and the space
// after it, when a word follows: a count and its unit ("30 dk", "٣٠ دقيقة").
const NUMBER_BEFORE_WORD = /(\p{Nd}[\p{Nd}.,:٫٬°]*) (?=\p{L})/gu;
// A parenthesis without another one inside it: "(16°; 15°)", "(حداکثر ۲)".
const PARENTHESIS = /\([^()]*\)/gu;
// A question that ends in a particle of one or two letters, which must not
// start a line of its own ("kıldınız mı?").
const QUESTION_PARTICLE = / (?=\p{L}{1,2}[?؟])/gu;
// An Arabic-script mark that ends a word ("طلوعِ", the kasra of the ezafe).
const WORD_FINAL_MARK = /(\p{Script=Arabic}\p{Mn}+)(?![\p{L}\p{M}\u200c\u200d])/gu;

/**
 * `text` with no-break spaces where a line's end would part what reads as
 * one: a number and the word after it, the words inside a parenthesis, and a
 * question's short closing particle and the word before it.
 */
export function keepTogether(text: string): string {
  return text
    .replace(NUMBER_BEFORE_WORD, `$1${NO_BREAK_SPACE}`)
    .replace(PARENTHESIS, (group) => group.replaceAll(' ', NO_BREAK_SPACE))
    .replace(QUESTION_PARTICLE, NO_BREAK_SPACE);
}

/**
 * `text` with a zero-width non-joiner after every mark that ends an Arabic-
 * script word. WebKitGTK draws a word whose last glyph is a mark set off from
 * its letter (the kasra under a final ain in "طلوعِ") lower than the rest of
 * the line, moved by that mark's offset; after the joiner the mark is no
 * longer last. A final letter keeps its form: nothing follows it to join.
 */
export function keepMarksOnBaseline(text: string): string {
  return text.replace(WORD_FINAL_MARK, `$1${ZERO_WIDTH_NON_JOINER}`);
}

export interface TextPiece {
  text: string;
  /** A parenthesis, to be laid out on one line. */
  whole: boolean;
}

/**
 * `text` cut into its parentheses and what stands between them, for a
 * widget that lays each parenthesis out on one line. No-break spaces are not
 * enough everywhere: WebKitGTK breaks a line after a degree sign that follows
 * a decimal number in other than Latin digits ("(১৯.৫°, ৯০ মিনিট)"), even
 * before a comma or a word joiner.
 */
export function parenthesisPieces(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  let at = 0;
  for (const group of text.matchAll(PARENTHESIS)) {
    if (group.index > at) pieces.push({ text: text.slice(at, group.index), whole: false });
    pieces.push({ text: group[0], whole: true });
    at = group.index + group[0].length;
  }
  if (at < text.length) pieces.push({ text: text.slice(at), whole: false });
  return pieces;
}

/** A text of the bundles as the pages draw it. */
export function typeset(text: string): string {
  return keepMarksOnBaseline(keepTogether(text));
}
