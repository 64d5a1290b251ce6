import { describe, expect, it } from 'vitest';
import type { DatedWindow } from '../calc/day.ts';
import type { PrayerName } from '../calc/methods.ts';
import { focusSuggestion, latestLiveRecords, needsComeback, selectCatchUp } from './catch-up.ts';
import { dateMinusDays, type PrayerRecord, type PrayerStatus, type RecordMap } from './record-model.ts';

const TODAY = '2026-03-10';
let nextId = 0;

function rec(
  date: string,
  prayer: PrayerName,
  status: PrayerStatus = 'on_time',
  deletedAt: number | null = null,
  updatedAt = 10,
): PrayerRecord {
  nextId++;
  return { id: `id-${nextId}`, date, prayer, status, updatedAt, deletedAt };
}

function map(...records: PrayerRecord[]): RecordMap {
  return Object.fromEntries(records.map((r) => [`${r.date}:${r.prayer}`, r]));
}

/** `prayers` prayed on each of the n days before today. */
function prayedDays(n: number, prayers: PrayerName[]): PrayerRecord[] {
  const list: PrayerRecord[] = [];
  for (let d = 1; d <= n; d++) for (const p of prayers) list.push(rec(dateMinusDays(TODAY, d), p));
  return list;
}

describe('latestLiveRecords', () => {
  it('keeps the newest version of each date and prayer, a tombstone winning a tie', () => {
    const live = rec('2026-03-01', 'fajr', 'on_time', null, 20);
    const older = rec('2026-03-01', 'fajr', 'missed', null, 10);
    const tie = rec('2026-03-02', 'isha', 'on_time', null, 30);
    const tieTombstone = rec('2026-03-02', 'isha', 'on_time', 30, 30);
    const records = { a: older, b: live, c: tie, d: tieTombstone };
    expect(latestLiveRecords(records)).toEqual([live]);
  });
});

describe('focusSuggestion', () => {
  it('suggests the first prayer outside the focus after seven full days', () => {
    expect(focusSuggestion(TODAY, ['fajr', 'isha'], map(...prayedDays(7, ['fajr', 'isha'])))).toBe('dhuhr');
  });

  it('gives nothing when one focus prayer of the last seven days is unprayed', () => {
    const records = prayedDays(7, ['fajr', 'isha']).filter(
      (r) => !(r.date === dateMinusDays(TODAY, 7) && r.prayer === 'isha'),
    );
    expect(focusSuggestion(TODAY, ['fajr', 'isha'], map(...records))).toBeNull();
    const missed = prayedDays(7, ['fajr']).map((r, i) => (i === 3 ? { ...r, status: 'missed' as const } : r));
    expect(focusSuggestion(TODAY, ['fajr'], map(...missed))).toBeNull();
  });

  it('does not count today, and needs a focus of one to four prayers', () => {
    const sixDaysAndToday = [...prayedDays(6, ['fajr']), rec(TODAY, 'fajr')];
    expect(focusSuggestion(TODAY, ['fajr'], map(...sixDaysAndToday))).toBeNull();
    const all: PrayerName[] = ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'];
    expect(focusSuggestion(TODAY, [], map(...prayedDays(7, all)))).toBeNull();
    expect(focusSuggestion(TODAY, all, map(...prayedDays(7, all)))).toBeNull();
  });
});

describe('needsComeback', () => {
  it.each([
    [4, null, true],
    [3, null, false],
    [4, dateMinusDays(TODAY, 4), true],
    [4, dateMinusDays(TODAY, 3), false],
  ])('last prayed %i days ago, shown through %s: %s', (daysAgo, shownThrough, due) => {
    expect(needsComeback(TODAY, map(rec(dateMinusDays(TODAY, daysAgo), 'asr')), shownThrough)).toBe(due);
  });

  it('is not due without any prayed day, and ignores missed answers and today', () => {
    expect(needsComeback(TODAY, {}, null)).toBe(false);
    const records = map(
      rec(dateMinusDays(TODAY, 9), 'asr'),
      rec(dateMinusDays(TODAY, 1), 'asr', 'missed'),
      rec(TODAY, 'fajr'),
    );
    expect(needsComeback(TODAY, records, null)).toBe(true);
  });

  it('refuses a shown-through date that is no date key', () => {
    expect(() => needsComeback(TODAY, {}, '2026-02-30')).toThrow(RangeError);
  });
});

describe('selectCatchUp', () => {
  const hour = 3_600_000;
  const now = Date.parse('2026-03-10T12:00Z');
  const candidate = (daysAgo: number, prayer: PrayerName, endsIn: number): DatedWindow => ({
    date: dateMinusDays(TODAY, daysAgo),
    window: { prayer, start: now + endsIn - hour - daysAgo * 24 * hour, end: now + endsIn - daysAgo * 24 * hour },
  });

  it('keeps ended, unanswered windows of today − 3 … today in order', () => {
    const candidates = [
      candidate(0, 'dhuhr', hour), // not ended yet
      candidate(0, 'fajr', -hour),
      candidate(4, 'isha', -hour), // too old
      candidate(3, 'isha', -hour),
      candidate(1, 'asr', -hour), // answered "missed"
      candidate(1, 'fajr', -2 * hour), // deleted answer
      candidate(0, 'isha', 0), // ends exactly now
    ];
    const records = map(
      rec(dateMinusDays(TODAY, 1), 'asr', 'missed'),
      rec(dateMinusDays(TODAY, 1), 'fajr', 'on_time', 5),
    );
    const picked = selectCatchUp(candidates, TODAY, now, records, []);
    expect(picked.map((c) => `${c.date}:${c.window.prayer}`)).toEqual([
      '2026-03-07:isha',
      '2026-03-09:fajr',
      '2026-03-10:fajr',
      '2026-03-10:isha',
    ]);
  });

  it('keeps only the focus prayers when there are any', () => {
    const candidates = [candidate(1, 'fajr', -hour), candidate(1, 'isha', -hour)];
    expect(selectCatchUp(candidates, TODAY, now, {}, ['isha']).map((c) => c.window.prayer)).toEqual(['isha']);
  });
});
