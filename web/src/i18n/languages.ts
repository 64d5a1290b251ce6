// The twelve languages, their bundles and which of them the platform prefers.

import languages from '../../../shared/languages.json';

/** A language code of shared/languages.json, the list the native side reads too; `isSupportedLocale` tells. */
export type LocaleCode = string;

export type MessageBundle = Readonly<Record<string, string>>;

/** The language picker's entries, in its order, each named in its own language. */
export const LANGUAGES: readonly { code: LocaleCode; name: string }[] = languages;

const CODES: ReadonlySet<string> = new Set(LANGUAGES.map((language) => language.code));
const RIGHT_TO_LEFT: ReadonlySet<LocaleCode> = new Set<LocaleCode>(['ar', 'ur', 'fa']);

// The native program compiles in the very same files.
const bundleFiles = import.meta.glob<MessageBundle>('../../../locales/*.json', {
  eager: true,
  import: 'default',
});

function registerBundles(): Readonly<Record<string, MessageBundle>> {
  const byCode = new Map<string, MessageBundle>();
  for (const [path, bundle] of Object.entries(bundleFiles)) {
    const code = path.slice(path.lastIndexOf('/') + 1).replace(/\.json$/, '');
    byCode.set(code, bundle);
  }
  const bundles: Record<string, MessageBundle> = { en: byCode.get('en') ?? {} };
  for (const [code, bundle] of byCode) bundles[code] = bundle;
  return bundles;
}

/** Language code → its bundle; English first. */
export const MESSAGE_BUNDLES: Readonly<Record<string, MessageBundle>> = registerBundles();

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

/** The template of `key` in `code`, else in English, else none. */
export function findTemplate(code: string, key: string): string | undefined {
  for (const language of [code, 'en']) {
    const bundle = Object.hasOwn(MESSAGE_BUNDLES, language) ? MESSAGE_BUNDLES[language] : undefined;
    if (bundle && Object.hasOwn(bundle, key)) return bundle[key];
  }
  return undefined;
}
