// What the settings screen reaches beyond the state store: the update state,
// the native bridge, the file download, local storage, the page reload and
// new browser tabs. The page passes the real ones; tests their own.

import { downloadText, nativeSave, type Download } from '../../state/data-actions.svelte.ts';
import { nativeBridge, type NativeBridge } from '../../state/native.ts';
import type { KeyValueStorage } from '../../state/persistence.ts';
import type { OpenWindow } from './links.ts';
import { updaterStore, type UpdaterStore } from './updater-store.svelte.ts';

export interface SettingsServices {
  updates: UpdaterStore;
  bridge: NativeBridge;
  download: Download;
  /** Where a plain browser keeps the sections; null when the page may not use it. */
  storage: KeyValueStorage | null;
  reload: () => void;
  openWindow: OpenWindow;
}

function pageStorage(): KeyValueStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // Refused for opaque origins.
    return null;
  }
}

export function pageServices(): SettingsServices {
  return {
    updates: updaterStore,
    bridge: nativeBridge,
    download: nativeBridge.isDesktop ? nativeSave(nativeBridge) : downloadText,
    storage: pageStorage(),
    reload: () => location.reload(),
    openWindow: (url, target, features) => window.open(url, target, features),
  };
}
