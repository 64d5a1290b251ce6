// One screen of the main page rendered in jsdom on its own, inside a store on
// the in-memory native side (desktop) or on local storage (plain browser).

import { tick } from 'svelte';
import { vi, type Mock } from 'vitest';
import type { OpenWindow } from '../src/main-page/settings/links.ts';
import type { SettingsServices } from '../src/main-page/settings/settings-services.ts';
import { UpdaterStore } from '../src/main-page/settings/updater-store.svelte.ts';
import { storeContext } from '../src/main-page/store-context.ts';
import type { Download } from '../src/state/data-actions.svelte.ts';
import type { LanguageControl } from '../src/state/store-dependencies.ts';
import { storageKey } from '../src/state/persistence.ts';
import type { StateStore } from '../src/state/state-store.svelte.ts';
import { FakeNative } from './fake-native.ts';
import { FakeUpdater } from './fake-updater.ts';
import { MAKKAH } from './fixtures.ts';
import { browserBridge, memoryStorage, settle, startStore, type Harness } from './store-harness.ts';

export interface ViewOptions {
  time: number;
  /** Inside the program (the in-memory native side) or a plain browser (local storage). */
  desktop?: boolean;
  /** Seeds the native side before the store loads (desktop). */
  prepare?: (native: FakeNative) => void;
  /** Seeds local storage before the store loads (plain browser), by section. */
  stored?: Record<string, unknown>;
  updaterStatus?: unknown;
  /** Where the updater says updates come from; the update store follows the updater when it is given. */
  updaterSource?: string;
  /** The page's own language in place of one that only follows the settings. */
  language?: LanguageControl;
}

export interface TestServices extends SettingsServices {
  download: Mock<Download>;
  reload: Mock<() => void>;
  openWindow: Mock<OpenWindow>;
}

export interface ViewSetup extends Harness {
  services: TestServices;
  storage: ReturnType<typeof memoryStorage>;
  updater: FakeUpdater;
  /** The context a screen is rendered with: the store. */
  context: Map<symbol, StateStore>;
}

/** Loads the store with Makkah as the place, then renders the screen through `mount`. */
export async function renderView<T>(
  options: ViewOptions,
  mount: (setup: ViewSetup) => T,
): Promise<ViewSetup & { view: T }> {
  const desktop = options.desktop ?? false;
  const storage = memoryStorage();
  if (!desktop) {
    storage.setItem(storageKey('place'), JSON.stringify(MAKKAH));
    for (const [key, value] of Object.entries(options.stored ?? {}))
      storage.setItem(`quorvel:${key}`, JSON.stringify(value));
  }
  const harness = startStore({
    time: options.time,
    zone: 'Asia/Riyadh',
    ...(options.language ? { language: options.language } : {}),
    ...(desktop
      ? {
          prepare: (native: FakeNative) => {
            native.place = { ...MAKKAH };
            options.prepare?.(native);
          },
        }
      : { bridge: browserBridge, storage }),
  });
  await harness.store.started;
  await settle();
  const updater = new FakeUpdater(
    options.updaterStatus ?? { phase: 'idle', version: null, percent: null, error: null },
    desktop,
  );
  const updates = new UpdaterStore(updater, () => {});
  if (options.updaterSource !== undefined) {
    updater.source = options.updaterSource;
    updates.connect();
    await settle();
  }
  const services: TestServices = {
    updates,
    bridge: desktop ? harness.native : browserBridge,
    download: vi.fn<Download>(),
    storage: desktop ? null : storage,
    reload: vi.fn<() => void>(),
    openWindow: vi.fn<OpenWindow>(),
  };
  const setup: ViewSetup = { ...harness, services, storage, updater, context: storeContext(harness.store) };
  const view = mount(setup);
  await settle();
  await tick();
  return { ...setup, view };
}
