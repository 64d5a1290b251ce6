import { describe, expect, it } from 'vitest';
import { uuidV7, type RandomSource } from './uuid.ts';

const filled =
  (value: number): RandomSource =>
  (bytes) => {
    bytes.fill(value);
  };

describe('uuidV7', () => {
  it('puts the 48-bit time first, then the version and variant over the random bits', () => {
    expect(uuidV7(0, filled(0))).toBe('00000000-0000-7000-8000-000000000000');
    expect(uuidV7(0, filled(0xff))).toBe('00000000-0000-7fff-bfff-ffffffffffff');
    expect(uuidV7(0x0123456789ab, filled(0))).toBe('01234567-89ab-7000-8000-000000000000');
  });

  it('uses the secure random source by default', () => {
    const ids = new Set(Array.from({ length: 100 }, () => uuidV7(1_700_000_000_000)));
    expect(ids.size).toBe(100);
    for (const id of ids) {
      expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      expect(id.startsWith('018bcfe5-6800-7')).toBe(true);
    }
  });

  it('keeps the time field within 48 bits for any instant', () => {
    expect(uuidV7(2 ** 48 + 5, filled(0)).slice(0, 13)).toBe('00000000-0005');
    expect(uuidV7(-1, filled(0)).slice(0, 13)).toBe('ffffffff-ffff');
    expect(uuidV7(12.9, filled(0)).slice(0, 13)).toBe('00000000-000c');
  });
});
