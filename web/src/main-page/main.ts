import '../styles/shared.css';
// Starts loading the system language's texts and sets the page's language and
// direction once they are in, before anything is shown.
import { firstLocale } from '../i18n/locale.svelte.ts';
import { mount } from 'svelte';
import { stateStore } from '../state/page-store.ts';
import App from './App.svelte';

/** How long the stored state may take before the page shows its loading note. */
const LOADING_NOTE_AFTER_MS = 500;

// The first screen is drawn once, with the stored state in its language: a
// loading note drawn first would take a frame of its own and hold up the
// state's arrival behind it. Only a slow state gets the note meanwhile.
const target = document.getElementById('app');
if (target) {
  // Marks for the start's trace (bench/script-tiers.mjs prints them).
  void stateStore.loaded.then(() => performance.mark('state-loaded'));
  void firstLocale.then(() => performance.mark('texts-loaded'));
  const slow = new Promise<void>((resolve) => setTimeout(resolve, LOADING_NOTE_AFTER_MS));
  void Promise.all([Promise.race([stateStore.loaded, slow]), firstLocale]).then(() =>
    mount(App, { target, props: { store: stateStore } }),
  );
}
