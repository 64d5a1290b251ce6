// What breaks the main page's layout, gathered inside the page: the page
// tests (Chromium) and the end-to-end tests (the real program) run this one
// function in the page, so it must use nothing from outside its own body.

/**
 * Each layout rule's findings on what the page shows now: words broken
 * inside, anything that scrolls sideways or a control that leaves the window,
 * and a city name or chosen value that is cut off.
 *
 * @returns {Promise<{ brokenWords: string[]; sideways: string[]; cut: string[] }>}
 */
export async function layoutFindings() {
  await document.fonts.ready;
  /** @param {Element} element */
  const name = (element) =>
    `${element.tagName.toLowerCase()}.${[...element.classList].filter((c) => !c.startsWith('svelte-')).join('.')}`;
  /** @param {Element} element */
  const shown = (element) =>
    element.checkVisibility({ checkVisibilityCSS: true }) && element.getBoundingClientRect().width > 1;

  // A word is broken when its letters stand on more than one line (a break
  // after a hyphen is a break between words).
  const brokenWords = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (!parent || !shown(parent)) continue;
    for (const word of (node.textContent ?? '').matchAll(/[^\s\-\u2010]+/gu)) {
      const range = document.createRange();
      range.setStart(node, word.index);
      range.setEnd(node, word.index + word[0].length);
      const rects = [...range.getClientRects()].filter((rect) => rect.width > 0);
      const middles = rects.map((rect) => rect.top + rect.height / 2);
      const height = Math.min(...rects.map((rect) => rect.height));
      if (rects.length > 1 && Math.max(...middles) - Math.min(...middles) > height / 2) {
        brokenWords.push(`"${word[0]}" in ${name(parent)}`);
      }
    }
  }

  // Scroll sizes are whole pixels, rounded up and down from a fractional page
  // width (380 px at 150 % is 253.33): one pixel is rounding, not overflow.
  const sideways = [];
  const root = document.scrollingElement ?? document.documentElement;
  if (root.scrollWidth > root.clientWidth + 1) sideways.push(`the page: ${root.scrollWidth} > ${root.clientWidth}`);
  for (const element of document.querySelectorAll('*')) {
    const style = getComputedStyle(element);
    const scrolls = style.overflowX === 'auto' || style.overflowX === 'scroll';
    if (scrolls && shown(element) && element.scrollWidth > element.clientWidth + 1) {
      sideways.push(`${name(element)} scrolls: ${element.scrollWidth} > ${element.clientWidth}`);
    }
  }
  for (const control of document.querySelectorAll('button, a, input, select, summary')) {
    const box = control.getBoundingClientRect();
    if (shown(control) && (box.left < -0.5 || box.right > innerWidth + 0.5)) {
      sideways.push(`${name(control)} spans ${Math.round(box.left)}..${Math.round(box.right)} of ${innerWidth}`);
    }
  }

  // One pixel is rounding here too.
  const cut = [];
  for (const text of document.querySelectorAll('.city-name, [aria-haspopup="listbox"] .shown')) {
    if (shown(text) && text.scrollWidth > text.clientWidth + 1) {
      cut.push(`"${text.textContent}": ${text.scrollWidth} > ${text.clientWidth}`);
    }
  }
  return { brokenWords: [...new Set(brokenWords)], sideways: [...new Set(sideways)], cut: [...new Set(cut)] };
}
