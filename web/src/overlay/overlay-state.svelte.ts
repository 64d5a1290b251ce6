// The overlay page's state: what the last native event asked to show. The
// page never asks the native side for anything; it reports the pill's size
// and, under reduced motion, asks for a confirmation to end sooner. It never
// hides its window: the native side ends every showing.

import type { CommandArgs, CommandReply, EventName, EventPayload } from '../bridge/contract.ts';
import type { PrayerName } from '../calc/methods.ts';
import {
  confirmationRecord,
  drawnPill,
  eventLanguage,
  readCatchUp,
  readLocaleChanged,
  readMarked,
  readReminder,
  type DrawnPill,
  type ShownReminder,
} from './overlay-events.ts';
import type { PageTime } from '../state/page-time.ts';
import { sameSize, windowSizeFor, type Size } from './pill-geometry.ts';

export const OVERLAY_EVENTS = [
  'reminder',
  'catch-up',
  'marked',
  'locale-changed',
] as const satisfies readonly EventName[];
export type OverlayEvent = (typeof OVERLAY_EVENTS)[number];

export type OverlayCommand = 'resize_overlay' | 'reduce_confirmation_motion';
export type OverlayCommandArgs = { [C in OverlayCommand]: CommandArgs<C> };

export const TICK_MS = 1000;

export interface OverlayDependencies extends PageTime {
  /** Resolves with a function that stops listening once the listener is registered. */
  listen<E extends OverlayEvent>(event: E, handler: (payload: EventPayload<E>) => void): Promise<() => void>;
  invoke<C extends OverlayCommand>(command: C, args: OverlayCommandArgs[C]): Promise<CommandReply<C>>;
  /** Epoch milliseconds. */
  clock: () => number;
  /** The system asks for reduced motion. */
  reducedMotion: () => boolean;
  /** Resolves once the page has drawn the state as it is now. */
  afterRender: () => Promise<void>;
  /** Applies a language code ("system" or anything unknown: the system's). */
  setLocale: (preference: string) => void;
  /** Loads the texts of the language `preference` resolves to; null when they are loaded. */
  loadLocale?: (preference: string) => Promise<void> | null;
  log: (error: unknown) => void;
}

export class OverlayState {
  readonly #deps: OverlayDependencies;
  #reminder = $state.raw<ShownReminder | null>(null);
  #prayers = $state.raw<readonly PrayerName[] | null>(null);
  #confirmed = $state(false);
  #now = $state(0);
  /** The generation of the last "marked" acted on. */
  #lastGeneration = -1;
  #lastSize: Size | null = null;
  /** The last event still waiting for its language's texts, if any. */
  #waiting: Promise<void> | null = null;
  /** A language the native side changed to while the window was hidden. */
  #hiddenLocale: string | null = null;
  #drawn = $derived(
    drawnPill({ reminder: this.#reminder, prayers: this.#prayers, confirmed: this.#confirmed, now: this.#now }),
  );

  constructor(dependencies: OverlayDependencies) {
    this.#deps = dependencies;
    this.#now = dependencies.clock();
  }

  get reminder(): ShownReminder | null {
    return this.#reminder;
  }
  get prayers(): readonly PrayerName[] | null {
    return this.#prayers;
  }
  get confirmed(): boolean {
    return this.#confirmed;
  }
  get now(): number {
    return this.#now;
  }
  /** The fasting question, a pill, or nothing. */
  get drawn(): DrawnPill {
    return this.#drawn;
  }

  /** Starts the ticker and listens to the four events; the returned function undoes both. */
  start(): () => void {
    const deps = this.#deps;
    let stopped = false;
    const unlisteners: (() => void)[] = [];
    const handlers: Record<OverlayEvent, (payload: unknown) => void> = {
      reminder: (payload) => this.showReminder(payload),
      'catch-up': (payload) => this.showCatchUp(payload),
      marked: (payload) => void this.showMarked(payload),
      'locale-changed': (payload) => this.changeLocale(payload),
    };
    for (const event of OVERLAY_EVENTS) {
      deps
        .listen(event, (payload) => this.#inTurn(eventLanguage(event, payload), () => handlers[event](payload)))
        .then((unlisten) => (stopped ? unlisten() : unlisteners.push(unlisten)), deps.log);
    }
    // Between showings the window is hidden with its last pill still drawn:
    // tick only while it can be seen, and read the clock as soon as it shows
    // again, so that the countdown the user sees is never stale.
    let stopTicker: (() => void) | null = null;
    const followVisibility = (): void => {
      stopTicker?.();
      stopTicker = null;
      if (stopped || !deps.visible()) return;
      this.#applyHiddenLocale();
      this.#now = deps.clock();
      stopTicker = deps.every(TICK_MS, () => (this.#now = deps.clock()));
    };
    followVisibility();
    const stopFollowing = deps.onVisibilityChange(followVisibility);
    return () => {
      stopped = true;
      stopFollowing();
      stopTicker?.();
      for (const unlisten of unlisteners.splice(0)) unlisten();
    };
  }

  // An event in a language whose texts are not loaded yet is shown once they
  // are, and the events after it wait their turn: a pill is never drawn in
  // another language first. Texts that fail to load leave the language as it was.
  #inTurn(language: string | null, show: () => void): void {
    const loading = language === null ? null : (this.#deps.loadLocale?.(language) ?? null);
    if (!loading && !this.#waiting) return show();
    const turn: Promise<void> = Promise.all([this.#waiting, loading?.catch(this.#deps.log)])
      .then(show)
      .catch(this.#deps.log)
      .finally(() => {
        if (this.#waiting === turn) this.#waiting = null;
      });
    this.#waiting = turn;
  }

  showReminder(payload: unknown): void {
    const event = readReminder(payload);
    if (!event) return this.#deps.log(new TypeError('Unreadable "reminder" event'));
    this.#setEventLocale(event.locale);
    this.#confirmed = false;
    this.#prayers = null;
    this.#reminder = { window: event.window, kind: event.kind, nextAt: event.nextAt };
    this.#now = this.#deps.clock();
  }

  showCatchUp(payload: unknown): void {
    const event = readCatchUp(payload);
    if (!event) return this.#deps.log(new TypeError('Unreadable "catch-up" event'));
    this.#setEventLocale(event.locale ?? 'system');
    this.#confirmed = false;
    this.#reminder = null;
    this.#prayers = event.prayers;
  }

  /** Resolves once the confirmation is shown, or was passed over. */
  async showMarked(payload: unknown): Promise<void> {
    const event = readMarked(payload);
    if (!event) return this.#deps.log(new TypeError('Unreadable "marked" event'));
    this.#setEventLocale(event.locale);
    // A repeated delivery must not restart the confirmation.
    if (event.generation === this.#lastGeneration) return;
    this.#lastGeneration = event.generation;
    if (this.#confirmed) {
      // Drawn once unconfirmed, the next confirmation starts its animation anew.
      this.#confirmed = false;
      await this.#deps.afterRender();
      if (this.#lastGeneration !== event.generation) return;
    }
    const [first] = event.prayers;
    if (first === undefined) return;
    this.#prayers = event.prayers.length > 1 ? event.prayers : null;
    this.#reminder = confirmationRecord(first);
    this.#confirmed = true;
    if (this.#deps.reducedMotion()) {
      // Without the fade-out the confirmation would stand still until the
      // native timer ends it: end it sooner instead.
      this.#deps.invoke('reduce_confirmation_motion', { generation: event.generation }).catch(this.#deps.log);
    }
  }

  changeLocale(payload: unknown): void {
    const code = readLocaleChanged(payload);
    if (code === null) return this.#deps.log(new TypeError('Unreadable "locale-changed" event'));
    // Hidden, the last pill would only be drawn anew for nobody, and each
    // such drawing leaves the engine garbage it keeps for long: the language
    // comes into force when something shows (every showing's event carries
    // its own language as well).
    if (!this.#deps.visible()) {
      this.#hiddenLocale = code;
      return;
    }
    this.#useLocale(code);
  }

  /** An event's own language wins over one changed to while hidden. */
  #setEventLocale(code: string | null): void {
    if (code === null) this.#applyHiddenLocale();
    else this.#useLocale(code);
  }

  #applyHiddenLocale(): void {
    if (this.#hiddenLocale !== null) this.#useLocale(this.#hiddenLocale);
  }

  #useLocale(code: string): void {
    this.#hiddenLocale = null;
    this.#deps.setLocale(code);
  }

  /** Fits the window to a pill of the measured size. */
  resize(measured: Size): void {
    const size = windowSizeFor(measured);
    if (sameSize(this.#lastSize, size)) return;
    this.#lastSize = size;
    this.#deps.invoke('resize_overlay', size).catch((error: unknown) => {
      // The window keeps its size: ask again at the next report.
      if (this.#lastSize === size) this.#lastSize = null;
      this.#deps.log(error);
    });
  }
}
