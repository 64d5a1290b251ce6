import '../styles/shared.css';
// Starts loading the system language's texts and sets the page's language and
// direction once they are in, before anything is shown.
import { firstLocale } from '../i18n/locale.svelte.ts';
import { mount } from 'svelte';
import { stateStore } from '../state/page-store.ts';
import App from './App.svelte';
import { languageText, loadFontsFor } from './first-fonts.ts';
import { showTheme } from './page-theme.ts';

/** How long the stored state may take before the page shows its loading note. */
const LOADING_NOTE_AFTER_MS = 500;
/** How long the first screen waits for its fonts at most. */
const FONTS_AT_MOST_MS = 300;

// The first screen is drawn once, with the stored state in its language: a
// loading note drawn first would take a frame of its own and hold up the
// state's arrival behind it. Only a slow state gets the note meanwhile.
const target = document.getElementById('app');
if (target) {
  // Marks for the start's trace (bench/script-tiers.mjs prints them).
  performance.mark('scripts-evaluated');
  // The page takes the stored theme as soon as it is known, before the first
  // screen is drawn in it.
  void stateStore.loaded.then(() => {
    performance.mark('state-loaded');
    showTheme(stateStore.settings.theme);
  });
  void firstLocale.then(() => performance.mark('texts-loaded'));
  const after = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));
  // The fonts of the language in force, once it is known (the stored one,
  // else the system's): a face of another language is never loaded.
  const fonts = (): Promise<void> =>
    languageText()
      .then(loadFontsFor)
      .then(() => void performance.mark('fonts-loaded'))
      .catch((error: unknown) => console.error(error));
  void Promise.all([Promise.race([stateStore.loaded, after(LOADING_NOTE_AFTER_MS)]), firstLocale])
    .then(() => Promise.race([fonts(), after(FONTS_AT_MOST_MS)]))
    .then(() => {
      mount(App, { target, props: { store: stateStore } });
      performance.mark('mounted');
    });
}
