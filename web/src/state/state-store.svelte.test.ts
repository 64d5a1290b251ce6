import { describe, expect, it } from 'vitest';
import { FakeNative } from '../../tests/fake-native.ts';
import { MAKKAH, newId, record } from '../../tests/fixtures.ts';
import { browserBridge, memoryStorage, settle, startStore } from '../../tests/store-harness.ts';
import type { PrayerWindow } from '../calc/day.ts';
import { MAX_RECORD_TIME } from '../records/record-model.ts';
import { DEFAULT_SETTINGS } from './settings.ts';

const ERROR_LINE = 'Something went wrong. Try again.';
// Saturday 1 March 2025 (1 Ramadan 1446), noon in Makkah.
const NOON = Date.UTC(2025, 2, 1, 9, 0);
const HOUR = 3_600_000;

/** A store that has loaded Makkah and published its first schedule. */
async function withPlace(time = NOON, prepare: (native: FakeNative) => void = () => {}) {
  const harness = startStore({ time, zone: 'Asia/Riyadh' });
  harness.native.place = { ...MAKKAH };
  prepare(harness.native);
  await harness.store.started;
  await settle();
  return harness;
}

function todayWindow(store: ReturnType<typeof startStore>['store'], prayer: string): PrayerWindow {
  const window = store.days?.today.windows.find((entry) => entry.prayer === prayer);
  if (!window) throw new Error(`no ${prayer} window`);
  return window;
}

describe('StateStore: loading', () => {
  it('starts from an empty database: ready, no place, an empty schedule', async () => {
    const { store, native, errors } = startStore({ time: NOON });
    expect(store.ready).toBe(false);
    await store.started;
    await settle();
    expect(errors).toEqual([]);
    expect(store.ready).toBe(true);
    expect(store.nativeListenersReady).toBe(true);
    expect(store.place).toBeNull();
    expect(store.todayKey).toBe('');
    expect(store.days).toBeNull();
    expect(store.calculationFailed).toBe(false);
    expect([store.current, store.next]).toEqual([null, null]);
    expect(store.catchUp).toEqual([]);
    expect(store.catchUpVisible).toBe(false);
    expect(store.settings).toEqual(DEFAULT_SETTINGS);
    expect(store.welcome).toBe(false);
    expect(native.commands()).toEqual(['load_state', 'configure_native', 'set_schedule']);
    expect(native.schedule).toMatchObject({ windows: [], options: { locale: 'en' } });
    expect(native.calls.at(-1)?.args).toEqual({ windows: [], options: { locale: 'en' } });
    for (const event of [
      'fasting-review',
      'catch-up',
      'catch-up-deferred',
      'open-catch-up',
      'schedule-request',
      'records-changed',
    ] as const) {
      expect(native.listening(event)).toBe(true);
    }
  });

  it('adopts the stored sections, normalising the settings', async () => {
    const fajr = record('2025-03-01', 'fajr');
    const { store, native } = await withPlace(NOON, (fake) => {
      fake.settings = { ...DEFAULT_SETTINGS, jumuahMinutes: 25, locale: 'fr', catchUpDeferredUntil: 1000 };
      fake.deferral = 2000;
      fake.records.set('2025-03-01:fajr', { ...fajr });
    });
    expect(store.settings.jumuahMinutes).toBe(30);
    expect(store.settings.catchUpDeferredUntil).toBe(2000);
    expect(store.settings.locale).toBe('fr');
    expect(native.locale).toBe('fr');
    expect(store.todayKey).toBe('2025-03-01');
    expect(store.ramadan).toBe(true);
    expect(store.isPrayed('2025-03-01', 'fajr')).toBe(true);
    expect([...store.prayedToday]).toEqual(['fajr']);
    expect(native.schedule?.windows).toHaveLength(30);
  });

  it('greets a user back after more than three days, once', async () => {
    const { store, native } = await withPlace(NOON, (fake) => {
      fake.records.set('2025-02-25:isha', { ...record('2025-02-25', 'isha') });
    });
    expect(store.welcome).toBe(true);
    expect(store.tracking.comebackShownThrough).toBe('2025-03-01');
    expect(native.preferences).toEqual({ comebackShownThrough: '2025-03-01', suggestionDismissed: false });
    const again = startStore({ time: NOON + HOUR, zone: 'Asia/Riyadh', native });
    await again.store.started;
    expect(again.store.welcome).toBe(false);
  });

  it('stays not ready where the load is refused, and never publishes', async () => {
    const { store, native, errors, tick, now } = startStore({ time: NOON });
    native.window = 'overlay';
    await store.started;
    await settle();
    expect(store.ready).toBe(false);
    expect(store.error).toBe(ERROR_LINE);
    expect(errors).toEqual(['Not allowed']);
    tick(now() + 10 * 60_000);
    await settle();
    expect(native.commands()).toEqual(['load_state']);
    expect(native.listening('schedule-request')).toBe(false);
  });

  it('stays not ready when the stored comeback date is no date', async () => {
    const { store } = await withPlace(NOON, (fake) => {
      fake.preferences = { comebackShownThrough: '2025-02-30', suggestionDismissed: false };
    });
    expect(store.ready).toBe(false);
    expect(store.error).toBe(ERROR_LINE);
  });
});

describe('StateStore: the texts of the stored language', () => {
  /** Languages whose texts come in when the test lets them; fr's fail to load; the system's is en. */
  function slowTexts() {
    let code = 'en';
    const loaded = new Set(['en', 'system']);
    const codeOf = (preference: string) => (preference === 'system' ? 'en' : preference);
    const waiting = new Map<string, () => void>();
    const language = {
      apply: (preference: string) => void (code = loaded.has(preference) ? codeOf(preference) : code),
      current: () => code,
      load: (preference: string) => {
        if (loaded.has(preference)) return null;
        if (preference === 'fr') return Promise.reject(new Error('no bundle'));
        return new Promise<void>((resolve) =>
          waiting.set(preference, () => {
            loaded.add(preference);
            resolve();
          }),
        );
      },
    };
    return { language, arrive: (preference: string) => waiting.get(preference)?.() };
  }

  it('is ready only once they are in, and then in that language from the start', async () => {
    const texts = slowTexts();
    const { store, native } = startStore({
      time: NOON,
      language: texts.language,
      prepare: (fake) => (fake.settings = { ...DEFAULT_SETTINGS, locale: 'de' }),
    });
    await settle();
    expect(store.ready).toBe(false);
    expect(native.commands()).toEqual(['load_state']);
    texts.arrive('de');
    expect(await store.loaded).toBe(true);
    expect(store.ready).toBe(true);
    await store.started;
    await settle();
    expect(native.locale).toBe('de');
    expect(native.schedule?.options).toMatchObject({ locale: 'de' });
  });

  it('shows the error line when they cannot be loaded, and saves no settings in that language', async () => {
    const texts = slowTexts();
    const failing = startStore({
      time: NOON,
      language: texts.language,
      prepare: (fake) => (fake.settings = { ...DEFAULT_SETTINGS, locale: 'fr' }),
    });
    expect(await failing.store.loaded).toBe(false);
    expect([failing.store.ready, failing.store.error]).toEqual([false, ERROR_LINE]);

    const { store, native } = startStore({ time: NOON, language: texts.language });
    await store.started;
    await settle();
    expect(await store.setSettings({ ...store.settings, locale: 'fr', sound: false })).toBe(false);
    expect(native.settings).toBeNull();
    expect(store.settings.sound).toBe(true);
  });
});

describe('StateStore: writing sections', () => {
  it('saves a place and publishes its windows', async () => {
    const { store, native } = startStore({ time: NOON, zone: 'Asia/Riyadh' });
    await store.started;
    await settle();
    expect(await store.setPlace(MAKKAH)).toBe(true);
    expect(native.place).toEqual(MAKKAH);
    expect(store.todayKey).toBe('2025-03-01');
    expect(native.schedule?.windows).toHaveLength(30);
    expect(native.commands().slice(-2)).toEqual(['save_state', 'set_schedule']);
    expect(native.calls.at(-2)?.args).toMatchObject({ key: 'place', value: MAKKAH });
  });

  it('marks and un-marks a prayer through the records section', async () => {
    const { store, native } = await withPlace();
    const fajr = todayWindow(store, 'fajr');
    await store.toggle('2025-03-01', fajr);
    const marked = native.records.get('2025-03-01:fajr');
    expect(marked).toMatchObject({ status: 'on_time', updatedAt: NOON, deletedAt: null });
    expect(store.isPrayed('2025-03-01', 'fajr')).toBe(true);
    expect(native.schedule?.windows.find((w) => w['date'] === '2025-03-01' && w['prayer'] === 'fajr')).toMatchObject({
      marked: true,
      recorded: true,
    });

    await store.toggle('2025-03-01', fajr);
    // Un-marking keeps the id and the status, and is stamped after the mark.
    expect(native.records.get('2025-03-01:fajr')).toMatchObject({
      id: marked?.['id'],
      status: 'on_time',
      updatedAt: NOON + 1,
      deletedAt: NOON + 1,
    });
    expect(store.isPrayed('2025-03-01', 'fajr')).toBe(false);
    expect(native.schedule?.windows.find((w) => w['date'] === '2025-03-01' && w['prayer'] === 'fajr')).toMatchObject({
      marked: false,
      recorded: false,
    });
  });

  it('keeps saving the records after a change of a record stamped at the latest allowed time', async () => {
    const latest = { ...record('2025-03-01', 'fajr', 'on_time', MAX_RECORD_TIME), id: newId() };
    const afternoon = NOON + 2 * HOUR;
    const { store, native, errors } = await withPlace(afternoon, (fake) => fake.records.set('2025-03-01:fajr', latest));
    await store.toggle('2025-03-01', todayWindow(store, 'fajr'));
    await store.toggle('2025-03-01', todayWindow(store, 'dhuhr'));
    expect(errors).toEqual([]);
    expect(store.error).toBe('');
    // The stored copy is not older than the change, so it stays; the next record is saved.
    expect(native.records.get('2025-03-01:fajr')).toEqual(latest);
    expect(native.records.get('2025-03-01:dhuhr')).toMatchObject({ status: 'on_time', updatedAt: afternoon });
  });

  it('ignores marks of windows that have not begun and of later dates', async () => {
    const { store, native } = await withPlace();
    const before = native.calls.length;
    await store.toggle('2025-03-01', todayWindow(store, 'isha'));
    await store.toggle('2025-03-02', store.days!.tomorrow.windows[0]!);
    await store.setPrayer('2025-03-02', 'fajr', 'on_time');
    await store.setFast('2025-03-02', 'fasted');
    await store.setPrayer('2025-03-01', 'asr', null);
    expect(native.calls.length).toBe(before);
  });

  it('writes nothing without a place', async () => {
    const { store, native } = startStore({ time: NOON });
    await store.started;
    const before = native.calls.length;
    await store.toggle('2025-03-01', { prayer: 'fajr', start: 0, end: 1 });
    await store.setPrayer('2025-03-01', 'fajr', 'missed');
    await store.setFast('2025-03-01', 'fasted');
    expect(native.calls.length).toBe(before);
  });

  it('answers prayers of the catch-up list', async () => {
    const { store, native } = await withPlace();
    expect(store.catchUp.map(({ date, window }) => `${date}:${window.prayer}`)).toEqual([
      '2025-02-26:fajr',
      '2025-02-26:dhuhr',
      '2025-02-26:asr',
      '2025-02-26:maghrib',
      '2025-02-26:isha',
      '2025-02-27:fajr',
      '2025-02-27:dhuhr',
      '2025-02-27:asr',
      '2025-02-27:maghrib',
      '2025-02-27:isha',
      '2025-02-28:fajr',
      '2025-02-28:dhuhr',
      '2025-02-28:asr',
      '2025-02-28:maghrib',
      '2025-02-28:isha',
      '2025-03-01:fajr',
    ]);
    expect(store.catchUpVisible).toBe(true);
    await store.setPrayer('2025-02-26', 'fajr', 'missed');
    await store.setPrayer('2025-02-26', 'dhuhr', 'late');
    expect(native.records.get('2025-02-26:fajr')).toMatchObject({ status: 'missed', deletedAt: null });
    expect(store.catchUp).toHaveLength(14);
    expect(store.isRecorded('2025-02-26', 'fajr')).toBe(true);
    expect(store.isPrayed('2025-02-26', 'fajr')).toBe(false);
    expect(store.isPrayed('2025-02-26', 'dhuhr')).toBe(true);
    await store.setPrayer('2025-02-26', 'fajr', null);
    expect(native.records.get('2025-02-26:fajr')).toMatchObject({ status: 'missed', deletedAt: NOON + 1 });
    expect(store.catchUp).toHaveLength(15);
  });

  it('saves the fast of a day and the answer to the fasting question', async () => {
    const { store, native, setTime } = await withPlace();
    await store.setFast('2025-03-01', 'fasted');
    expect(native.days.get('2025-03-01')).toMatchObject({ fast: 'fasted', break: false, deletedAt: null });
    expect(native.schedule?.windows.filter((w) => w['fasting']).map((w) => w['date'])).toEqual(
      Array(5).fill('2025-03-01'),
    );
    await store.setFast('2025-03-01', null);
    expect(native.days.get('2025-03-01')).toMatchObject({ fast: null, updatedAt: NOON + 1 });

    expect(store.fastingDue).toBe(false);
    await store.answerFast(true);
    expect(native.days.get('2025-03-01')?.['fast']).toBeNull();
    setTime(todayWindow(store, 'maghrib').start);
    await store.refreshSchedule();
    expect(store.fastingDue).toBe(true);
    expect(store.catchUpVisible).toBe(true);
    await store.answerFast(false);
    expect(native.days.get('2025-03-01')?.['fast']).toBe('missed');
    expect(store.fastingDue).toBe(false);
  });

  it('saves settings normalised, with start at login and the language', async () => {
    const { store, native } = await withPlace();
    const before = native.calls.length;
    const ok = await store.setSettings({
      ...store.settings,
      jumuahMinutes: 25,
      locale: 'fa',
      autostart: true,
      preReminder: 5,
    });
    expect(ok).toBe(true);
    expect(native.commands().slice(before)).toEqual([
      'set_autostart',
      'save_state',
      'configure_native',
      'set_schedule',
    ]);
    expect(native.autostart).toBe(true);
    expect(native.settings).toMatchObject({ jumuahMinutes: 30, locale: 'fa', preReminder: 5 });
    expect(store.settings.locale).toBe('fa');
    expect(native.locale).toBe('fa');
    expect(native.schedule?.options).toMatchObject({ locale: 'fa', preReminder: 5 });
  });

  it('puts the catch-up review off for an hour', async () => {
    const { store, native } = await withPlace();
    store.catchUpOpen = true;
    expect(await store.deferCatchUp()).toBe(true);
    expect(native.deferral).toBe(NOON + HOUR);
    expect(native.settings).toMatchObject({ catchUpDeferredUntil: NOON + HOUR });
    expect(store.catchUpOpen).toBe(false);
    expect(store.catchUpVisible).toBe(false);
    expect(native.schedule?.options).toMatchObject({ catchUpDeferredUntil: NOON + HOUR });
  });

  it('dismisses the suggestion without publishing', async () => {
    const { store, native } = await withPlace(NOON, (fake) => {
      for (let day = 22; day <= 28; day++)
        fake.records.set(`2025-02-${day}:isha`, { ...record(`2025-02-${day}`, 'isha') });
      fake.settings = { ...DEFAULT_SETTINGS, focusPrayers: ['isha'] };
    });
    expect(store.suggestion).toBe('fajr');
    const before = native.calls.length;
    await store.dismissSuggestion();
    expect(store.suggestion).toBeNull();
    expect(native.preferences).toMatchObject({ suggestionDismissed: true });
    expect(native.commands().slice(before)).toEqual(['save_state']);
  });
});

describe('StateStore: failed writes', () => {
  it('keeps the state, shows the error line and publishes nothing when a save is refused', async () => {
    const { store, native, errors } = await withPlace();
    native.failNext('save_state', 'Invalid data');
    const schedules = native.schedules.length;
    await store.toggle('2025-03-01', todayWindow(store, 'fajr'));
    expect(store.error).toBe(ERROR_LINE);
    expect(errors).toEqual(['Invalid data']);
    expect(store.records).toEqual({});
    expect(native.schedules.length).toBe(schedules);
  });

  it('runs record writes one after another, each from the result of the one before', async () => {
    const { store, native } = await withPlace();
    const release = native.hold('save_state');
    native.failNext('save_state', 'Invalid data');
    const first = store.toggle('2025-03-01', todayWindow(store, 'fajr'));
    const second = store.setPrayer('2025-02-28', 'isha', 'on_time');
    const third = store.setFast('2025-03-01', 'fasted');
    await settle();
    expect(native.commands().filter((command) => command === 'save_state')).toHaveLength(1);
    release();
    await Promise.all([first, second, third]);
    const saves = native.calls.filter((call) => call.command === 'save_state').map((call) => call.args);
    expect(saves).toMatchObject([
      { key: 'records', value: { '2025-03-01:fajr': { status: 'on_time' } } },
      { key: 'records', value: { '2025-02-28:isha': { status: 'on_time' } } },
      { key: 'tracking' },
    ]);
    // The refused first write left nothing behind for the second to carry.
    expect(Object.keys((saves[1] as { value: object }).value)).toEqual(['2025-02-28:isha']);
    expect([...native.records.keys()]).toEqual(['2025-02-28:isha']);
    expect(store.error).toBe(ERROR_LINE);
    expect(native.days.get('2025-03-01')?.['fast']).toBe('fasted');
  });

  it('builds each settings change on the one before it, even while that one is still being saved', async () => {
    const { store, native } = await withPlace();
    const release = native.hold('save_state');
    native.failNext('save_state', 'Invalid data');
    const changes = [
      // Refused: the changes after it must not carry it.
      store.changeSettings((latest) => ({ ...latest, sound: false })),
      store.changeSettings((latest) => ({ ...latest, theme: 'dark' })),
      store.changeSettings((latest) => ({ ...latest, closingWarning: !latest.closingWarning, preReminder: 20 })),
    ];
    await settle();
    expect(native.commands().filter((command) => command === 'save_state')).toHaveLength(1);
    release();
    expect(await Promise.all(changes)).toEqual([false, true, true]);
    const saves = native.calls
      .filter((call) => call.command === 'save_state')
      .map((call) => (call.args as { value: unknown }).value);
    expect(saves).toMatchObject([
      { sound: false, theme: 'system' },
      { sound: true, theme: 'dark', closingWarning: true },
      { sound: true, theme: 'dark', closingWarning: false, preReminder: 20 },
    ]);
    expect(store.settings).toMatchObject({ sound: true, theme: 'dark', closingWarning: false, preReminder: 20 });
    expect(native.settings).toMatchObject({ sound: true, theme: 'dark', closingWarning: false, preReminder: 20 });
  });

  it('keeps a deferral the native side announces while a settings save is under way', async () => {
    const { store, native } = await withPlace();
    native.emit('catch-up');
    await settle();
    expect(store.catchUpVisible).toBe(true);
    const release = native.hold('save_state');
    const saved = store.changeSettings((latest) => ({ ...latest, sound: false }));
    await settle();
    // Ctrl+Alt+H: the native side stores the deferral and announces it.
    native.deferral = NOON + HOUR;
    native.emit('catch-up-deferred', NOON + HOUR);
    await settle();
    release();
    expect(await saved).toBe(true);
    expect(store.settings).toMatchObject({ sound: false, catchUpDeferredUntil: NOON + HOUR });
    expect(store.catchUpVisible).toBe(false);
    expect(native.settings).toMatchObject({ sound: false, catchUpDeferredUntil: NOON + HOUR });
    // A change built from settings read before the announcement does not take it back either.
    const stale = { ...store.settings, catchUpDeferredUntil: 0, theme: 'dark' as const };
    expect(await store.setSettings(stale)).toBe(true);
    expect(native.settings).toMatchObject({ theme: 'dark', catchUpDeferredUntil: NOON + HOUR });
    expect(store.catchUpVisible).toBe(false);
  });

  it('saves nothing when start at login is refused, and publishes nothing when the language is', async () => {
    const { store, native } = await withPlace();
    native.failNext('set_autostart', 'autostart unavailable');
    expect(await store.setSettings({ ...store.settings, sound: false })).toBe(false);
    expect(native.settings).toBeNull();
    expect(store.settings.sound).toBe(true);

    native.failNext('configure_native', 'Not allowed');
    const schedules = native.schedules.length;
    expect(await store.setSettings({ ...store.settings, sound: false })).toBe(false);
    expect(native.settings).toMatchObject({ sound: false });
    expect(store.settings.sound).toBe(false);
    expect(native.schedules.length).toBe(schedules);
  });

  it('keeps the dialog open when the deferral is refused', async () => {
    const { store, native } = await withPlace();
    store.catchUpOpen = true;
    native.failNext('defer_catch_up', 'Not allowed');
    expect(await store.deferCatchUp()).toBe(false);
    expect(store.catchUpOpen).toBe(true);
    expect(native.settings).toBeNull();
    expect(store.settings.catchUpDeferredUntil).toBe(0);
  });

  it('reports a refused schedule and sends the next one', async () => {
    const { store, native } = await withPlace();
    native.failNext('set_schedule', 'Invalid schedule');
    await store.sendSchedule();
    expect(store.error).toBe(ERROR_LINE);
    const schedules = native.schedules.length;
    await store.sendSchedule();
    expect(native.schedules.length).toBe(schedules + 1);
  });

  it('sends schedules one at a time, each with the state of its turn', async () => {
    const { store, native } = await withPlace();
    const release = native.hold('set_schedule');
    const first = store.sendSchedule();
    const marking = store.setPrayer('2025-02-28', 'fajr', 'on_time');
    await settle();
    release();
    await Promise.all([first, marking]);
    const [, a, b] = native.schedules.slice(-3);
    expect(a?.windows.find((w) => w['date'] === '2025-02-28' && w['prayer'] === 'fajr')?.['marked']).toBe(false);
    expect(b?.windows.find((w) => w['date'] === '2025-02-28' && w['prayer'] === 'fajr')?.['marked']).toBe(true);
  });
});

describe('StateStore: native events', () => {
  it('opens the catch-up dialog as each event allows', async () => {
    const { store, native, setTime } = await withPlace();
    native.emit('fasting-review');
    expect(store.catchUpOpen).toBe(false);
    native.emit('catch-up');
    expect(store.catchUpOpen).toBe(true);

    native.emit('catch-up-deferred', NOON + HOUR);
    expect(store.catchUpOpen).toBe(false);
    expect(store.settings.catchUpDeferredUntil).toBe(NOON + HOUR);
    expect(native.settings).toBeNull();
    native.emit('catch-up');
    expect(store.catchUpOpen).toBe(false);
    native.emit('open-catch-up');
    expect(store.catchUpOpen).toBe(true);

    store.catchUpOpen = false;
    setTime(todayWindow(store, 'maghrib').start + 1);
    await store.refreshSchedule();
    native.emit('fasting-review');
    expect(store.catchUpOpen).toBe(true);
  });

  it('takes the time anew on "schedule-request" and reloads the records on "records-changed"', async () => {
    const { store, native, setTime } = await withPlace();
    setTime(NOON + 5000);
    native.emit('schedule-request');
    await settle();
    expect(store.now).toBe(NOON + 5000);
    const schedules = native.schedules.length;
    expect(schedules).toBeGreaterThan(1);

    native.records.set('2025-03-01:fajr', { ...record('2025-03-01', 'fajr'), id: newId() });
    native.emit('records-changed');
    await settle();
    expect(store.isPrayed('2025-03-01', 'fajr')).toBe(true);
    expect(native.schedules.length).toBe(schedules + 1);
    expect(native.schedule?.windows.find((w) => w['date'] === '2025-03-01' && w['prayer'] === 'fajr')?.['marked']).toBe(
      true,
    );
  });

  it('publishes nothing when one of the five listeners cannot be registered', async () => {
    const harness = startStore({ time: NOON });
    harness.native.failListen('catch-up');
    await harness.store.started;
    await settle();
    expect(harness.store.ready).toBe(true);
    expect(harness.store.nativeListenersReady).toBe(false);
    expect(harness.store.error).toBe(ERROR_LINE);
    await harness.store.setPlace(MAKKAH);
    expect(harness.native.schedules).toHaveLength(0);
    expect(harness.native.listening('records-changed')).toBe(true);
  });

  it('goes on without "records-changed" when only that listener fails', async () => {
    const harness = startStore({ time: NOON });
    harness.native.failListen('records-changed');
    await harness.store.started;
    await settle();
    expect(harness.store.nativeListenersReady).toBe(true);
    expect(harness.store.error).toBe(ERROR_LINE);
    expect(harness.native.schedules).toHaveLength(1);
  });
});

describe('StateStore in a plain browser', () => {
  it('keeps the sections in local storage and calls nothing native', async () => {
    const storage = memoryStorage({ 'quorvel:place': JSON.stringify(MAKKAH) });
    const first = startStore({ time: NOON, zone: 'Asia/Riyadh', bridge: browserBridge, storage });
    await first.store.started;
    await settle();
    expect(first.errors).toEqual([]);
    expect(first.store.ready).toBe(true);
    expect(first.store.days?.today.windows).toHaveLength(5);
    expect(first.store.nativeListenersReady).toBe(false);

    expect(await first.store.setSettings({ ...first.store.settings, theme: 'dark', autostart: true })).toBe(true);
    await first.store.toggle('2025-03-01', todayWindow(first.store, 'fajr'));
    first.tick(NOON + 3_600_000);
    await first.store.sendSchedule();
    expect(first.errors).toEqual([]);
    expect(JSON.parse(storage.items.get('quorvel:settings') ?? '{}')).toMatchObject({ theme: 'dark' });

    const reloaded = startStore({ time: NOON, zone: 'Asia/Riyadh', bridge: browserBridge, storage });
    await reloaded.store.started;
    expect(reloaded.store.settings.theme).toBe('dark');
    expect(reloaded.store.isPrayed('2025-03-01', 'fajr')).toBe(true);
  });
});
