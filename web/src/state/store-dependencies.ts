// What the state store takes from its surroundings: the bridge, the clock,
// the random source, the time zone, local storage, the ticker, whether the
// page is shown, the language and the console. Tests pass their own; the page passes the real ones.

import { currentLocale, loadLocale, setLocalePreference } from '../i18n/locale.svelte.ts';
import type { LocaleCode } from '../i18n/languages.ts';
import { secureRandom, type RandomSource } from '../records/uuid.ts';
import { nativeBridge, type NativeBridge } from './native.ts';
import type { KeyValueStorage } from './persistence.ts';
import { pageTime, type PageTime } from './page-time.ts';
import { systemTimeZone } from './ticker.ts';

/** The language in force and how to change it. */
export interface LanguageControl {
  /** Applies "system" or a language code; anything else means the system language. */
  apply(preference: string): void;
  current(): LocaleCode;
  /**
   * Loads the texts of the language `preference` resolves to, so that
   * applying it then takes effect at once; null when they are loaded.
   */
  load?(preference: string): Promise<void> | null;
}

export interface StoreDependencies extends PageTime {
  bridge: NativeBridge;
  /** Epoch milliseconds. */
  clock: () => number;
  random: RandomSource;
  /** The runtime's resolved time zone. */
  timeZone: () => string;
  /** Where the sections live outside the program; unused inside it. */
  storage: KeyValueStorage | null;
  language: LanguageControl;
  log: (error: unknown) => void;
}

/** Storage for a page that has none (such as a sandboxed frame): lost on reload. */
export function memoryStorage(): KeyValueStorage {
  const items = new Map<string, string>();
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
  };
}

function localStorageOrNull(): KeyValueStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // Access to local storage can be refused (such as for opaque origins).
    return null;
  }
}

/** The page's real clock, random source, bridge, storage and ticker. */
export function pageDependencies(): StoreDependencies {
  return {
    bridge: nativeBridge,
    clock: () => Date.now(),
    random: secureRandom,
    timeZone: systemTimeZone,
    storage: localStorageOrNull(),
    ...pageTime,
    language: { apply: setLocalePreference, current: currentLocale, load: loadLocale },
    log: (error) => console.error(error),
  };
}
