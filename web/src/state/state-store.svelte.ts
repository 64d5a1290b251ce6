// The one place where a page keeps the user's state: the place, the settings,
// the prayer log and the tracking section, and the current time; what is
// derived from them comes from StoreDerivedValues. Screens read it and change
// it only through its methods. Every change is written back one whole section
// at a time and adopted only once the write succeeded; then a fresh schedule
// goes to the native side. Writes run in three chains (records and tracking,
// settings, schedules), so each starts from the result of the one before.

import { untrack } from 'svelte';
import type { ExportFile } from '../bridge/export-payload.ts';
import type { SchedulePayload } from '../bridge/schedule-payload.ts';
import type { PrayerWindow } from '../calc/day.ts';
import type { PrayerName } from '../calc/methods.ts';
import { localize } from '../i18n/format.ts';
import { needsComeback } from '../records/catch-up.ts';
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
import { uuidV7, type RandomSource } from '../records/uuid.ts';
import { registerNativeListeners } from './native-events.ts';
import type { NativeBridge } from './native.ts';
import { nativePersistence, storagePersistence, type LoadedSections, type Persistence } from './persistence.ts';
import { buildSchedule } from './schedule.ts';
import { normalizeSettings, type Settings } from './settings.ts';
import { memoryStorage, pageDependencies, type LanguageControl, type StoreDependencies } from './store-dependencies.ts';
import { StoreDerivedValues } from './store-derived.svelte.ts';
import { ClockWatch, HIDDEN_TICK_MS, TICK_MS } from './ticker.ts';
import { WriteChain } from './write-chain.ts';

export { pageDependencies, type StoreDependencies };
export type { Days } from './store-derived.svelte.ts';

/** How long "later" puts the catch-up review off. */
export const CATCH_UP_DEFERRAL_MS = 3_600_000;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export class StateStore extends StoreDerivedValues {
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
  /** Something failed: the error line shows, in the language in force, until the page is reloaded. */
  #failed = $state(false);
  #tracking = $state.raw<Tracking>(emptyTracking());
  #welcome = $state(false);
  #catchUpOpen = $state(false);

  /** The five native listeners are registered: before that nothing is published. */
  #nativeListenersReady = false;
  readonly #recordWrites = new WriteChain();
  readonly #settingsWrites = new WriteChain();
  readonly #scheduleWrites = new WriteChain();

  /** Settles once the stored state is adopted, in its language, or its load failed (then false). */
  readonly loaded: Promise<boolean>;
  /** Settles once the stored state is adopted (or its load failed) and the listeners are set up. */
  readonly started: Promise<void>;

  constructor(dependencies: StoreDependencies) {
    super();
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
    this.#followVisibility(dependencies);
    this.loaded = this.#load();
    this.started = this.loaded.then((adopted) => (adopted ? this.#listen() : undefined));
  }

  override get now(): number {
    return this.#now;
  }
  override get place(): Place | null {
    return this.#place;
  }
  /** The prayer log, tombstones included. */
  override get records(): RecordMap {
    return this.#records;
  }
  override get settings(): Settings {
    return this.#settings;
  }
  override get tracking(): Tracking {
    return this.#tracking;
  }
  /** The stored state has been loaded and adopted. */
  get ready(): boolean {
    return this.#ready;
  }
  /** The one error line; once set it stays until the page is reloaded. */
  get error(): string {
    return this.#failed ? localize('common.error') : '';
  }
  /** A welcome-back greeting was due at load. */
  get welcome(): boolean {
    return this.#welcome;
  }
  /** The catch-up dialog is open; the dialog and the native events set it. */
  get catchUpOpen(): boolean {
    return this.#catchUpOpen;
  }
  set catchUpOpen(open: boolean) {
    this.#catchUpOpen = open;
  }
  get nativeListenersReady(): boolean {
    return this.#nativeListenersReady;
  }

  async #load(): Promise<boolean> {
    try {
      const reply = await this.#persistence.load();
      const settings = normalizeSettings(reply.settings);
      // The texts of the stored language first: the first screen is drawn once, in it.
      const loading = this.#loadLanguage(settings.locale);
      if (loading) await loading;
      this.#adopt(reply, settings);
      return true;
    } catch (error) {
      this.reportError(error);
      return false;
    }
  }

  async #listen(): Promise<void> {
    if (this.#desktop) {
      await registerNativeListeners(this.#bridge, this, () => {
        this.#nativeListenersReady = true;
        void this.sendSchedule();
      });
    }
  }

  /** Loads the texts of the language of `preference`: null when it can come into force at once. */
  #loadLanguage(preference: string): Promise<void> | null {
    return this.#language.load?.(preference) ?? null;
  }

  #adopt(reply: LoadedSections, settings: Settings): void {
    this.#place = isObject(reply.place) ? (reply.place as unknown as Place) : null;
    this.#records = isObject(reply.records) ? (reply.records as RecordMap) : {};
    // The native side has already folded its stored deferral into the settings.
    this.#settings = settings;
    this.#language.apply(this.#settings.locale);
    void this.#passLanguageOn();
    if (isObject(reply.tracking)) this.#tracking = reply.tracking as unknown as Tracking;
    const today = this.todayKey;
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
      if (date > this.todayKey || window.start > now) return;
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
      if (date > this.todayKey) return;
      const previous = this.#records[recordKey(date, prayer)];
      const record = recordWithStatus(date, prayer, status, now, previous, this.#random);
      if (record) await this.#writeRecord(record);
    });
  }

  /** Today and calendar: the day's fast. */
  setFast(date: string, value: FastStatus): Promise<void> {
    return this.#recordWrite(async (now) => {
      if (date > this.todayKey) return;
      await this.#writeFast(date, value, now);
    });
  }

  /** The fasting question of a Ramadan evening. */
  answerFast(yes: boolean): Promise<void> {
    return this.#recordWrite(async (now) => {
      if (!this.fastingDue) return;
      await this.#writeFast(this.todayKey, yes ? 'fasted' : 'missed', now);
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

  /** Saves these settings in order, after any save still under way. */
  setSettings(settings: Settings): Promise<boolean> {
    return this.changeSettings(() => settings);
  }

  /**
   * Settings screens and first run: `change` makes the new settings from the
   * latest ones when its turn comes, so a change made while an earlier one is
   * still being saved builds on it instead of writing the older settings back.
   */
  changeSettings(change: (latest: Settings) => Settings): Promise<boolean> {
    return this.#settingsWrites.run(() => this.persistSettings(change(this.#settings)));
  }

  /**
   * Normalises and saves the whole settings section, then passes on what the
   * native side keeps of it: start at login before the save (a refusal
   * saves nothing), the language after it. True when all of it succeeded.
   */
  async persistSettings(input: Settings): Promise<boolean> {
    let settings = this.#withLatestDeferral(normalizeSettings($state.snapshot(input)));
    try {
      // The language's texts first: a failure then writes nothing.
      const loading = this.#loadLanguage(settings.locale);
      if (loading) await loading;
      if (this.#desktop) await this.#bridge.invoke('set_autostart', { enabled: settings.autostart });
      await this.#persistence.set('settings', settings);
      // The native side may have announced a later deferral (its shortcut)
      // while this was written: save that one too instead of taking it back.
      for (let latest = this.#withLatestDeferral(settings); latest !== settings;) {
        settings = latest;
        await this.#persistence.set('settings', settings);
        latest = this.#withLatestDeferral(settings);
      }
    } catch (error) {
      this.reportError(error);
      return false;
    }
    this.#settings = settings;
    this.#language.apply(settings.locale);
    if (!(await this.#passLanguageOn())) return false;
    await this.sendSchedule();
    return true;
  }

  /**
   * `settings` with the deferral in memory when that one is later. A deferral
   * only ever moves forward (the dialog's "later", the native side's
   * announcement); a save built from older settings must not move it back.
   */
  #withLatestDeferral(settings: Settings): Settings {
    const latest = this.#settings.catchUpDeferredUntil;
    return latest > settings.catchUpDeferredUntil ? { ...settings, catchUpDeferredUntil: latest } : settings;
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
      this.#settings = this.#withLatestDeferral(settings);
      this.#catchUpOpen = false;
      await this.sendSchedule();
      return true;
    });
  }

  // The language of the native side.

  /**
   * The one way the page's language reaches the native side (its tray and
   * notifications): `configure_native` with the resolved code, which every
   * schedule then carries too. It is passed on when the stored state is
   * adopted, after a settings save and after an import, and, in the main
   * window, whenever it changes (`followLanguage`). True unless refused; a
   * refusal is reported.
   */
  async #passLanguageOn(): Promise<boolean> {
    if (!this.#desktop) return true;
    try {
      await this.#bridge.invoke('configure_native', { locale: this.#language.current() });
      return true;
    } catch (error) {
      this.reportError(error);
      return false;
    }
  }

  /** Passes the language on, then publishes a schedule that carries it. */
  async #passLanguageOnAndPublish(): Promise<void> {
    if (this.#desktop && (await this.#passLanguageOn())) await this.sendSchedule();
  }

  /**
   * Main window: once the state is ready, and at every change of the language
   * in force after that (the system's languages change too), passes it on and
   * publishes. Returns the function that stops following.
   */
  followLanguage(): () => void {
    return $effect.root(() => {
      $effect(() => {
        void this.#language.current();
        if (this.#ready) untrack(() => void this.#passLanguageOnAndPublish());
      });
    });
  }

  /**
   * Replaces all data with a checked export file. Rejects with the write's
   * error, changing nothing in memory; the language and the schedule follow
   * once the data are adopted.
   */
  async importFile(file: ExportFile): Promise<void> {
    await this.#settingsWrites.run(() =>
      this.#recordWrites.run(async () => {
        const settings = normalizeSettings(file.settings);
        // The language's texts first: a failure then writes nothing.
        const loading = this.#loadLanguage(settings.locale);
        if (loading) await loading;
        if (this.#desktop) {
          await this.#bridge.invoke('import_data', { payload: file, id: uuidV7(this.#clock(), this.#random) });
        } else {
          for (const key of SECTION_KEYS) await this.#persistence.set(key, file[key]);
        }
        this.#place = file.place;
        this.#records = file.records;
        this.#tracking = file.tracking;
        this.#settings = settings;
        this.#language.apply(this.#settings.locale);
      }),
    );
    await this.#passLanguageOnAndPublish();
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
      days: this.calculationResult.days,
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

  // Hidden in the tray for days, the page ticks once a minute: enough for the
  // schedule to follow the date, a jump and the zone, without redrawing a
  // countdown nobody sees. Shown again, it reads the clock at once.
  #followVisibility({ every, visible, onVisibilityChange }: StoreDependencies): void {
    let stop = every(visible() ? TICK_MS : HIDDEN_TICK_MS, () => this.#tick());
    onVisibilityChange(() => {
      stop();
      const shown = visible();
      if (shown) this.#tick();
      stop = every(shown ? TICK_MS : HIDDEN_TICK_MS, () => this.#tick());
    });
  }

  /** Reads the clock now, as a tick does; the native events use it before they look at the time. */
  tickNow(): void {
    this.#tick();
  }

  #tick(): void {
    const before = this.todayKey;
    const time = this.#clock();
    const jumped = this.#watch.observe(time, this.#timeZone());
    this.#now = time;
    if (this.#ready && (jumped || this.todayKey !== before)) void this.sendSchedule();
  }

  /** Logs the error and shows the one error line. */
  reportError(error: unknown): void {
    this.#log(error);
    this.#failed = true;
  }
}
