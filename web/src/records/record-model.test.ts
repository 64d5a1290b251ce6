import { describe, expect, it } from 'vitest';
import {
  DAY_DATE_MISMATCH,
  dateMinusDays,
  INVALID_DATE_KEY,
  INVALID_DAY_STATE,
  INVALID_FAST_STATUS,
  isDateKey,
  isPrayedRecord,
  makeDayState,
  MAX_RECORD_TIME,
  migrateExcused,
  newPrayedRecord,
  recordWithStatus,
  requireDateKey,
  tombstoneRecord,
  type DayState,
  type DayStateChanges,
  type PrayerRecord,
} from './record-model.ts';
import type { RandomSource } from './uuid.ts';

const zeros: RandomSource = (bytes) => bytes.fill(0);
const ID = '00000000-0000-7000-8000-000000000000';

function record(changes: Partial<PrayerRecord> = {}): PrayerRecord {
  return { id: ID, date: '2026-03-01', prayer: 'fajr', status: 'on_time', updatedAt: 100, deletedAt: null, ...changes };
}

describe('date keys', () => {
  it.each([
    ['2024-02-29', true],
    ['2025-02-29', false],
    ['2025-13-01', false],
    ['2025-1-01', false],
    ['2025-01-01T00:00', false],
    ['０２０２５-01-01', false],
    [20250101, false],
    [null, false],
  ])('isDateKey(%j) is %s', (value, valid) => {
    expect(isDateKey(value)).toBe(valid);
  });

  it('requires a key and steps back across months and leap days', () => {
    expect(() => requireDateKey('2025-02-29')).toThrow(new RangeError(INVALID_DATE_KEY));
    expect(dateMinusDays('2024-03-01', 1)).toBe('2024-02-29');
    expect(dateMinusDays('2025-01-03', 7)).toBe('2024-12-27');
    expect(dateMinusDays('2025-01-03', -29)).toBe('2025-02-01');
  });
});

describe('prayer records', () => {
  it('marks, un-marks and marks again under one id', () => {
    const marked = newPrayedRecord('2026-03-01', { prayer: 'fajr' }, 1000, undefined, zeros);
    expect(marked).toEqual({
      id: '00000000-03e8-7000-8000-000000000000',
      date: '2026-03-01',
      prayer: 'fajr',
      status: 'on_time',
      updatedAt: 1000,
      deletedAt: null,
    });
    const unmarked = tombstoneRecord(marked, 2000);
    expect(unmarked).toEqual({ ...marked, updatedAt: 2000, deletedAt: 2000 });
    expect(isPrayedRecord(unmarked)).toBe(false);
    const again = newPrayedRecord('2026-03-01', { prayer: 'fajr' }, 3000, unmarked);
    expect(again).toEqual({ ...marked, updatedAt: 3000, deletedAt: null });
  });

  it('stamps a change after the previous version even when the clock went back', () => {
    // The stored copy is only replaced by a strictly newer one.
    const future = record({ updatedAt: 5000 });
    expect(newPrayedRecord('2026-03-01', { prayer: 'fajr' }, 1000, future).updatedAt).toBe(5001);
    expect(tombstoneRecord(future, 1000)).toMatchObject({ updatedAt: 5001, deletedAt: 5001 });
    expect(recordWithStatus('2026-03-01', 'fajr', 'missed', 1000, future)?.updatedAt).toBe(5001);
  });

  it('never stamps a change past the latest time a record may carry', () => {
    // One past it would make every later save of the section fail.
    const latest = record({ updatedAt: MAX_RECORD_TIME });
    const day = makeDayState('2026-03-01', { fast: 'fasted' }, undefined, 1000, zeros);
    const changed: number[] = [
      newPrayedRecord('2026-03-01', { prayer: 'fajr' }, 1000, latest).updatedAt,
      tombstoneRecord(latest, 1000).updatedAt,
      tombstoneRecord(latest, 1000).deletedAt ?? 0,
      recordWithStatus('2026-03-01', 'fajr', 'missed', 1000, latest)?.updatedAt ?? 0,
      makeDayState('2026-03-01', { fast: null }, { ...day, updatedAt: MAX_RECORD_TIME }, 1000).updatedAt,
    ];
    expect(changed).toEqual(Array(5).fill(MAX_RECORD_TIME));
    expect(
      newPrayedRecord('2026-03-01', { prayer: 'fajr' }, 1000, record({ updatedAt: MAX_RECORD_TIME - 1 })).updatedAt,
    ).toBe(MAX_RECORD_TIME);
  });

  it('answers with a status, or deletes keeping the status', () => {
    expect(recordWithStatus('2026-03-01', 'asr', null, 1000, undefined)).toBeNull();
    expect(recordWithStatus('2026-03-01', 'asr', 'missed', 1000, undefined, zeros)).toMatchObject({
      prayer: 'asr',
      status: 'missed',
      updatedAt: 1000,
      deletedAt: null,
    });
    expect(recordWithStatus('2026-03-01', 'fajr', null, 1000, record({ status: 'late' }))).toEqual(
      record({ status: 'late', updatedAt: 1000, deletedAt: 1000 }),
    );
  });

  it.each([
    ['on_time', null, true],
    ['late', null, true],
    ['missed', null, false],
    ['on_time', 5, false],
  ] as const)('%s deleted at %s counts as prayed: %s', (status, deletedAt, prayed) => {
    expect(isPrayedRecord(record({ status, deletedAt }))).toBe(prayed);
  });

  it('turns excused records into deleted missed ones', () => {
    const records = {
      a: record({ status: 'excused', updatedAt: 9, deletedAt: 5 }),
      b: record({ status: 'excused', updatedAt: 9, deletedAt: null }),
      c: record({ status: 'late' }),
    };
    expect(migrateExcused(records)).toEqual({
      a: record({ status: 'missed', updatedAt: 9, deletedAt: 5 }),
      b: record({ status: 'missed', updatedAt: 9, deletedAt: 9 }),
      c: records.c,
    });
  });
});

describe('makeDayState', () => {
  const previous: DayState = {
    id: ID,
    date: '2026-03-01',
    break: true,
    travel: false,
    illness: true,
    fast: 'excused',
    taraweeh: true,
    updatedAt: 100,
    deletedAt: 50,
  };

  it('makes a new day state with the change', () => {
    expect(makeDayState('2026-03-01', { fast: 'fasted' }, null, 1000, zeros)).toEqual({
      id: '00000000-03e8-7000-8000-000000000000',
      date: '2026-03-01',
      break: false,
      travel: false,
      illness: false,
      fast: 'fasted',
      taraweeh: false,
      updatedAt: 1000,
      deletedAt: null,
    });
  });

  it('brings a deleted state back with its values and the change', () => {
    expect(makeDayState('2026-03-01', { fast: null, travel: true }, previous, 1000)).toEqual({
      ...previous,
      travel: true,
      fast: null,
      updatedAt: 1000,
      deletedAt: null,
    });
  });

  it('stamps one past a previous time that lies in the future', () => {
    expect(makeDayState('2026-03-01', {}, { ...previous, updatedAt: 9000 }, 1000).updatedAt).toBe(9001);
  });

  it.each([
    ['2026-03-02', {}, DAY_DATE_MISMATCH],
    ['2026-02-30', {}, INVALID_DATE_KEY],
    ['2026-03-01', { break: null }, INVALID_DAY_STATE],
    ['2026-03-01', { taraweeh: 'yes' }, INVALID_DAY_STATE],
    ['2026-03-01', { fast: 'maybe' }, INVALID_FAST_STATUS],
  ])('on %s with %j raises %s', (date, changes, error) => {
    expect(() => makeDayState(date, changes as unknown as DayStateChanges, previous, 1000)).toThrow(
      new RangeError(error),
    );
  });
});
