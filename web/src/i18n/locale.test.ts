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

describe('a language whose bundle is not loaded yet', () => {
  // Fresh modules: on a page nothing but the system language is loaded at first.
  async function freshPage() {
    vi.resetModules();
    const languages = await import('./languages.ts');
    const page = await import('./locale.svelte.ts');
    await page.firstLocale;
    return { ...languages, ...page };
  }

  it('loads only the language in force, and comes into force once its bundle is in', async () => {
    preferLanguages(['tr-TR']);
    const page = await freshPage();
    expect(page.currentLocale()).toBe('tr');
    expect(page.LANGUAGES.map((l) => l.code).filter(page.isBundleLoaded)).toEqual(['tr']);

    const pending = page.setLocalePreference('fa');
    expect(pending).toBeInstanceOf(Promise);
    expect([page.currentLocale(), document.documentElement.dir]).toEqual(['tr', 'ltr']);
    expect(page.locale.preference).toBe('fa');
    await pending;
    expect([page.currentLocale(), document.documentElement.lang, document.documentElement.dir]).toEqual([
      'fa',
      'fa',
      'rtl',
    ]);
    // A loaded language takes effect at once.
    expect(page.setLocalePreference('tr')).toBeUndefined();
    expect(page.currentLocale()).toBe('tr');
    expect(page.LANGUAGES.map((l) => l.code).filter(page.isBundleLoaded)).toEqual(['fa', 'tr']);
  });

  it('never lets a bundle that arrives late undo a later choice', async () => {
    preferLanguages(['en']);
    const page = await freshPage();
    const late = page.setLocalePreference('ru');
    const later = page.setLocalePreference('de');
    await Promise.all([late, later]);
    expect(page.currentLocale()).toBe('de');
    page.setLocalePreference('bn');
    expect(page.setLocalePreference('system')).toBeUndefined();
    await page.loadBundle('bn');
    expect(page.currentLocale()).toBe('en');
  });

  it('loads a bundle once and names an unknown language', async () => {
    const page = await freshPage();
    expect(page.loadLocale('en')).toBeNull();
    const [first, second] = [page.loadBundle('ms'), page.loadBundle('ms')];
    expect(await first).toBe(await second);
    await expect(page.loadBundle('xx')).rejects.toThrow('No message bundle for "xx"');
  });
});
