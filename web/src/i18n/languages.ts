// The twelve languages, their bundles and which of them the platform prefers.

import languages from '../../../shared/languages.json';

/** A language code of shared/languages.json, the list the native side reads too; `isSupportedLocale` tells. */
export type LocaleCode = string;

export type MessageBundle = Readonly<Record<string, string>>;

/** The language picker's entries, in its order, each named in its own language. */
export const LANGUAGES: readonly { code: LocaleCode; name: string }[] = languages;

const CODES: ReadonlySet<string> = new Set(LANGUAGES.map((language) => language.code));
const RIGHT_TO_LEFT: ReadonlySet<LocaleCode> = new Set<LocaleCode>(['ar', 'ur', 'fa']);

// The native program compiles in the very same files. Each is a script of
// its own, loaded when its language comes into force: a page parses one
// bundle, not twelve.
const bundleFiles = import.meta.glob<MessageBundle>('../../../locales/*.json', { import: 'default' });

const codeOfFile = (path: string): string => path.slice(path.lastIndexOf('/') + 1).replace(/\.json$/, '');

const bundleLoaders = new Map<string, () => Promise<MessageBundle>>(
  Object.entries(bundleFiles).map(([path, load]) => [codeOfFile(path), load]),
);

/** Language code → its bundle, for the languages loaded so far. */
const loadedBundles = new Map<string, MessageBundle>();
const loadingBundles = new Map<string, Promise<MessageBundle>>();

/** Whether the bundle of `code` is loaded, so that its texts can be drawn at once. */
export function isBundleLoaded(code: string): boolean {
  return loadedBundles.has(code);
}

/** Loads the bundle of `code` once; a failed load is tried again at the next call. */
export function loadBundle(code: string): Promise<MessageBundle> {
  const loaded = loadedBundles.get(code);
  if (loaded) return Promise.resolve(loaded);
  const load = bundleLoaders.get(code);
  if (!load) return Promise.reject(new RangeError(`No message bundle for "${code}"`));
  let loading = loadingBundles.get(code);
  if (!loading) {
    loading = load().then(
      (bundle) => {
        loadedBundles.set(code, bundle);
        loadingBundles.delete(code);
        return bundle;
      },
      (error: unknown) => {
        loadingBundles.delete(code);
        throw error;
      },
    );
    loadingBundles.set(code, loading);
  }
  return loading;
}

/** Every bundle, English first (the checks of the bundles, and tests). */
export async function loadAllBundles(): Promise<Readonly<Record<string, MessageBundle>>> {
  const codes = ['en', ...[...bundleLoaders.keys()].filter((code) => code !== 'en')];
  const bundles = await Promise.all(codes.map((code) => loadBundle(code)));
  return Object.fromEntries(codes.map((code, index) => [code, bundles[index] ?? {}]));
}

export function isSupportedLocale(value: unknown): value is LocaleCode {
  return typeof value === 'string' && CODES.has(value);
}

export function isRightToLeft(code: LocaleCode): boolean {
  return RIGHT_TO_LEFT.has(code);
}

/** The locale numbers, dates and times are written in: Arabic with Arabic-Indic digits. */
export function formattingLocaleOf(code: LocaleCode): string {
  return code === 'ar' ? 'ar-u-nu-arab' : code;
}

function platformLanguages(): readonly string[] {
  const languages = globalThis.navigator?.languages;
  return languages && languages.length > 0 ? languages : ['en'];
}

/** The first preferred language whose primary subtag is one of ours, else English. */
export function systemLocale(languages: readonly string[] = platformLanguages()): LocaleCode {
  for (const tag of languages) {
    const primary = tag.split('-')[0]?.toLowerCase();
    if (isSupportedLocale(primary)) return primary;
  }
  return 'en';
}

/**
 * The template of `key` in `code`, else in English when that is loaded (every
 * shipped bundle holds every English key: the bundle checks), else none.
 */
export function findTemplate(code: string, key: string): string | undefined {
  for (const language of [code, 'en']) {
    const bundle = loadedBundles.get(language);
    if (bundle && Object.hasOwn(bundle, key)) return bundle[key];
  }
  return undefined;
}
