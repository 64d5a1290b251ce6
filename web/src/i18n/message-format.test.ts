import { describe, expect, it } from 'vitest';
import { formatMessage } from './message-format.ts';

const MINUTES = '{minutes, plural, one {# minute before} other {# minutes before}}';
const ALL_ARABIC = '{n, plural, zero {Z#} one {O#} two {T#} few {F#} many {M#} other {X#}}';
const RUSSIAN = '{n, plural, one {O#} few {F#} many {M#} other {X#}}';

describe('formatMessage', () => {
  it('inserts parameters verbatim and numbers in the locale', () => {
    expect(formatMessage('{prayer} in {time}', { prayer: 'Asr', time: '1h 5m' }, 'en')).toBe('Asr in 1h 5m');
    expect(formatMessage('{n}', { n: 1234 }, 'en')).toBe('1,234');
    expect(formatMessage('{n}', { n: 1234 }, 'de')).toBe('1.234');
    expect(formatMessage('{n}', { n: '1234' }, 'de')).toBe('1234');
    expect(formatMessage('{n}', { n: 12 }, 'ar-u-nu-arab')).toBe('١٢');
  });

  it('writes nothing for a missing, null or inherited parameter', () => {
    expect(formatMessage('[{a}][{b}][{constructor}]', { b: null }, 'en')).toBe('[][][]');
  });

  it('keeps what it cannot read', () => {
    expect(formatMessage('Hello {name', { name: 'x' }, 'en')).toBe('Hello {name');
    expect(formatMessage('{ name }', { ' name ': 'spaced', name: 'plain' }, 'en')).toBe('spaced');
    expect(formatMessage("It's # {a}", { a: 1 }, 'en')).toBe("It's # 1");
    expect(formatMessage('{n, plural, one {# x', { n: 1 }, 'en')).toBe('{n, plural, one {# x');
  });

  it('chooses English plural branches, a missing count being 0', () => {
    expect(formatMessage(MINUTES, { minutes: 1 }, 'en')).toBe('1 minute before');
    expect(formatMessage(MINUTES, { minutes: 5 }, 'en')).toBe('5 minutes before');
    expect(formatMessage(MINUTES, {}, 'en')).toBe('0 minutes before');
    expect(formatMessage(MINUTES, { minutes: 1500 }, 'en')).toBe('1,500 minutes before');
  });

  it('follows the categories of Arabic and Russian', () => {
    const arabic = (n: number) => formatMessage(ALL_ARABIC, { n }, 'ar-u-nu-arab');
    expect([0, 1, 2, 3, 11, 100].map(arabic)).toEqual(['Z٠', 'O١', 'T٢', 'F٣', 'M١١', 'X١٠٠']);
    const russian = (n: number) => formatMessage(RUSSIAN, { n }, 'ru');
    expect([21, 3, 5, 1.5].map(russian)).toEqual(['O21', 'F3', 'M5', 'X1,5']);
  });

  it('prefers an exact selector, then the category, then other, then nothing', () => {
    const template = '{n, plural, =0 {none} one {# one} other {# many}}';
    expect(formatMessage(template, { n: 0 }, 'en')).toBe('none');
    expect(formatMessage(template, { n: 1 }, 'en')).toBe('1 one');
    expect(formatMessage('{n, plural, other {# x}}', { n: 1 }, 'en')).toBe('1 x');
    expect(formatMessage('a{n, plural, one {# x}}b', { n: 2 }, 'en')).toBe('ab');
  });

  it('formats nested placeholders inside a branch', () => {
    const template = '{range} · {count, plural, one {# day of {who}} other {# days of {who}}}';
    expect(formatMessage(template, { range: 'Mar 1–3', count: 3, who: 'Ali' }, 'en')).toBe('Mar 1–3 · 3 days of Ali');
  });

  it('treats a malformed locale as English', () => {
    expect(formatMessage(MINUTES, { minutes: 1 }, 'not a locale!')).toBe('1 minute before');
  });
});
