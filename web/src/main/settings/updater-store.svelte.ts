// Stand-in for the page's update state; the update panel replaces this file.
// The root connects it while it is mounted.

export const updaterStore = {
  /** Starts following the update status; the returned function stops it. */
  connect(): () => void {
    return () => {};
  },
};
