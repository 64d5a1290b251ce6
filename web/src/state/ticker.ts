// What the one-second ticker watches besides the time itself: a jump of the
// clock (the machine slept, or the clock was set) and a change of the
// system's time zone. Either makes the published schedule stale.

/** A gap between ticks longer than this, or a negative one, is a jump. */
export const CLOCK_JUMP_MS = 300_000;
export const TICK_MS = 1000;
/**
 * The pace while the page is hidden: nothing is drawn for anyone, but the
 * date at the place, a jump and a zone change must still republish the
 * schedule. Well under CLOCK_JUMP_MS, so that a late tick is no jump.
 */
export const HIDDEN_TICK_MS = 60_000;

export class ClockWatch {
  #last: number;
  #zone: string;

  constructor(now: number, zone: string) {
    this.#last = now;
    this.#zone = zone;
  }

  /** Notes this tick; true when the clock jumped or the zone changed since the previous one. */
  observe(now: number, zone: string): boolean {
    const gap = now - this.#last;
    const changed = gap > CLOCK_JUMP_MS || gap < 0 || zone !== this.#zone;
    this.#last = now;
    this.#zone = zone;
    return changed;
  }
}

/** The runtime's resolved time zone; it follows the system's. */
export function systemTimeZone(): string {
  return new Intl.DateTimeFormat().resolvedOptions().timeZone;
}
