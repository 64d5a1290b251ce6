// The main page's root rendered in jsdom around a store on the in-memory
// native side, for the screens' component tests.

import { render, type RenderResult } from '@testing-library/svelte';
import { tick } from 'svelte';
import App from '../src/main-page/App.svelte';
import { calendarScreen, catchUpDialog, settingsScreen } from '../src/main-page/later-screens.svelte.ts';
import type { CityRecord } from '../src/cities/city-search.ts';
import type { FakeNative } from './fake-native.ts';
import { settle, startStore, type Harness, type HarnessOptions } from './store-harness.ts';

/** A few catalogue rows, enough for the picker's searches. */
export const CITY_ROWS: CityRecord[] = [
  [104515, 'Mecca', 'Mecca', 'Makkah Region', 'Saudi Arabia', 'SA', 21.42664, 39.82563, 'Asia/Riyadh', 1_323_624],
  [109223, 'Medina', 'Medina', 'Al Madinah Region', 'Saudi Arabia', 'SA', 24.46861, 39.61417, 'Asia/Riyadh', 1_300_000],
  [2643743, 'London', 'London', 'England', 'United Kingdom', 'GB', 51.50853, -0.12574, 'Europe/London', 8_961_989],
];

export interface Screen extends Harness {
  view: RenderResult<typeof App>;
  /** Moves the clock and lets the screens follow. */
  at(time: number): Promise<void>;
}

/** Loads the store (seeded by `prepare`), then renders the root in a plain-browser frame. */
export async function renderApp(
  time: number,
  prepare: (native: FakeNative) => void = () => {},
  options: Pick<HarnessOptions, 'language'> = {},
): Promise<Screen> {
  // The screens the page loads when first opened, loaded here once, so that
  // a test's click shows them at once.
  await Promise.all([calendarScreen.load(), settingsScreen.load(), catchUpDialog.load()]);
  const harness = startStore({ time, zone: 'Asia/Riyadh', prepare, ...options });
  await harness.store.started;
  await settle();
  const view = render(App, { props: { store: harness.store, desktop: false } });
  await settle();
  await tick();
  return {
    ...harness,
    view,
    at: async (next) => {
      harness.tick(next);
      await settle();
      await tick();
    },
  };
}

/** Waits for the store's writes and the screens' updates. */
export async function flush(): Promise<void> {
  await settle();
  await settle();
  await tick();
}
