import { describe, expect, it } from 'vitest';
import { dateKeyNoon, isFriday, prayerLabelKey } from './labels.ts';

describe('prayer labels', () => {
  it('names dhuhr of a Friday Jumu’ah and nothing else', () => {
    expect(isFriday('2026-03-06')).toBe(true);
    expect(isFriday('2026-03-07')).toBe(false);
    expect(prayerLabelKey('dhuhr', '2026-03-06')).toBe('prayer.jumuah');
    expect(prayerLabelKey('asr', '2026-03-06')).toBe('prayer.asr');
    expect(prayerLabelKey('dhuhr', '2026-03-05')).toBe('prayer.dhuhr');
  });

  it('takes a date key at 12:00 UTC, also for years before 100', () => {
    expect(dateKeyNoon('2026-03-06')).toBe(Date.parse('2026-03-06T12:00:00Z'));
    expect(new Date(dateKeyNoon('0050-01-01')).getUTCFullYear()).toBe(50);
  });
});
