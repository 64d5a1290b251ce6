// Shrinks an element's text until its one line fits the element's width, as
// an attachment for Svelte's {@attach}. The big countdown must stay inside the
// arch in every language at the smallest window, and "۱۰ ساعت ۵۹ دقیقه" is
// much wider than "10h 59m".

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
      const size = Number.parseFloat(getComputedStyle(element).fontSize);
      element.style.fontSize = `${Math.floor(((size * available) / needed) * 10) / 10}px`;
    }
    fitting = false;
  };
  const observer = new ResizeObserver(fit);
  observer.observe(element);
  for (const child of element.children) observer.observe(child);
  // A new text (every minute) or a font that finished loading changes the content's size.
  const mutations = new MutationObserver(fit);
  mutations.observe(element, { subtree: true, characterData: true, childList: true });
  return () => {
    observer.disconnect();
    mutations.disconnect();
  };
}
