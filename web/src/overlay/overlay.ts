import '../styles/shared.css';
import './overlay.css';
// Starts loading the system language's texts; the page's language and
// direction follow once they are in, before anything is shown.
import { firstLocale, loadLocale, setLocalePreference } from '../i18n/locale.svelte.ts';
import { mount, tick } from 'svelte';
import { invoke, isDesktop, listen } from '../bridge/contract.ts';
import { pageTime } from '../state/page-time.ts';
import { pageDependencies, StateStore } from '../state/state-store.svelte.ts';
import OverlayApp from './OverlayApp.svelte';
import { OverlayState, type OverlayDependencies } from './overlay-state.svelte.ts';
import OverlayPreview from './OverlayPreview.svelte';

const reducedMotion = globalThis.matchMedia?.('(prefers-reduced-motion: reduce)');

function overlayDependencies(): OverlayDependencies {
  return {
    listen: (event, handler) => listen(event, handler),
    invoke: (command, args) => invoke(command, { ...args }),
    clock: () => Date.now(),
    ...pageTime,
    reducedMotion: () => reducedMotion?.matches ?? false,
    afterRender: async () => {
      await tick();
      // Reading the layout makes the engine take in the DOM as it is now, so
      // that an animation removed and added again starts over.
      void document.body.offsetHeight;
    },
    setLocale: (preference) => void setLocalePreference(preference)?.catch((error: unknown) => console.error(error)),
    loadLocale,
    log: (error) => console.error(error),
  };
}

const target = document.getElementById('app');
if (target) {
  void firstLocale.then(() => {
    if (isDesktop) {
      const onpainted = (): void => {
        invoke('plugin:window|painted').catch((error: unknown) => console.error(error));
      };
      mount(OverlayApp, { target, props: { overlay: new OverlayState(overlayDependencies()), onpainted } });
    } else {
      // Outside the program the page previews the open prayer window from its own store.
      mount(OverlayPreview, { target, props: { source: new StateStore(pageDependencies()) } });
    }
  });
}
