import { describe, expect, it } from 'vitest';
import { checkBundle, pluralCategories } from '../../tests/bundle-check.ts';
import { LANGUAGES, loadAllBundles, type MessageBundle } from './languages.ts';

const MESSAGE_BUNDLES = await loadAllBundles();

const english = MESSAGE_BUNDLES['en'] ?? {};

describe('the shipped bundles', () => {
  it('holds the twelve languages, English first, with 255 keys', () => {
    expect(Object.keys(MESSAGE_BUNDLES)[0]).toBe('en');
    expect(Object.keys(MESSAGE_BUNDLES).sort()).toEqual(LANGUAGES.map((l) => l.code).sort());
    expect(Object.keys(english)).toHaveLength(255);
  });

  it.each(LANGUAGES.map((l) => l.code))('%s is sound', (code) => {
    expect(checkBundle(code, MESSAGE_BUNDLES[code] ?? {}, english)).toEqual([]);
  });
});

describe('pluralCategories', () => {
  // What each language's plural forms spell out; the platform's rules must agree.
  it.each([
    ['en', 'one other'],
    ['tr', 'one other'],
    ['ur', 'one other'],
    ['de', 'one other'],
    ['fa', 'one other'],
    ['bn', 'one other'],
    ['fr', 'one many other'],
    ['es', 'one many other'],
    ['ar', 'zero one two few many other'],
    ['ru', 'one few many other'],
    ['id', 'other'],
    ['ms', 'other'],
  ] as const)('%s: %s', (code, categories) => {
    expect(pluralCategories(code).join(' ')).toBe(categories);
  });
});

describe('checkBundle', () => {
  const base: MessageBundle = {
    'a.name': 'Hello {name}',
    'a.count': '{n, plural, one {# day} other {# days}}',
    'a.plain': 'Plain',
  };

  it.each([
    ['a missing key', { 'a.name': 'x {name}', 'a.count': base['a.count'] }, 'a.plain: missing'],
    ['an extra key', { ...base, 'a.more': 'x' }, 'a.more: not an English key'],
    ['keys out of order', { 'a.plain': 'P', 'a.name': '{name}', 'a.count': base['a.count'] }, 'order'],
    ['an empty text', { ...base, 'a.plain': ' ' }, 'a.plain: empty'],
    ['a renamed placeholder', { ...base, 'a.name': 'Hi {nom}' }, 'a.name: placeholders {nom}'],
    ['an unbalanced brace', { ...base, 'a.name': 'Hi {name' }, 'without its "}"'],
    ['a stray brace', { ...base, 'a.plain': 'Plain}' }, 'without its "{"'],
    ['a spaced placeholder', { ...base, 'a.name': 'Hi { name }' }, 'neither a placeholder'],
    ['a missing category', { ...base, 'a.count': '{n, plural, other {# d}}' }, 'expected "one other"'],
    ['an extra category', { ...base, 'a.count': '{n, plural, one {#} few {#} other {#}}' }, 'categories'],
    ['text between branches', { ...base, 'a.count': '{n, plural, one {#} or other {#}}' }, 'malformed'],
    ['an empty branch', { ...base, 'a.count': '{n, plural, one {} other {#}}' }, 'empty plural branch'],
  ])('finds %s', (_, bundle, problem) => {
    const problems = checkBundle('en', bundle, base);
    expect(problems.join('\n')).toContain(problem);
  });

  it('asks each language for its own categories', () => {
    const russian = { ...base, 'a.count': '{n, plural, one {#} few {#} many {#} other {#}}' };
    expect(checkBundle('ru', russian, base)).toEqual([]);
    expect(checkBundle('ru', base, base).join()).toContain('expected "one few many other"');
    expect(checkBundle('id', { ...base, 'a.count': '{n, plural, other {# hari}}' }, base)).toEqual([]);
  });
});

describe('checkBundle and the count of a duration unit', () => {
  const base: MessageBundle = { 'duration.h': 'h', 'a.name': 'Hello {name}' };

  it.each([
    ['a unit that chooses its form by the count', { ...base, 'duration.h': '{count, plural, one {h} other {hs}}' }, ''],
    ['a unit without the count', base, ''],
    ['the count on another key', { ...base, 'a.name': 'Hello {name}{count}' }, 'a.name: placeholders'],
    [
      'another name on a unit',
      { ...base, 'duration.h': '{n, plural, one {h} other {hs}}' },
      'duration.h: placeholders',
    ],
  ])('%s', (_, bundle, problem) => {
    const problems = checkBundle('en', bundle, base).join('\n');
    if (problem === '') expect(problems).toBe('');
    else expect(problems).toContain(problem);
  });
});

describe('checkBundle and a count that only some languages spell out', () => {
  // English says "it" or "them" by the count; Arabic's one text fits both.
  const english: MessageBundle = { 'state.acceptance': '{count, plural, one {accept it} other {accept them}}' };

  it.each([
    ['a text without the count', 'ar', { 'state.acceptance': 'تقبّل الله منك' }, ''],
    ['a text with it', 'de', { 'state.acceptance': '{count, plural, one {es} other {sie}}' }, ''],
    ['another name', 'de', { 'state.acceptance': '{n, plural, one {es} other {sie}}' }, 'placeholders {n}'],
  ])('%s', (_, code, bundle, problem) => {
    const problems = checkBundle(code, bundle, english).join('\n');
    if (problem === '') expect(problems).toBe('');
    else expect(problems).toContain(problem);
  });
});
