// A state store wired to the in-memory native side, a clock the test sets, a
// ticker the test drives and a language that follows the settings.

import { isSupportedLocale, type LocaleCode } from '../src/i18n/languages.ts';
import type { NativeBridge } from '../src/state/native.ts';
import type { LanguageControl } from '../src/state/store-dependencies.ts';
import type { KeyValueStorage } from '../src/state/persistence.ts';
import { StateStore } from '../src/state/state-store.svelte.ts';
import { FakeNative } from './fake-native.ts';
import { countingRandom } from './fixtures.ts';

export interface Harness {
  store: StateStore;
  native: FakeNative;
  errors: unknown[];
  /** Sets the clock (epoch ms). */
  setTime(time: number): void;
  now(): number;
  setZone(zone: string): void;
  /** One tick of the running ticker at the given time. */
  tick(time: number): void;
  /** The running ticker's interval in ms; null when none runs. */
  tickerMs(): number | null;
  /** Shows or hides the page at the given time, as the window manager does. */
  setVisible(shown: boolean, time: number): void;
}

export interface HarnessOptions {
  time: number;
  zone?: string;
  native?: FakeNative;
  /** Replaces the native side, for the plain-browser mode. */
  bridge?: NativeBridge;
  storage?: KeyValueStorage | null;
  /** Runs before the store starts, such as to hold its load. */
  prepare?: (native: FakeNative) => void;
  /** The page's own language in place of one that only follows the settings. */
  language?: LanguageControl;
  /** The page starts hidden (the program started in the tray). */
  hidden?: boolean;
}

export function startStore(options: HarnessOptions): Harness {
  let time = options.time;
  let zone = options.zone ?? 'UTC';
  let ticker: { ms: number; tick: () => void } | null = null;
  let shown = !options.hidden;
  let visibilityChanged = (): void => {};
  let code: LocaleCode = 'en';
  const clock = (): number => time;
  const native = options.native ?? new FakeNative(clock);
  const errors: unknown[] = [];
  options.prepare?.(native);
  const store = new StateStore({
    bridge: options.bridge ?? native,
    clock,
    random: countingRandom(1000),
    timeZone: () => zone,
    storage: options.storage ?? null,
    every: (ms, tick) => {
      const running = { ms, tick };
      ticker = running;
      return () => {
        if (ticker === running) ticker = null;
      };
    },
    visible: () => shown,
    onVisibilityChange: (changed) => {
      visibilityChanged = changed;
      return () => (visibilityChanged = () => {});
    },
    language: options.language ?? {
      apply: (preference) => (code = isSupportedLocale(preference) ? preference : 'en'),
      current: () => code,
    },
    log: (error) => errors.push(error),
  });
  return {
    store,
    native,
    errors,
    setTime: (next) => (time = next),
    now: () => time,
    setZone: (next) => (zone = next),
    tick: (next) => {
      time = next;
      ticker?.tick();
    },
    tickerMs: () => ticker?.ms ?? null,
    setVisible: (next, at) => {
      time = at;
      shown = next;
      visibilityChanged();
    },
  };
}

/** Lets every pending promise and the fake's replies run. */
export const settle = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/** A bridge for a plain browser: nothing of it may be called. */
export const browserBridge: NativeBridge = {
  isDesktop: false,
  invoke: () => Promise.reject(new Error('no native side in a plain browser')),
  listen: () => Promise.reject(new Error('no native side in a plain browser')),
};

export function memoryStorage(entries: Record<string, string> = {}): KeyValueStorage & { items: Map<string, string> } {
  const items = new Map(Object.entries(entries));
  return {
    items,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
  };
}
