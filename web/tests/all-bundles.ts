// Every test starts with all twelve bundles loaded and the system language in
// force, so that a change of language takes effect at once, as it does on a
// page once that language's bundle is in.
import { loadAllBundles } from '../src/i18n/languages.ts';
import { firstLocale } from '../src/i18n/locale.svelte.ts';

await loadAllBundles();
await firstLocale;
