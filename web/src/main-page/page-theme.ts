import type { Theme } from '../state/settings.ts';

/**
 * Gives the page the user's theme: the styles read it from the body. Returns
 * what takes it away again (the body then follows the system).
 */
export function showTheme(theme: Theme): () => void {
  document.body.dataset['theme'] = theme;
  return () => delete document.body.dataset['theme'];
}
