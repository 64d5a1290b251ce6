// An overlay page state with an in-memory native side, clock and ticker.

import { OverlayState, type OverlayCommand, type OverlayDependencies } from '../src/overlay/overlay-state.svelte.ts';

export const T0 = Date.UTC(2025, 2, 3, 12, 0);

export interface OverlayHarness {
  overlay: OverlayState;
  /** Delivers a native event to the listener the page registered. */
  emit(event: string, payload: unknown): void;
  calls: { command: OverlayCommand; args: unknown }[];
  errors: unknown[];
  locales: string[];
  listening(): string[];
  /** Moves the clock and runs the ticker once. */
  advance(ms: number): void;
  /** Shows or hides the page, as its window is shown or hidden. */
  setVisible(visible: boolean): void;
  /** How many tickers run now. */
  ticking(): number;
  set reduced(value: boolean);
  /** Makes `afterRender` wait until `render()` is called. */
  holdRender(): { render(): void };
  failCommands(error: string | null): void;
  stopped(): boolean;
}

export function overlayHarness(
  setLocale: (code: string) => void = () => {},
  loadLocale?: OverlayDependencies['loadLocale'],
): OverlayHarness {
  const handlers = new Map<string, (payload: unknown) => void>();
  const calls: OverlayHarness['calls'] = [];
  const errors: unknown[] = [];
  const locales: string[] = [];
  let time = T0;
  let tickers: (() => void)[] = [];
  let reduced = false;
  let failure: string | null = null;
  let pending: Promise<void> | null = null;
  let stopped = false;
  let visible = true;
  let visibilityListeners: (() => void)[] = [];
  const deps: OverlayDependencies = {
    listen: async (event, handler) => {
      // Tests deliver any value, also one the native side never sends.
      handlers.set(event, handler as (payload: unknown) => void);
      return () => handlers.delete(event);
    },
    invoke: async (command, args) => {
      calls.push({ command, args });
      if (failure !== null) throw failure;
      return null;
    },
    clock: () => time,
    every: (_, tick) => {
      tickers.push(tick);
      return () => {
        stopped = true;
        tickers = tickers.filter((entry) => entry !== tick);
      };
    },
    visible: () => visible,
    onVisibilityChange: (changed) => {
      visibilityListeners.push(changed);
      return () => (visibilityListeners = visibilityListeners.filter((entry) => entry !== changed));
    },
    reducedMotion: () => reduced,
    afterRender: () => pending ?? Promise.resolve(),
    setLocale: (code) => {
      locales.push(code);
      setLocale(code);
    },
    loadLocale,
    log: (error) => errors.push(error),
  };
  return {
    overlay: new OverlayState(deps),
    emit: (event, payload) => handlers.get(event)?.(payload),
    calls,
    errors,
    locales,
    listening: () => [...handlers.keys()].sort(),
    advance: (ms) => {
      time += ms;
      for (const tick of tickers) tick();
    },
    setVisible: (value) => {
      visible = value;
      for (const changed of visibilityListeners) changed();
    },
    ticking: () => tickers.length,
    set reduced(value: boolean) {
      reduced = value;
    },
    holdRender: () => {
      let release = () => {};
      pending = new Promise<void>((resolve) => (release = resolve));
      return {
        render: () => {
          pending = null;
          release();
        },
      };
    },
    failCommands: (error) => (failure = error),
    stopped: () => stopped,
  };
}

export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export const reminderPayload = (prayer: string, kind: string, start: number, end: number, locale = 'en') => ({
  window: { date: '2025-03-03', prayer, start, displayTime: '12:00', end, marked: false, ramadan: false },
  kind,
  nextAt: end,
  locale,
});
