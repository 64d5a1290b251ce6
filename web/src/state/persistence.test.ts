import { describe, expect, it } from 'vitest';
import { FakeNative, isUuidV7 } from '../../tests/fake-native.ts';
import { countingRandom, MAKKAH, record, recordsOf } from '../../tests/fixtures.ts';
import { memoryStorage } from '../../tests/store-harness.ts';
import { nativePersistence, storagePersistence } from './persistence.ts';

describe('storagePersistence', () => {
  it('reads absent and unreadable sections as null', async () => {
    const storage = memoryStorage({ 'quorvel:settings': '{"sound":', 'quorvel:place': JSON.stringify(MAKKAH) });
    expect(await storagePersistence(storage).load()).toEqual({
      place: MAKKAH,
      settings: null,
      records: null,
      tracking: null,
    });
  });

  it('writes each section as JSON under "quorvel:" and its name', async () => {
    const storage = memoryStorage();
    const persistence = storagePersistence(storage);
    await persistence.set('place', MAKKAH);
    await persistence.set('records', {});
    expect([...storage.items.keys()]).toEqual(['quorvel:place', 'quorvel:records']);
    expect(storage.items.get('quorvel:place')).toBe(JSON.stringify(MAKKAH));
  });

  it('turns "excused" records into deleted "missed" ones and writes them back at once', async () => {
    const excused = record('2026-01-01', 'fajr', 'excused', 9);
    const kept = record('2026-01-01', 'asr', 'late', 7);
    const storage = memoryStorage({ 'quorvel:records': JSON.stringify(recordsOf(excused, kept)) });
    const loaded = await storagePersistence(storage).load();
    const migrated = { '2026-01-01:fajr': { ...excused, status: 'missed', deletedAt: 9 }, '2026-01-01:asr': kept };
    expect(loaded.records).toEqual(migrated);
    expect(JSON.parse(storage.items.get('quorvel:records') ?? '')).toEqual(migrated);

    const untouched = JSON.stringify(recordsOf(kept));
    storage.items.set('quorvel:records', untouched);
    const writes: string[] = [];
    await storagePersistence({ ...storage, setItem: (key) => void writes.push(key) }).load();
    expect(writes).toEqual([]);
  });
});

describe('nativePersistence', () => {
  it('loads through load_state and saves one section with a fresh identifier per save', async () => {
    const time = 1_750_000_000_123;
    const native = new FakeNative(() => time);
    const persistence = nativePersistence(native, () => time, countingRandom());
    await persistence.set('place', MAKKAH);
    await persistence.set('place', MAKKAH);
    const [first, second] = native.calls.map((call) => call.args as { key: string; id: string });
    expect(first?.key).toBe('place');
    expect(isUuidV7(first?.id ?? '')).toBe(true);
    expect(first?.id.replace(/-/g, '').slice(0, 12)).toBe(time.toString(16).padStart(12, '0'));
    expect(second?.id).not.toBe(first?.id);
    expect((await persistence.load()).place).toEqual(MAKKAH);
    native.failNext('save_state', 'Invalid place');
    await expect(persistence.set('place', MAKKAH)).rejects.toBe('Invalid place');
  });
});
