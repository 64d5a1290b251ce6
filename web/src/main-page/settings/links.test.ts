import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { CREDITS } from './links.ts';

describe('the credits', () => {
  it('name every font the pages embed', () => {
    const sheet = readFileSync(new URL('../../styles/fonts.css', import.meta.url), 'utf8');
    const families = new Set(
      [...sheet.matchAll(/font-family:\s*'([^']+)'/g)].map((match) => (match[1] ?? '').replace(/ Variable$/, '')),
    );
    expect(families.size).toBeGreaterThan(0);
    const credited = CREDITS.map((credit) => credit.name as string);
    for (const family of families) expect(credited).toContain(family);
  });
});
