// The one place where a page keeps the user's state: the place, the settings,
// the prayer log and the tracking section, the current time, and what is
// derived from them. Screens read it and change it only through its methods.
// Every change is written back one whole section at a time and adopted only
// once the write succeeded; then a fresh schedule goes to the native side.
// Writes run in three chains (records and tracking, settings, schedules), so
// each starts from the result of the one before.

import { untrack } from 'svelte';
import { currentAndNext, type PrayerWindow } from '../calc/day.ts';
import type { PrayerName } from '../calc/methods.ts';
import { isRamadan } from '../calendar/hijri.ts';
import { localize } from '../i18n/format.ts';
import { currentLocale, setLocalePreference } from '../i18n/locale.svelte.ts';
import type { LocaleCode } from '../i18n/languages.ts';
import { focusSuggestion, needsComeback, selectCatchUp } from '../records/catch-up.ts';
import {
  isPrayedRecord,
  makeDayState,
  newPrayedRecord,
  recordKey,
  recordWithStatus,
  tombstoneRecord,
  type FastStatus,
  type PrayerRecord,
  type RecordMap,
  type Tracking,
} from '../records/record-model.ts';
import { emptyTracking, SECTION_KEYS, type Place } from '../records/stored-state.ts';
import { secureRandom, uuidV7, type RandomSource } from '../records/uuid.ts';
import {
  calculateDays,
  catchUpCandidates,
  isFastingDue,
  placeToday,
  TODAY_INDEX,
  utcDateKey,
  type CalculationResult,
} from './derive.ts';
import type { ExportFile } from './export-file.ts';
import { registerNativeListeners } from './native-events.ts';
import { nativeBridge, type NativeBridge } from './native.ts';
import {
  nativePersistence,
  storagePersistence,
  type KeyValueStorage,
  type LoadedSections,
  type Persistence,
} from './persistence.ts';
import { buildSchedule, type SchedulePayload } from './schedule.ts';
import { normalizeSettings, type Settings } from './settings.ts';
import { ClockWatch, systemTimeZone, TICK_MS } from './ticker.ts';
import { WriteChain } from './write-chain.ts';

/** How long "later" puts the catch-up review off. */
export const CATCH_UP_DEFERRAL_MS = 3_600_000;

/** The language in force and how to change it. */
export interface LanguageControl {
  /** Applies "system" or a language code; anything else means the system language. */
  apply(preference: string): void;
  current(): LocaleCode;
}

export interface StoreDependencies {
  bridge: NativeBridge;
  /** Epoch milliseconds. */
  clock: () => number;
  random: RandomSource;
  /** The runtime's resolved time zone. */
  timeZone: () => string;
  /** Where the sections live outside the program; unused inside it. */
  storage: KeyValueStorage | null;
  /** Starts the ticker: calls `tick` every `ms` for the life of the page. */
  every: (ms: number, tick: () => void) => void;
  language: LanguageControl;
  log: (error: unknown) => void;
}

export interface Days {
  yesterday: NonNullable<CalculationResult['days']>[number];
  today: NonNullable<CalculationResult['days']>[number];
  tomorrow: NonNullable<CalculationResult['days']>[number];
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export class StateStore {
  readonly #bridge: NativeBridge;
  readonly #desktop: boolean;
  readonly #clock: () => number;
  readonly #random: RandomSource;
  readonly #timeZone: () => string;
  readonly #language: LanguageControl;
  readonly #log: (error: unknown) => void;
  readonly #persistence: Persistence;
  readonly #watch: ClockWatch;

  #now = $state(0);
  #place = $state.raw<Place | null>(null);
  #records = $state.raw<RecordMap>({});
  #settings = $state.raw<Settings>(normalizeSettings(null));
  #ready = $state(false);
  #error = $state('');
  #tracking = $state.raw<Tracking>(emptyTracking());
  #welcome = $state(false);
  #catchUpOpen = $state(false);

  /** The five native listeners are registered: before that nothing is published. */
  #nativeListenersReady = false;
  readonly #recordWrites = new WriteChain();
  readonly #settingsWrites = new WriteChain();
  readonly #scheduleWrites = new WriteChain();

  #todayKey = $derived(placeToday(this.#place, this.#now));
  // What the calculation reads, as one text: the six days are computed again
  // only when it changes, not when an unrelated setting or the time does.
  #calculationInput = $derived(
    JSON.stringify([this.#todayKey, this.#place, this.#settings.method, this.#settings.calculation]),
  );
  #calculation = $derived.by((): CalculationResult => {
    void this.#calculationInput;
    return untrack(() => calculateDays(this.#place, this.#settings, this.#todayKey));
  });
  #days = $derived.by((): Days | null => {
    const days = this.#calculation.days;
    const [yesterday, today, tomorrow] = days ? days.slice(TODAY_INDEX - 1, TODAY_INDEX + 2) : [];
    return yesterday && today && tomorrow ? { yesterday, today, tomorrow } : null;
  });
  #ramadan = $derived(this.#todayKey !== '' && isRamadan(this.#todayKey, this.#settings.hijriAdjustment));
  #windows = $derived.by(() => {
    const days = this.#days;
    return days ? currentAndNext(days.yesterday, days.today, days.tomorrow, this.#now) : { current: null, next: null };
  });
  #candidates = $derived(catchUpCandidates(this.#calculation.days));
  #catchUp = $derived(
    selectCatchUp(
      this.#candidates,
      this.#todayKey || '1970-01-01',
      this.#now,
      this.#records,
      this.#settings.focusPrayers,
    ),
  );
  #fastingDue = $derived(
    this.#days !== null &&
      isFastingDue(this.#ramadan, this.#days.today, this.#todayKey, this.#tracking, this.#now),
  );
  #suggestion = $derived(
    this.#tracking.suggestionDismissed
      ? null
      : focusSuggestion(this.#todayKey || utcDateKey(this.#now), this.#settings.focusPrayers, this.#records),
  );
  #prayedToday = $derived(
    new Set(
      (['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'] as const).filter((prayer) => this.isPrayed(this.#todayKey, prayer)),
    ),
  );

  /** Settles once the stored state is adopted (or its load failed) and the listeners are set up. */
  readonly started: Promise<void>;

  constructor(dependencies: StoreDependencies) {
    this.#bridge = dependencies.bridge;
    this.#desktop = dependencies.bridge.isDesktop;
    this.#clock = dependencies.clock;
    this.#random = dependencies.random;
    this.#timeZone = dependencies.timeZone;
    this.#language = dependencies.language;
    this.#log = dependencies.log;
    this.#persistence = this.#desktop
      ? nativePersistence(this.#bridge, this.#clock, this.#random)
      : storagePersistence(dependencies.storage ?? memoryStorage());
    this.#now = this.#clock();
    this.#watch = new ClockWatch(this.#now, this.#timeZone());
    dependencies.every(TICK_MS, () => this.#tick());
    this.started = this.#start();
  }

  // Fields.
  get now(): number {
    return this.#now;
  }
  get place(): Place | null {
    return this.#place;
  }
  get records(): RecordMap {
    return this.#records;
  }
  get settings(): Settings {
    return this.#settings;
  }
  get tracking(): Tracking {
    return this.#tracking;
  }
  get ready(): boolean {
    return this.#ready;
  }
  /** The one error line; once set it stays until the page is reloaded. */
  get error(): string {
    return this.#error;
  }
  /** A welcome-back greeting was due at load. */
  get welcome(): boolean {
    return this.#welcome;
  }
  get catchUpOpen(): boolean {
    return this.#catchUpOpen;
  }
  set catchUpOpen(open: boolean) {
    this.#catchUpOpen = open;
  }
  get nativeListenersReady(): boolean {
    return this.#nativeListenersReady;
  }

  // Derived values.
  /** Today at the place (YYYY-MM-DD); "" without a place. */
  get todayKey(): string {
    return this.#todayKey;
  }
  get ramadan(): boolean {
    return this.#ramadan;
  }
  get suggestion(): PrayerName | null {
    return this.#suggestion;
  }
  get calculationResult(): CalculationResult {
    return this.#calculation;
  }
  get calculationFailed(): boolean {
    return this.#calculation.failed;
  }
  get days(): Days | null {
    return this.#days;
  }
  get current(): ReturnType<typeof currentAndNext>['current'] {
    return this.#windows.current;
  }
  get next(): ReturnType<typeof currentAndNext>['next'] {
    return this.#windows.next;
  }
  get catchUpCandidates(): ReturnType<typeof catchUpCandidates> {
    return this.#candidates;
  }
  get catchUp(): ReturnType<typeof selectCatchUp> {
    return this.#catchUp;
  }
  get fastingDue(): boolean {
    return this.#fastingDue;
  }
  get catchUpVisible(): boolean {
    return this.#now >= this.#settings.catchUpDeferredUntil && (this.#catchUp.length > 0 || this.#fastingDue);
  }
  get prayedToday(): ReadonlySet<PrayerName> {
    return this.#prayedToday;
  }

  isPrayed(date: string, prayer: PrayerName): boolean {
    return isPrayedRecord(this.#records[recordKey(date, prayer)]);
  }

  /** Any live record, whatever its status. */
  isRecorded(date: string, prayer: PrayerName): boolean {
    const record = this.#records[recordKey(date, prayer)];
    return record !== undefined && record.deletedAt === null;
  }

  async #start(): Promise<void> {
    try {
      this.#adopt(await this.#persistence.load());
    } catch (error) {
      this.reportError(error);
      return;
    }
    if (this.#desktop) {
      await registerNativeListeners(this.#bridge, this, () => {
        this.#nativeListenersReady = true;
        void this.sendSchedule();
      });
    }
  }

  #adopt(reply: LoadedSections): void {
    this.#place = isObject(reply.place) ? (reply.place as unknown as Place) : null;
    this.#records = isObject(reply.records) ? (reply.records as RecordMap) : {};
    // The native side has already folded its stored deferral into the settings.
    this.#settings = normalizeSettings(reply.settings);
    this.#language.apply(this.#settings.locale);
    if (this.#desktop) {
      this.#bridge
        .invoke('configure_native', { locale: this.#language.current() })
        .catch((error: unknown) => this.reportError(error));
    }
    if (isObject(reply.tracking)) this.#tracking = reply.tracking as unknown as Tracking;
    const today = this.#todayKey;
    this.#welcome = today !== '' && needsComeback(today, this.#records, this.#tracking.comebackShownThrough);
    if (this.#welcome) {
      this.#tracking = { ...this.#tracking, comebackShownThrough: today };
      void this.saveTracking();
    }
    this.#ready = true;
  }

  // Records and day states.

  /** Today screen: marks an open or past window prayed, or un-marks it. */
  toggle(date: string, window: PrayerWindow): Promise<void> {
    return this.#recordWrite(async (now) => {
      if (date > this.#todayKey || window.start > now) return;
      const previous = this.#records[recordKey(date, window.prayer)];
      const record = isPrayedRecord(previous)
        ? tombstoneRecord(previous as PrayerRecord, now)
        : newPrayedRecord(date, window, now, previous, this.#random);
      await this.#writeRecord(record);
    });
  }

  /** Catch-up and calendar: a status makes the record live, null makes it a tombstone. */
  setPrayer(date: string, prayer: PrayerName, status: 'on_time' | 'late' | 'missed' | null): Promise<void> {
    return this.#recordWrite(async (now) => {
      if (date > this.#todayKey) return;
      const previous = this.#records[recordKey(date, prayer)];
      const record = recordWithStatus(date, prayer, status, now, previous, this.#random);
      if (record) await this.#writeRecord(record);
    });
  }

  /** Today and calendar: the day's fast. */
  setFast(date: string, value: FastStatus): Promise<void> {
    return this.#recordWrite(async (now) => {
      if (date > this.#todayKey) return;
      await this.#writeFast(date, value, now);
    });
  }

  /** The fasting question of a Ramadan evening. */
  answerFast(yes: boolean): Promise<void> {
    return this.#recordWrite(async (now) => {
      if (!this.#fastingDue) return;
      await this.#writeFast(this.#todayKey, yes ? 'fasted' : 'missed', now);
    });
  }

  #recordWrite(task: (now: number) => Promise<void>): Promise<void> {
    return this.#recordWrites.run(() => task(this.#clock())).catch((error: unknown) => this.reportError(error));
  }

  async #writeRecord(record: PrayerRecord): Promise<void> {
    const records = { ...this.#records, [recordKey(record.date, record.prayer)]: record };
    await this.#persistence.set('records', records);
    this.#records = records;
    await this.sendSchedule();
  }

  async #writeFast(date: string, fast: FastStatus, now: number): Promise<void> {
    const day = makeDayState(date, { fast }, this.#tracking.days[date], now, this.#random);
    const tracking = { ...this.#tracking, days: { ...this.#tracking.days, [date]: day } };
    await this.#persistence.set('tracking', tracking);
    this.#tracking = tracking;
    await this.sendSchedule();
  }

  /** Writes the tracking section as memory holds it; a failure leaves the change in memory unsaved. */
  saveTracking(): Promise<void> {
    return this.#recordWrites
      .run(() => this.#persistence.set('tracking', this.#tracking))
      .catch((error: unknown) => this.reportError(error));
  }

  dismissSuggestion(): Promise<void> {
    this.#tracking = { ...this.#tracking, suggestionDismissed: true };
    return this.saveTracking();
  }

  // Place and settings.

  /** Location picker: true once the place is written and adopted. */
  async setPlace(place: Place | null): Promise<boolean> {
    const value = place === null ? null : $state.snapshot(place);
    try {
      await this.#persistence.set('place', value);
    } catch (error) {
      this.reportError(error);
      return false;
    }
    this.#place = value;
    await this.sendSchedule();
    return true;
  }

  /** Settings screens and first run: saves in order, after any save still under way. */
  setSettings(settings: Settings): Promise<boolean> {
    return this.#settingsWrites.run(() => this.persistSettings(settings));
  }

  /**
   * Normalises and saves the whole settings section, then passes on what the
   * native side keeps of it: start at login before the save (a refusal
   * saves nothing), the language after it. True when all of it succeeded.
   */
  async persistSettings(input: Settings): Promise<boolean> {
    const settings = normalizeSettings($state.snapshot(input));
    try {
      if (this.#desktop) await this.#bridge.invoke('set_autostart', { enabled: settings.autostart });
      await this.#persistence.set('settings', settings);
    } catch (error) {
      this.reportError(error);
      return false;
    }
    this.#settings = settings;
    this.#language.apply(settings.locale);
    if (this.#desktop) {
      try {
        await this.#bridge.invoke('configure_native', { locale: this.#language.current() });
      } catch (error) {
        this.reportError(error);
        return false;
      }
    }
    await this.sendSchedule();
    return true;
  }

  /** Catch-up dialog, "later": puts the review off for an hour and closes the dialog. */
  deferCatchUp(): Promise<boolean> {
    // On the settings chain, so that a settings save under way cannot write
    // the older deferral back over this one.
    return this.#settingsWrites.run(async () => {
      const until = this.#clock() + CATCH_UP_DEFERRAL_MS;
      const settings = { ...this.#settings, catchUpDeferredUntil: until };
      try {
        if (this.#desktop) await this.#bridge.invoke('defer_catch_up', { until });
        await this.#persistence.set('settings', settings);
      } catch (error) {
        this.reportError(error);
        return false;
      }
      this.#settings = settings;
      this.#catchUpOpen = false;
      await this.sendSchedule();
      return true;
    });
  }

  /** Root: passes the resolved language to the native side, then publishes. */
  async syncNativeLocale(locale: string): Promise<void> {
    if (!this.#desktop) return;
    try {
      await this.#bridge.invoke('configure_native', { locale });
    } catch (error) {
      this.reportError(error);
      return;
    }
    await this.sendSchedule();
  }

  /**
   * Replaces all data with a checked export file. Rejects with the write's
   * error, changing nothing in memory; the language and the schedule follow
   * once the data are adopted.
   */
  async importFile(file: ExportFile): Promise<void> {
    await this.#settingsWrites.run(() =>
      this.#recordWrites.run(async () => {
        if (this.#desktop) {
          await this.#bridge.invoke('import_data', { payload: file, id: uuidV7(this.#clock(), this.#random) });
        } else {
          for (const key of SECTION_KEYS) await this.#persistence.set(key, file[key]);
        }
        this.#place = file.place;
        this.#records = file.records;
        this.#tracking = file.tracking;
        this.#settings = normalizeSettings(file.settings);
        this.#language.apply(this.#settings.locale);
      }),
    );
    await this.syncNativeLocale(this.#language.current());
    await this.sendSchedule();
  }

  // The schedule of the native reminders.

  /** Queues a publication of the state of its moment; failures are reported, the chain goes on. */
  sendSchedule(): Promise<void> {
    return this.#scheduleWrites.run(() => this.publishSchedule()).catch((error: unknown) => this.reportError(error));
  }

  /** Sends one schedule; nothing outside the program or before the listeners are in place. */
  async publishSchedule(): Promise<void> {
    if (!this.#desktop || !this.#nativeListenersReady) return;
    await this.#bridge.invoke('set_schedule', this.schedulePayload());
  }

  /** The `set_schedule` arguments for the state of this moment. */
  schedulePayload(): SchedulePayload {
    return buildSchedule({
      place: this.#place,
      days: this.#calculation.days,
      settings: this.#settings,
      records: this.#records,
      tracking: this.#tracking,
      locale: this.#language.current(),
    });
  }

  // What the native events do (registered in native-events.ts).

  /** "catch-up-deferred": the native side stored the deferral; memory follows without a write. */
  adoptDeferral(until: unknown): void {
    if (typeof until === 'number') this.#settings = { ...this.#settings, catchUpDeferredUntil: until };
    this.#catchUpOpen = false;
  }

  /** "schedule-request": the time anew, then a fresh schedule. */
  refreshSchedule(): Promise<void> {
    this.#now = this.#clock();
    return this.sendSchedule();
  }

  /** "records-changed": the records as stored now (the native side marked a prayer), then a fresh schedule. */
  reloadRecords(): Promise<void> {
    return this.#recordWrite(async () => {
      const reply = await this.#persistence.load();
      this.#records = isObject(reply.records) ? (reply.records as RecordMap) : {};
      await this.sendSchedule();
    });
  }

  #tick(): void {
    const before = this.#todayKey;
    const time = this.#clock();
    const jumped = this.#watch.observe(time, this.#timeZone());
    this.#now = time;
    if (this.#ready && (jumped || this.#todayKey !== before)) void this.sendSchedule();
  }

  /** Logs the error and shows the one error line. */
  reportError(error: unknown): void {
    this.#log(error);
    this.#error = localize('common.error');
  }
}

/** Storage for a page that has none (such as a sandboxed frame): lost on reload. */
function memoryStorage(): KeyValueStorage {
  const items = new Map<string, string>();
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
  };
}

/** The page's real clock, random source, bridge, storage and ticker. */
export function pageDependencies(): StoreDependencies {
  let storage: KeyValueStorage | null = null;
  try {
    storage = globalThis.localStorage ?? null;
  } catch {
    // Access to local storage can be refused (such as for opaque origins).
  }
  return {
    bridge: nativeBridge,
    clock: () => Date.now(),
    random: secureRandom,
    timeZone: systemTimeZone,
    storage,
    every: (ms, tick) => void setInterval(tick, ms),
    language: { apply: setLocalePreference, current: currentLocale },
    log: (error) => console.error(error),
  };
}
