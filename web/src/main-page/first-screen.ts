import { invoke, isDesktop } from '../bridge/contract.ts';

let shown: Promise<void> | undefined;

/** The next frame; at once where the page has none (tests). */
const nextFrame = (): Promise<void> =>
  new Promise((resolve) =>
    typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => resolve()) : resolve(),
  );

/**
 * Tells the program that the page's first screen (the location picker,
 * Today or the error line) is in the document, so that its window shows
 * drawn rather than empty; then, once the window shows it, that it has been
 * painted. Once per page; nothing to tell outside the desktop program.
 * Resolves once that screen is on the screen.
 */
export function reportFirstScreen(): Promise<void> {
  shown ??= report();
  return shown;
}

async function report(): Promise<void> {
  if (isDesktop) {
    performance.mark('first-screen');
    invoke('plugin:window|drawn').catch((error: unknown) => console.error(error));
  }
  // Frames run only while the window shows: the second one is on the screen.
  await nextFrame();
  await nextFrame();
  if (isDesktop) invoke('plugin:window|painted').catch((error: unknown) => console.error(error));
}
