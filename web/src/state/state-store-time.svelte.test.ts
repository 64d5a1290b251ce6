import { describe, expect, it } from 'vitest';
import { LONDON, MAKKAH, record } from '../../tests/fixtures.ts';
import { settle, startStore } from '../../tests/store-harness.ts';
import type { Place } from '../records/stored-state.ts';
import { DEFAULT_SETTINGS } from './settings.ts';

const SECOND = 1000;
// 23:59:59 on Saturday 1 March 2025 in Makkah (UTC+3).
const BEFORE_MIDNIGHT = Date.UTC(2025, 2, 1, 20, 59, 59);

async function makkahStore(time: number) {
  const harness = startStore({ time, zone: 'Asia/Riyadh' });
  harness.native.place = { ...MAKKAH };
  harness.native.records.set('2025-03-01:fajr', { ...record('2025-03-01', 'fajr') });
  await harness.store.started;
  await settle();
  return harness;
}

const firstDates = (windows: readonly Record<string, unknown>[] | undefined): unknown[] => [
  ...new Set(windows?.map((window) => window['date'])),
];

/** Steps the clock to a time and answers how many schedules that published. */
function publishedAfterTick(
  native: { schedules: readonly unknown[] },
  tick: (time: number) => void,
): (time: number) => Promise<number> {
  let published = native.schedules.length;
  return async (time) => {
    tick(time);
    await settle();
    const added = native.schedules.length - published;
    published = native.schedules.length;
    return added;
  };
}

describe('StateStore over time', () => {
  it('moves to the next day at midnight at the place', async () => {
    const { store, native, tick } = await makkahStore(BEFORE_MIDNIGHT);
    expect(store.todayKey).toBe('2025-03-01');
    expect(store.current).toMatchObject({ date: '2025-03-01', window: { prayer: 'isha' } });
    expect(store.next).toMatchObject({ date: '2025-03-02', window: { prayer: 'fajr' } });
    expect([...store.prayedToday]).toEqual(['fajr']);
    const published = native.schedules.length;

    tick(BEFORE_MIDNIGHT + 2 * SECOND);
    await settle();
    expect(store.todayKey).toBe('2025-03-02');
    // Between midnight and fajr the open prayer is yesterday's isha.
    expect(store.current).toMatchObject({ date: '2025-03-01', window: { prayer: 'isha' } });
    expect(store.next).toMatchObject({ date: '2025-03-02', window: { prayer: 'fajr' } });
    expect(store.days?.today.date).toEqual({ year: 2025, month: 3, day: 2 });
    expect([...store.prayedToday]).toEqual([]);
    expect(store.catchUpCandidates[0]?.date).toBe('2025-02-27');
    expect(native.schedules.length).toBe(published + 1);
    expect(firstDates(native.schedule?.windows)).toEqual([
      '2025-02-27',
      '2025-02-28',
      '2025-03-01',
      '2025-03-02',
      '2025-03-03',
      '2025-03-04',
    ]);
  });

  it('republishes after a jump of the clock or a change of the system zone, not on a plain tick', async () => {
    const { store, native, tick, setZone } = await makkahStore(Date.UTC(2025, 2, 1, 9, 0));
    const start = store.now;
    const step = publishedAfterTick(native, tick);
    expect(await step(start + SECOND)).toBe(0);
    expect(await step(start + SECOND + 300 * SECOND)).toBe(0);
    expect(await step(start + SECOND + 601 * SECOND)).toBe(1);
    expect(await step(start + 500 * SECOND)).toBe(1);
    setZone('Europe/Paris');
    expect(await step(start + 501 * SECOND)).toBe(1);
    expect(await step(start + 502 * SECOND)).toBe(0);
    expect(store.now).toBe(start + 502 * SECOND);
  });

  it('publishes nothing from ticks before the stored state is adopted', async () => {
    let release = (): void => {};
    const harness = startStore({
      time: BEFORE_MIDNIGHT,
      zone: 'Asia/Riyadh',
      prepare: (native) => (release = native.hold('load_state')),
    });
    harness.tick(BEFORE_MIDNIGHT + 3_600_000);
    await settle();
    expect(harness.store.now).toBe(BEFORE_MIDNIGHT + 3_600_000);
    expect(harness.native.commands()).toEqual(['load_state']);
    release();
    await harness.store.started;
  });

  it('follows the zone of a new place', async () => {
    // 22:30 UTC: already 2 March in Makkah, still 1 March in London.
    const { store, native } = await makkahStore(Date.UTC(2025, 2, 1, 22, 30));
    expect(store.todayKey).toBe('2025-03-02');
    await store.setPlace(LONDON);
    expect(store.todayKey).toBe('2025-03-01');
    expect(store.current).toMatchObject({ date: '2025-03-01', window: { prayer: 'isha' } });
    expect(firstDates(native.schedule?.windows)[0]).toBe('2025-02-26');
    const londonFajr = native.schedule?.windows.find((w) => w['date'] === '2025-03-01' && w['prayer'] === 'fajr');
    expect(londonFajr?.['displayTime']).toMatch(/^4:\d\d\sAM$/);
  });

  it('computes the six days again only when the date, the place or the calculation changes', async () => {
    const { store, tick } = await makkahStore(Date.UTC(2025, 2, 1, 9, 0));
    const result = store.calculationResult;
    tick(store.now + SECOND);
    expect(store.calculationResult).toBe(result);
    await store.setSettings({ ...store.settings, sound: false, preReminder: 10 });
    expect(store.calculationResult).toBe(result);
    await store.setSettings({ ...store.settings, method: 'egyptian' });
    expect(store.calculationResult).not.toBe(result);
    expect(store.calculationResult.days?.[3]?.windows[0]?.start).not.toBe(result.days?.[3]?.windows[0]?.start);
  });

  it('publishes an empty schedule while the calculation fails, and full ones again after a fix', async () => {
    const oslo: Place = {
      id: 3143244,
      name: 'Oslo',
      detail: 'Norway',
      countryCode: 'NO',
      latitude: 59.91273,
      longitude: 10.74609,
      timezone: 'Europe/Oslo',
      method: 'muslimWorldLeague',
    };
    const harness = startStore({ time: Date.UTC(2025, 5, 20, 12), zone: 'Europe/Oslo' });
    harness.native.place = { ...oslo };
    harness.native.settings = {
      ...DEFAULT_SETTINGS,
      calculation: { ...DEFAULT_SETTINGS.calculation, highLatitudeRule: 'middleOfTheNight' },
    };
    const { store, native } = harness;
    await store.started;
    await settle();
    expect(store.calculationFailed).toBe(true);
    expect(store.days).toBeNull();
    expect(store.error).toBe('');
    expect(native.schedule).toMatchObject({ windows: [] });
    expect(native.calls.at(-1)?.args).toEqual({ windows: [], options: { locale: 'en' } });

    await store.setSettings({
      ...store.settings,
      calculation: { ...store.settings.calculation, highLatitudeRule: 'twilightAngle' },
    });
    expect(store.calculationFailed).toBe(false);
    expect(native.schedule?.windows).toHaveLength(30);
  });
});

describe('StateStore: the ticker and the page being hidden', () => {
  const MINUTE = 60 * SECOND;

  it('ticks once a minute while hidden and reads the clock at once when shown', async () => {
    const { store, native, tick, tickerMs, setVisible } = await makkahStore(Date.UTC(2025, 2, 1, 9, 0));
    const start = store.now;
    expect(tickerMs()).toBe(SECOND);
    const published = native.schedules.length;

    setVisible(false, start + SECOND);
    expect(tickerMs()).toBe(MINUTE);
    expect(store.now).toBe(start);
    // Plain minutes in the tray are no jump and publish nothing.
    for (let minute = 1; minute <= 3; minute += 1) tick(start + minute * MINUTE);
    expect(store.now).toBe(start + 3 * MINUTE);

    setVisible(true, start + 3 * MINUTE + 42 * SECOND);
    expect(store.now).toBe(start + 3 * MINUTE + 42 * SECOND);
    expect(tickerMs()).toBe(SECOND);
    await settle();
    expect(native.schedules.length).toBe(published);
  });

  it('still follows the date at the place, a jump and the zone while hidden', async () => {
    const { store, native, tick, setVisible, setZone } = await makkahStore(BEFORE_MIDNIGHT - 2 * MINUTE);
    setVisible(false, store.now);
    const step = publishedAfterTick(native, tick);
    expect(await step(BEFORE_MIDNIGHT - MINUTE)).toBe(0);
    expect(await step(BEFORE_MIDNIGHT + MINUTE)).toBe(1);
    expect(store.todayKey).toBe('2025-03-02');
    expect(firstDates(native.schedule?.windows)[0]).toBe('2025-02-27');
    expect(await step(BEFORE_MIDNIGHT + 2 * MINUTE)).toBe(0);
    expect(await step(BEFORE_MIDNIGHT + 20 * MINUTE)).toBe(1);
    setZone('Europe/Paris');
    expect(await step(BEFORE_MIDNIGHT + 21 * MINUTE)).toBe(1);
  });

  it('starts with the slow ticker when the page starts hidden, and publishes the same', async () => {
    const harness = startStore({ time: Date.UTC(2025, 2, 1, 9, 0), zone: 'Asia/Riyadh', hidden: true });
    harness.native.place = { ...MAKKAH };
    await harness.store.started;
    await settle();
    expect(harness.tickerMs()).toBe(MINUTE);
    expect(harness.native.schedules).toHaveLength(1);
    expect(harness.native.schedule?.windows).toHaveLength(30);
  });

  it('reads the clock before "catch-up" and "fasting-review" decide, however long the last tick was ago', async () => {
    const { store, native, setTime, setVisible } = await makkahStore(Date.UTC(2025, 2, 1, 9, 0));
    const until = store.now + 30 * SECOND;
    native.emit('catch-up-deferred', until);
    setVisible(false, store.now);
    // The native side sends "catch-up" as the deferral runs out, between two ticks.
    setTime(until);
    native.emit('catch-up');
    expect(store.catchUpOpen).toBe(true);

    store.catchUpOpen = false;
    // 1 March 2025 is in Ramadan at Makkah: the fasting question is due from maghrib.
    const maghrib = store.days?.today.windows.find((window) => window.prayer === 'maghrib');
    setTime(maghrib?.start ?? 0);
    native.emit('fasting-review');
    expect(store.catchUpOpen).toBe(true);
  });
});
