import { invoke, isDesktop } from '../bridge/contract.ts';

let reported = false;

/**
 * Tells the program that the page's first screen (the location picker,
 * Today or the error line) is in the document, so that its window shows
 * drawn rather than empty; then, once the window shows it, that it has been
 * painted. Once per page; nothing outside the desktop program.
 */
export function reportFirstScreen(): void {
  if (reported || !isDesktop) return;
  reported = true;
  performance.mark('first-screen');
  invoke('plugin:window|drawn').catch((error: unknown) => console.error(error));
  // Frames run only while the window shows: the second one is on the screen.
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      invoke('plugin:window|painted').catch((error: unknown) => console.error(error));
    }),
  );
}
