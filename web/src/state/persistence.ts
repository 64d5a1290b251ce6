// Where the four sections live: in the program's database through the native
// commands, or, in a plain browser, in local storage under "quorvel:" and the
// section name. Each write replaces one whole section.

import { migrateExcused, type RecordMap } from '../records/record-model.ts';
import { SECTION_KEYS, type SectionKey } from '../records/stored-state.ts';
import { uuidV7, type RandomSource } from '../records/uuid.ts';
import type { LoadedSections } from '../bridge/contract.ts';
import type { NativeBridge } from './native.ts';

export type { LoadedSections };

export interface Persistence {
  load(): Promise<LoadedSections>;
  /** Rejects with the native error text (or the storage's error) and writes nothing then. */
  set(key: SectionKey, value: unknown): Promise<void>;
}

/** The part of the Web Storage interface used here. */
export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export const STORAGE_PREFIX = 'quorvel:';

export const storageKey = (key: SectionKey): string => STORAGE_PREFIX + key;

/** Through `load_state` and `save_state`; each save carries a fresh identifier. */
export function nativePersistence(bridge: NativeBridge, clock: () => number, random: RandomSource): Persistence {
  return {
    load: () => bridge.invoke('load_state', {}),
    set: async (key, value) => {
      await bridge.invoke('save_state', { key, value, id: uuidV7(clock(), random) });
    },
  };
}

function readJson(storage: KeyValueStorage, key: SectionKey): unknown {
  const text = storage.getItem(storageKey(key));
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * In local storage. Records of the older status "excused" are turned into
 * deleted "missed" records at load and written back at once.
 */
export function storagePersistence(storage: KeyValueStorage): Persistence {
  return {
    load: async () => {
      const sections: Record<SectionKey, unknown> = { place: null, settings: null, records: null, tracking: null };
      for (const key of SECTION_KEYS) sections[key] = readJson(storage, key);
      const records = sections.records;
      if (isPlainObject(records) && Object.values(records).every(isPlainObject)) {
        const migrated = migrateExcused(records as RecordMap);
        if (Object.keys(migrated).some((key) => migrated[key] !== records[key])) {
          storage.setItem(storageKey('records'), JSON.stringify(migrated));
        }
        sections.records = migrated;
      }
      return sections;
    },
    set: async (key, value) => {
      storage.setItem(storageKey(key), JSON.stringify(value));
    },
  };
}
