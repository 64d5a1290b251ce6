import '../styles/shared.css';
// Sets the page's language and direction before anything is shown.
import '../i18n/locale.svelte.ts';
import { isDesktop } from '../bridge/bridge.ts';

document.body.dataset['desktop'] = String(isDesktop);
