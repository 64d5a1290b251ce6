// Hides the labels of a row of icon buttons while one of them does not fit,
// as an attachment for Svelte's {@attach}: with large desktop text, or a long
// word ("Einstellungen"), the navigation and the title bar keep their icons
// rather than break a word or push the row out of the window. The buttons keep
// their accessible names.

/**
 * Sets the class `icons-only` on `row` while its content is wider than the
 * row or a label (an element with the class `gives-way` inside it, laid out
 * on one line and clipped) is wider than its box; checked whenever the row's
 * width or its text changes.
 */
export function labelsGiveWay(row: HTMLElement): () => void {
  // Engines without resize observation (such as the test DOM) keep the labels.
  if (typeof ResizeObserver === 'undefined') return () => {};
  let width = -1;
  const fit = (): void => {
    row.classList.remove('icons-only');
    const cramped =
      row.scrollWidth > row.clientWidth + 0.5 ||
      [...row.querySelectorAll<HTMLElement>('.gives-way')].some((label) => label.scrollWidth > label.clientWidth + 0.5);
    row.classList.toggle('icons-only', cramped);
  };
  // Hiding the labels changes the row's height, not its width: only a new
  // width is looked at again, so the check never feeds itself.
  const resized = new ResizeObserver(() => {
    if (row.clientWidth === width) return;
    width = row.clientWidth;
    fit();
  });
  resized.observe(row);
  // A new language or a font that finished loading changes the labels' widths.
  const changed = new MutationObserver(fit);
  changed.observe(row, { subtree: true, characterData: true, childList: true });
  document.fonts?.addEventListener('loadingdone', fit);
  return () => {
    resized.disconnect();
    changed.disconnect();
    document.fonts?.removeEventListener('loadingdone', fit);
  };
}
