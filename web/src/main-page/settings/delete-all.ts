// Deleting all of the user's data on this device, then starting the page
// afresh so that a new state store loads the emptied state.

import { SECTION_KEYS } from '../../records/stored-state.ts';
import type { NativeBridge } from '../../state/native.ts';
import { storageKey, type KeyValueStorage } from '../../state/persistence.ts';

export interface DeleteAllDependencies {
  bridge: NativeBridge;
  /** Where a plain browser keeps the sections (null: nowhere that outlives the page). */
  storage: KeyValueStorage | null;
  reload: () => void;
}

/**
 * In the program: start at login off first (nothing would be left to say it
 * is on), then the database emptied. In a plain browser: the four sections
 * removed. Rejects with the failure and reloads nothing then.
 */
export async function deleteAllData({ bridge, storage, reload }: DeleteAllDependencies): Promise<void> {
  if (bridge.isDesktop) {
    await bridge.invoke('set_autostart', { enabled: false });
    await bridge.invoke('delete_all_data', {});
  } else if (storage) {
    for (const key of SECTION_KEYS) storage.removeItem(storageKey(key));
  }
  reload();
}
