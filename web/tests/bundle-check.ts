// Checks a message bundle against the English one: the same keys in the same
// order, the same placeholder names per key, well-formed plural forms with
// exactly the plural categories of the bundle's language, and no empty text.

import { matchingBrace } from '../src/i18n/message-format.ts';
import type { LocaleCode, MessageBundle } from '../src/i18n/languages.ts';

// CLDR's order of the cardinal categories, in which plural forms list them.
const CATEGORY_ORDER: readonly Intl.LDMLPluralRule[] = ['zero', 'one', 'two', 'few', 'many', 'other'];

/** The CLDR cardinal categories a language's plural forms must spell out, as the platform knows them. */
export function pluralCategories(code: LocaleCode): string[] {
  const known = new Intl.PluralRules(code, { type: 'cardinal' }).resolvedOptions().pluralCategories;
  return CATEGORY_ORDER.filter((category) => known.includes(category));
}

/**
 * Parameters that the callers of a key always pass although a language need
 * not use them: a duration unit gets the number it follows, so that a language
 * whose unit changes with the count (Urdu hours) can choose its form; a list
 * of prayers and its confirmation get how many prayers it names.
 */
export const OPTIONAL_PARAMETERS: Readonly<Record<string, readonly string[]>> = {
  'duration.h': ['count'],
  'duration.m': ['count'],
  'overlay.catchUp': ['count'],
  'state.acceptance': ['count'],
};

const PLURAL_HEAD = /^([A-Za-z][A-Za-z0-9_]*),\s*plural,\s*/;
const PLACEHOLDER = /^[A-Za-z][A-Za-z0-9_]*$/;
const BRANCH = /([a-z]+)\s*\{/y;

interface Shape {
  names: Set<string>;
  problems: string[];
}

function inspect(template: string, categories: readonly string[], shape: Shape): void {
  for (let at = 0; at < template.length; at += 1) {
    const char = template[at];
    if (char === '}') {
      shape.problems.push('a "}" without its "{"');
      continue;
    }
    if (char !== '{') continue;
    const close = matchingBrace(template, at);
    if (close < 0) {
      shape.problems.push('a "{" without its "}"');
      return;
    }
    const inner = template.slice(at + 1, close);
    const head = PLURAL_HEAD.exec(inner);
    if (head) {
      shape.names.add(head[1] ?? '');
      inspectBranches(inner.slice(head[0].length), categories, shape);
    } else if (PLACEHOLDER.test(inner)) {
      shape.names.add(inner);
    } else {
      shape.problems.push(`"{${inner}}" is neither a placeholder nor a plural form`);
    }
    at = close;
  }
}

function inspectBranches(body: string, categories: readonly string[], shape: Shape): void {
  const seen: string[] = [];
  let at = 0;
  while (at < body.length) {
    if (/\s/.test(body[at] ?? '')) {
      at += 1;
      continue;
    }
    BRANCH.lastIndex = at;
    const start = BRANCH.exec(body);
    const open = start ? at + start[0].length - 1 : -1;
    const close = start ? matchingBrace(body, open) : -1;
    if (!start || close < 0) {
      shape.problems.push(`malformed plural branches "${body}"`);
      return;
    }
    seen.push(start[1] ?? '');
    if (body.slice(open + 1, close).trim() === '') shape.problems.push('an empty plural branch');
    inspect(body.slice(open + 1, close), categories, shape);
    at = close + 1;
  }
  const expected = categories.join(' ');
  if (seen.join(' ') !== expected) {
    shape.problems.push(`plural categories "${seen.join(' ')}", expected "${expected}"`);
  }
}

function shapeOf(template: string, categories: readonly string[]): Shape {
  const shape: Shape = { names: new Set(), problems: [] };
  inspect(template, categories, shape);
  return shape;
}

const sorted = (names: Set<string>): string => [...names].sort().join(', ');

/** Every problem of `bundle` (in language `code`), each naming its key; none when sound. */
export function checkBundle(
  code: LocaleCode,
  bundle: Readonly<Record<string, unknown>>,
  english: MessageBundle,
): string[] {
  const categories = pluralCategories(code);
  const englishCategories = pluralCategories('en');
  const problems: string[] = [];
  const keys = Object.keys(bundle);
  const englishKeys = Object.keys(english);
  for (const key of englishKeys) if (!Object.hasOwn(bundle, key)) problems.push(`${key}: missing`);
  for (const key of keys) if (!Object.hasOwn(english, key)) problems.push(`${key}: not an English key`);
  if (problems.length === 0 && keys.join('\n') !== englishKeys.join('\n')) {
    problems.push('keys are not in the order of the English bundle');
  }
  for (const key of keys) {
    const text = bundle[key];
    const englishText = english[key];
    if (typeof text !== 'string' || text.trim() === '') {
      problems.push(`${key}: empty or not a text`);
      continue;
    }
    const shape = shapeOf(text, categories);
    for (const problem of shape.problems) problems.push(`${key}: ${problem}`);
    if (englishText === undefined) continue;
    const expected = shapeOf(englishText, englishCategories).names;
    for (const optional of OPTIONAL_PARAMETERS[key] ?? []) {
      if (shape.names.has(optional)) expected.add(optional);
      else expected.delete(optional);
    }
    if (sorted(shape.names) !== sorted(expected)) {
      problems.push(`${key}: placeholders {${sorted(shape.names)}}, expected {${sorted(expected)}}`);
    }
  }
  return problems;
}
