// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { systemLocale } from './languages.ts';
import { currentLocale, formattingLocale, locale, setLocalePreference } from './locale.svelte.ts';

function preferLanguages(languages: string[]): void {
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(languages);
}

afterEach(() => {
  vi.restoreAllMocks();
  setLocalePreference('en');
});

describe('systemLocale', () => {
  it.each([
    [['pt-BR', 'fr-CA', 'en'], 'fr'],
    [['AR-EG'], 'ar'],
    [['zh-Hans'], 'en'],
    [[], 'en'],
    [['ms_MY', 'bn-BD'], 'bn'],
  ])('%j gives %s', (languages, code) => {
    expect(systemLocale(languages)).toBe(code);
  });
});

describe('setLocalePreference', () => {
  it('takes a supported code, else the system language', () => {
    preferLanguages(['ru-RU', 'en']);
    setLocalePreference('de');
    expect(currentLocale()).toBe('de');
    expect(locale.preference).toBe('de');
    setLocalePreference('xx');
    expect(currentLocale()).toBe('ru');
    setLocalePreference('DE');
    expect(currentLocale()).toBe('ru');
    setLocalePreference();
    expect(currentLocale()).toBe('ru');
    expect(locale.preference).toBe('system');
  });

  it('sets the language and direction of the page', () => {
    setLocalePreference('fa');
    expect(document.documentElement.lang).toBe('fa');
    expect(document.documentElement.dir).toBe('rtl');
    setLocalePreference('tr');
    expect(document.documentElement.lang).toBe('tr');
    expect(document.documentElement.dir).toBe('ltr');
  });

  it('writes Arabic with Arabic-Indic digits and the others with their own', () => {
    setLocalePreference('ar');
    expect(formattingLocale()).toBe('ar-u-nu-arab');
    setLocalePreference('ur');
    expect(formattingLocale()).toBe('ur');
  });

  it('follows a change of the system languages only while the choice is "system"', () => {
    preferLanguages(['es']);
    setLocalePreference('system');
    expect(currentLocale()).toBe('es');
    preferLanguages(['id']);
    window.dispatchEvent(new Event('languagechange'));
    expect(currentLocale()).toBe('id');
    setLocalePreference('fr');
    preferLanguages(['ru']);
    window.dispatchEvent(new Event('languagechange'));
    expect(currentLocale()).toBe('fr');
  });
});
