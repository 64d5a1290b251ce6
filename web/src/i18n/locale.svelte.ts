// The language in force on this page: the user's choice, or the system's
// while the choice is "system". The root element follows it (lang, dir).

import { formattingLocaleOf, isRightToLeft, isSupportedLocale, systemLocale, type LocaleCode } from './languages.ts';

class LocaleStore {
  #code = $state<LocaleCode>('en');
  #preference = 'system';

  /** The resolved language code; reading it in a component re-renders on change. */
  get code(): LocaleCode {
    return this.#code;
  }

  /** The last preference applied: "system" or a language code. */
  get preference(): string {
    return this.#preference;
  }

  apply(preference: string, code: LocaleCode): void {
    this.#preference = preference;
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

/** Applies "system" or a language code; anything else means the system language. */
export function setLocalePreference(preference: string = 'system'): void {
  locale.apply(preference, isSupportedLocale(preference) ? preference : systemLocale());
}

export function currentLocale(): LocaleCode {
  return locale.code;
}

export function formattingLocale(): string {
  return formattingLocaleOf(locale.code);
}

setLocalePreference('system');
if (typeof window !== 'undefined') {
  window.addEventListener('languagechange', () => {
    if (locale.preference === 'system') setLocalePreference('system');
  });
}
