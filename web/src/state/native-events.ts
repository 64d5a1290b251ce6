// The main page's listeners for the events of the native side. They are
// registered once the stored state is adopted and stay for the life of the
// page. Events sent to the overlay under the same names reach them too.

import type { NativeBridge } from './native.ts';

/** What the events act on: the state store. */
export interface NativeEventTarget {
  readonly fastingDue: boolean;
  readonly catchUpVisible: boolean;
  catchUpOpen: boolean;
  /** Reads the clock now: a hidden page ticks seldom, and the native side sends these at the instant they fall due. */
  tickNow(): void;
  adoptDeferral(until: unknown): void;
  refreshSchedule(): Promise<void>;
  reloadRecords(): Promise<void>;
  reportError(error: unknown): void;
}

/**
 * Registers the five listeners that schedules depend on together, then calls
 * `onReady`; "records-changed" on its own, so that its failure stops nothing
 * else. A failed registration is reported; if one of the five fails,
 * `onReady` is never called.
 */
export async function registerNativeListeners(
  bridge: NativeBridge,
  target: NativeEventTarget,
  onReady: () => void,
): Promise<void> {
  const five = Promise.all([
    bridge.listen('fasting-review', () => {
      target.tickNow();
      if (target.fastingDue) target.catchUpOpen = true;
    }),
    bridge.listen('catch-up', () => {
      target.tickNow();
      if (target.catchUpVisible) target.catchUpOpen = true;
    }),
    bridge.listen('catch-up-deferred', (until) => target.adoptDeferral(until)),
    bridge.listen('open-catch-up', () => {
      target.catchUpOpen = true;
    }),
    bridge.listen('schedule-request', () => void target.refreshSchedule()),
  ]).then(onReady, (error: unknown) => target.reportError(error));
  const recordsChanged = bridge
    .listen('records-changed', () => void target.reloadRecords())
    .catch((error: unknown) => target.reportError(error));
  await Promise.all([five, recordsChanged]);
}
