// The language in force on this page: the user's choice, or the system's
// while the choice is "system". The root element follows it (lang, dir). A
// language comes into force once its bundle is loaded, so that no text is
// ever drawn in a language whose texts are missing.

import {
  formattingLocaleOf,
  isBundleLoaded,
  isRightToLeft,
  isSupportedLocale,
  loadBundle,
  systemLocale,
  type LocaleCode,
} from './languages.ts';

class LocaleStore {
  #code = $state<LocaleCode>('en');
  #preference = 'system';
  /** Counts the requests: a bundle that arrives late never undoes a later choice. */
  #request = 0;

  /** The resolved language code; reading it in a component re-renders on change. */
  get code(): LocaleCode {
    return this.#code;
  }

  /** The last preference applied: "system" or a language code. */
  get preference(): string {
    return this.#preference;
  }

  /** At once when the bundle of `code` is loaded; else a promise that settles once it is in force. */
  apply(preference: string, code: LocaleCode): Promise<void> | undefined {
    this.#preference = preference;
    const request = ++this.#request;
    if (isBundleLoaded(code)) {
      this.#enter(code);
      return undefined;
    }
    return loadBundle(code).then(() => {
      if (request === this.#request) this.#enter(code);
    });
  }

  #enter(code: LocaleCode): void {
    this.#code = code;
    applyToDocument(code);
  }
}

function applyToDocument(code: LocaleCode): void {
  if (typeof document === 'undefined') return;
  const root = document.documentElement;
  root.lang = code;
  root.dir = isRightToLeft(code) ? 'rtl' : 'ltr';
}

export const locale = new LocaleStore();

/** The language a preference resolves to: a supported code, else the system language. */
export function resolveLocale(preference: string = 'system'): LocaleCode {
  return isSupportedLocale(preference) ? preference : systemLocale();
}

/**
 * Applies "system" or a language code; anything else means the system
 * language. Takes effect at once when that language's bundle is loaded;
 * otherwise returns a promise that settles once it has taken effect.
 */
export function setLocalePreference(preference: string = 'system'): Promise<void> | undefined {
  return locale.apply(preference, resolveLocale(preference));
}

/** Loads the bundle of the language `preference` resolves to: null when it is loaded already. */
export function loadLocale(preference: string = 'system'): Promise<void> | null {
  const code = resolveLocale(preference);
  return isBundleLoaded(code) ? null : loadBundle(code).then(() => undefined);
}

export function currentLocale(): LocaleCode {
  return locale.code;
}

export function formattingLocale(): string {
  return formattingLocaleOf(locale.code);
}

const reportFailure = (error: unknown): void => console.error(error);

/** Settles once the system language, the first in force, has its texts (a failure is logged). */
export const firstLocale: Promise<void> = Promise.resolve(setLocalePreference('system')).catch(reportFailure);

if (typeof window !== 'undefined') {
  window.addEventListener('languagechange', () => {
    if (locale.preference === 'system') setLocalePreference('system')?.catch(reportFailure);
  });
}
