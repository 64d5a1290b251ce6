// The page's interval timer and whether the page can be seen, as the state
// store and the overlay take them: both tick only while their window shows.

export interface PageTime {
  /** Calls `tick` every `ms` until the returned function is called. */
  every: (ms: number, tick: () => void) => () => void;
  /** Whether the page can be seen now (its window shown). */
  visible: () => boolean;
  /** Calls `changed` whenever the page is shown or hidden, until the returned function is called. */
  onVisibilityChange: (changed: () => void) => () => void;
}

export const pageTime: PageTime = {
  every: (ms, tick) => {
    const timer = setInterval(tick, ms);
    return () => clearInterval(timer);
  },
  visible: () => document.visibilityState === 'visible',
  onVisibilityChange: (changed) => {
    document.addEventListener('visibilitychange', changed);
    return () => document.removeEventListener('visibilitychange', changed);
  },
};
