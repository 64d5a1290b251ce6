// Shrinks an element's text until it fits the element's width, as an
// attachment for Svelte's {@attach}: a text kept on one line (the big
// countdown: "۱۰ ساعت ۵۹ دقیقه" is much wider than "10h 59m"), or, in a text
// that wraps between its words, its longest word. A word is never broken
// inside without a hyphen ("Kirchheimbola|nden"), and the engine hyphenates
// only where the system has the language's dictionary, so a word longer than
// its line is drawn smaller instead; such an element keeps overflow-wrap
// normal, so that the word overflows rather than breaks and can be measured.

/** Fits `element`'s font size now and whenever it or its content changes size. */
export function shrinkToFit(element: HTMLElement): () => void {
  // Engines without resize observation (such as the test DOM) fit nothing.
  if (typeof ResizeObserver === 'undefined') return () => {};
  let fitting = false;
  const fit = (): void => {
    if (fitting) return;
    fitting = true;
    element.style.removeProperty('font-size');
    const available = element.clientWidth;
    const needed = element.scrollWidth;
    if (available > 0 && needed > available) {
      let size = Number.parseFloat(getComputedStyle(element).fontSize);
      size = Math.floor(((size * available) / needed) * 10) / 10;
      element.style.fontSize = `${size}px`;
      // Text does not scale exactly with its size, and the widths are whole
      // pixels rounded from fractional ones: a few smaller steps take what
      // still overflows.
      for (let step = 0; step < 8 && element.scrollWidth > available && size > 1; step += 1) {
        size -= 0.25;
        element.style.fontSize = `${size}px`;
      }
    }
    fitting = false;
  };
  const observer = new ResizeObserver(fit);
  observer.observe(element);
  for (const child of element.children) observer.observe(child);
  // A new text (every minute) changes the content's size.
  const mutations = new MutationObserver(fit);
  mutations.observe(element, { subtree: true, characterData: true, childList: true });
  // So does a font that finishes loading after the text was fitted in
  // another; the element's own box may keep its size (a line height fixed
  // by the font size), and an inline child's is never observed as a size.
  const fonts = document.fonts;
  fonts?.addEventListener('loadingdone', fit);
  return () => {
    observer.disconnect();
    mutations.disconnect();
    fonts?.removeEventListener('loadingdone', fit);
  };
}
