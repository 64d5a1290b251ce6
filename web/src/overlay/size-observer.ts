// Observes an element's laid-out border box (transforms aside), as an
// attachment for Svelte's {@attach}.

import type { Size } from './pill-geometry.ts';

function borderBox(entry: ResizeObserverEntry): Size {
  const box = entry.borderBoxSize?.[0];
  if (box) return { width: box.inlineSize, height: box.blockSize };
  const rect = entry.target.getBoundingClientRect();
  return { width: rect.width, height: rect.height };
}

/** Calls `onsize` with the element's size once observed and whenever it changes. */
export function sizeObserver(onsize: (size: Size) => void): (element: Element) => () => void {
  return (element) => {
    // Engines without resize observation (such as the test DOM) measure nothing.
    if (typeof ResizeObserver === 'undefined') return () => {};
    // The size is handed on in the next frame: a change of layout made
    // inside the observer's callback (the pill redrawn for its new content)
    // would end the engine's observation loop with the last size undelivered,
    // and the window would keep an older one.
    let frame = 0;
    const observer = new ResizeObserver((entries) => {
      const entry = entries.at(-1);
      if (!entry) return;
      const size = borderBox(entry);
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => onsize(size));
    });
    observer.observe(element, { box: 'border-box' });
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
    };
  };
}
