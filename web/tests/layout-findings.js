// What breaks the main page's layout, gathered inside the page: the page
// tests (Chromium) and the end-to-end tests (the real program) run this one
// function in the page, so it must use nothing from outside its own body.

/**
 * Each layout rule's findings on what the page shows now: words broken
 * inside, anything that scrolls sideways or a control that leaves the window,
 * a city name, chosen value or shortened label that is cut off, or a control
 * that no scrolling brings into the window; a time whose parts stand out of
 * their order; a heading line that holds only a number or an abbreviation (a
 * year or an era left alone); text or a control laid over the arch that
 * crosses its outline, a control that comes close to it or anything over the
 * halo of the mark of now; a line break that parts a number from its unit,
 * splits a parenthesis or strands a question's particle; a focus ring that
 * crosses the edge of its dialog or of the window; an open list over the
 * title bar.
 *
 * @returns {Promise<import('./layout-findings').LayoutFindings>}
 */
export async function layoutFindings() {
  // Laid out first, so that every face the page shows is asked for: the
  // fonts are ready only once those have loaded, not before they are wanted.
  document.body.getBoundingClientRect();
  await document.fonts.ready;
  // Texts that shrink to fit do so when their size is next observed: two
  // frames later they have.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  /** @param {Element} element */
  const name = (element) =>
    `${element.tagName.toLowerCase()}.${[...element.classList].filter((c) => !c.startsWith('svelte-')).join('.')}`;
  /** @param {Element} element */
  const shown = (element) =>
    element.checkVisibility({ checkVisibilityCSS: true }) && element.getBoundingClientRect().width > 1;

  /** Whether the text of `node` from `start`, `length` long, stands on more than one line. */
  const acrossLines = (node, start, length) => {
    const range = document.createRange();
    range.setStart(node, start);
    range.setEnd(node, start + length);
    const rects = [...range.getClientRects()].filter((rect) => rect.width > 0);
    const middles = rects.map((rect) => rect.top + rect.height / 2);
    const height = Math.min(...rects.map((rect) => rect.height));
    return rects.length > 1 && Math.max(...middles) - Math.min(...middles) > height / 2;
  };

  // A word is broken when its letters stand on more than one line (a break
  // after a hyphen is a break between words).
  const brokenWords = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (!parent || !shown(parent)) continue;
    for (const word of (node.textContent ?? '').matchAll(/[^\s\-\u2010]+/gu)) {
      if (acrossLines(node, word.index, word[0].length)) brokenWords.push(`"${word[0]}" in ${name(parent)}`);
    }
  }

  // What reads as one stays on one line: a number and the word after it (a
  // count and its unit: "30 dk", "٣٠ دقيقة"), a parenthesis ("(16°; 15°)"),
  // and the short particle that closes a question with its word ("kıldınız
  // mı?").
  const splitGroups = [];
  const walkGroups = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walkGroups.nextNode(); node; node = walkGroups.nextNode()) {
    const parent = node.parentElement;
    if (!parent || !shown(parent)) continue;
    for (const group of (node.textContent ?? '').matchAll(
      /\p{Nd}[\p{Nd}.,:٫٬°]*[\s\u00a0\u202f]+\p{L}[\p{L}\p{M}]*|\([^()]*\)|\p{L}[\p{L}\p{M}]*[\s\u00a0]+\p{L}{1,2}[?؟]/gu,
    )) {
      if (acrossLines(node, group.index, group[0].length)) splitGroups.push(`"${group[0]}" in ${name(parent)}`);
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

  // One pixel is rounding here too. A text that ends in an ellipsis when it
  // does not fit is cut as well ("Rec…").
  const cut = [];
  for (const text of document.querySelectorAll('*')) {
    const watched =
      text.matches('.city-name, [aria-haspopup="listbox"] .shown') ||
      (getComputedStyle(text).textOverflow === 'ellipsis' && !text.matches('input, select, textarea'));
    if (watched && shown(text) && text.scrollWidth > text.clientWidth + 1) {
      cut.push(`"${text.textContent}": ${text.scrollWidth} > ${text.clientWidth}`);
    }
  }
  // A text wider than its box (a word longer than its line that is not
  // broken) spills over what stands beside it.
  const walkSpills = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walkSpills.nextNode(); node; node = walkSpills.nextNode()) {
    let box = node.parentElement;
    if (!box || !(node.textContent ?? '').trim() || !shown(box)) continue;
    while (box.parentElement && getComputedStyle(box).display === 'inline') box = box.parentElement;
    if (getComputedStyle(box).overflowX !== 'visible') continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const edges = box.getBoundingClientRect();
    const text = range.getBoundingClientRect();
    if (text.width > 0 && (text.left < edges.left - 1 || text.right > edges.right + 1)) {
      cut.push(
        `"${node.textContent.trim()}" spills out of ${name(box)}: ${Math.round(text.width)} > ${Math.round(edges.width)}`,
      );
    }
  }
  // A control below the window's edge must be within what its scrolling area
  // can scroll to.
  for (const control of document.querySelectorAll('button, a, input, select, summary')) {
    if (!shown(control)) continue;
    const box = control.getBoundingClientRect();
    let scroller = control.parentElement;
    while (scroller && !['auto', 'scroll'].includes(getComputedStyle(scroller).overflowY)) {
      scroller = scroller.parentElement;
    }
    const area = scroller?.getBoundingClientRect();
    const end = area
      ? Math.min(innerHeight, area.bottom) + scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight
      : innerHeight;
    if (box.bottom > end + 1) {
      cut.push(
        `${name(control)} "${control.textContent.trim()}" ends at ${Math.round(box.bottom)}, beyond ${Math.round(end)}`,
      );
    }
  }

  // A time reads in the order of its pattern: its digits and its part of the
  // day ("5:27 AM", "٥:٢٧ م", "ভোর ৫:২৭") stand in the reading direction of
  // the part of the day's script, whatever the direction of the line.
  const timeOrder = [];
  const rightToLeft = /[\p{Script=Arabic}\p{Script=Hebrew}]/u;
  const walkTimes = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walkTimes.nextNode(); node; node = walkTimes.nextNode()) {
    const parent = node.parentElement;
    if (!parent || !shown(parent)) continue;
    const text = node.textContent ?? '';
    for (const time of text.matchAll(
      /(\p{L}[\p{L}\p{M}.]*)?[\s\u00a0\u202f\u200e\u200f\u061c]?(\p{Nd}{1,2}:\p{Nd}{2})(?:[\s\u00a0\u202f\u200e\u200f\u061c]?(\p{L}[\p{L}\p{M}.]*))?/gu,
    )) {
      const [, before, digits, after] = time;
      const period = after ?? before;
      if (!period) continue;
      const rect = (start, length) => {
        const range = document.createRange();
        range.setStart(node, start);
        range.setEnd(node, start + length);
        return range.getBoundingClientRect();
      };
      const digitsStart = time.index + time[0].indexOf(digits);
      const periodStart = after ? time.index + time[0].lastIndexOf(after) : time.index;
      const digitsBox = rect(digitsStart, digits.length);
      const periodBox = rect(periodStart, period.length);
      // Whether the part of the day follows the digits in its own script's reading direction.
      const followsInReading = rightToLeft.test(period)
        ? periodBox.right <= digitsBox.left + 1
        : periodBox.left >= digitsBox.right - 1;
      if (followsInReading !== Boolean(after)) timeOrder.push(`"${time[0].trim()}" in ${name(parent)}`);
    }
  }

  // A heading (or the line under it in a heading group) never leaves a year
  // or an era on a line of its own: every line holds a word of three letters.
  const loneYears = [];
  for (const heading of document.querySelectorAll('h1, h2, h3, h4, h5, h6, hgroup > p')) {
    if (!shown(heading)) continue;
    const lines = new Map();
    const walkWords = document.createTreeWalker(heading, NodeFilter.SHOW_TEXT);
    for (let node = walkWords.nextNode(); node; node = walkWords.nextNode()) {
      if (!node.parentElement || !shown(node.parentElement)) continue;
      for (const word of (node.textContent ?? '').matchAll(/\S+/gu)) {
        const range = document.createRange();
        range.setStart(node, word.index);
        range.setEnd(node, word.index + word[0].length);
        const box = range.getBoundingClientRect();
        if (box.width === 0) continue;
        const line = [...lines.keys()].find((middle) => Math.abs(middle - (box.top + box.bottom) / 2) < box.height / 2);
        const key = line ?? (box.top + box.bottom) / 2;
        lines.set(key, [...(lines.get(key) ?? []), word[0]]);
      }
    }
    if (lines.size < 2) continue;
    for (const words of lines.values()) {
      if (!words.some((word) => /\p{L}{3}/u.test(word.replace(/\p{M}/gu, '')))) {
        loneYears.push(`"${words.join(' ')}" alone in ${name(heading)} "${heading.textContent.trim()}"`);
      }
    }
  }

  // Text and controls laid over the arch stay clear of its outline: no point
  // of the outline falls within a line of text or a control, and a control
  // (a filled button) keeps some room from it, so that it never runs from
  // leg to leg. Nothing covers the halo of the mark of now.
  const overArch = [];
  const CONTROL_ROOM = 8;
  for (const arch of document.querySelectorAll('svg.arch')) {
    const outline = arch.querySelector('path');
    const matrix = outline?.getScreenCTM();
    const stage = arch.parentElement;
    if (!outline || !matrix || !stage || !shown(arch)) continue;
    const boxes = [];
    const walkOver = document.createTreeWalker(stage, NodeFilter.SHOW_TEXT);
    for (let node = walkOver.nextNode(); node; node = walkOver.nextNode()) {
      const parent = node.parentElement;
      if (!parent || arch.contains(parent) || !shown(parent) || !(node.textContent ?? '').trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const box of range.getClientRects())
        boxes.push({ box, room: 0, what: `"${node.textContent.trim()}" in ${name(parent)}` });
    }
    for (const control of stage.querySelectorAll('button, a')) {
      if (shown(control)) boxes.push({ box: control.getBoundingClientRect(), room: CONTROL_ROOM, what: name(control) });
    }
    const length = outline.getTotalLength();
    const crossing = new Set();
    for (let at = 0; at <= length; at += 1) {
      const local = outline.getPointAtLength(at);
      const point = new DOMPoint(local.x, local.y).matrixTransform(matrix);
      for (const { box, room, what } of boxes) {
        // The outline's stroke reaches a pixel either side of its middle.
        const near = (low, value, high) => value > low - 1 - room && value < high + 1 + room;
        if (near(box.left, point.x, box.right) && near(box.top, point.y, box.bottom)) {
          crossing.add(room > 0 ? `${what} within ${room} px of the outline` : what);
        }
      }
    }
    const halo = arch.querySelector('circle.glow')?.getBoundingClientRect();
    if (halo && halo.width > 0) {
      const [x, y, radius] = [halo.left + halo.width / 2, halo.top + halo.height / 2, halo.width / 2];
      for (const { box, what } of boxes) {
        const dx = Math.max(box.left - x, 0, x - box.right);
        const dy = Math.max(box.top - y, 0, y - box.bottom);
        if (Math.hypot(dx, dy) < radius) crossing.add(`${what} over the halo of now`);
      }
    }
    overArch.push(...crossing);
  }

  // The focus ring (the outline of the focused control) stays inside the
  // window, and inside the dialog or list that holds the control with room
  // to spare: a ring that reaches the dialog's border runs into it.
  const focusRings = [];
  const focused = document.activeElement;
  if (focused instanceof Element && focused !== document.body && focused.matches(':focus-visible') && shown(focused)) {
    const style = getComputedStyle(focused);
    const reach = style.outlineStyle === 'none' ? 0 : parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth);
    const box = focused.getBoundingClientRect();
    const ring = { left: box.left - reach, top: box.top - reach, right: box.right + reach, bottom: box.bottom + reach };
    const holder = focused.parentElement?.closest('dialog, [popover]');
    const edges = [{ what: 'the window', room: 0, left: 0, top: 0, right: innerWidth, bottom: innerHeight }];
    if (holder) {
      const outer = holder.getBoundingClientRect();
      const border = getComputedStyle(holder);
      edges.push({
        what: name(holder),
        room: 2,
        left: outer.left + parseFloat(border.borderLeftWidth),
        top: outer.top + parseFloat(border.borderTopWidth),
        right: outer.right - parseFloat(border.borderRightWidth),
        bottom: outer.bottom - parseFloat(border.borderBottomWidth),
      });
    }
    for (const edge of edges) {
      const out =
        edge.room +
        Math.max(edge.left - ring.left, edge.top - ring.top, ring.right - edge.right, ring.bottom - edge.bottom);
      if (out > 0.5) {
        focusRings.push(`the ring of ${name(focused)} comes ${out.toFixed(1)} px too near the edge of ${edge.what}`);
      }
    }
  }

  // An open list or popover leaves the window's title bar uncovered.
  const overTitleBar = [];
  const titleBar = document.querySelector('.titlebar')?.getBoundingClientRect();
  if (titleBar) {
    for (const open of document.querySelectorAll(':popover-open')) {
      const box = open.getBoundingClientRect();
      if (box.top < titleBar.bottom - 0.5 && box.bottom > titleBar.top && box.width > 0) {
        overTitleBar.push(`${name(open)} spans ${Math.round(box.top)}..${Math.round(box.bottom)} over the title bar`);
      }
    }
  }

  return {
    brokenWords: [...new Set(brokenWords)],
    sideways: [...new Set(sideways)],
    cut: [...new Set(cut)],
    timeOrder: [...new Set(timeOrder)],
    loneYears: [...new Set(loneYears)],
    overArch,
    splitGroups: [...new Set(splitGroups)],
    focusRings,
    overTitleBar,
  };
}
