// Where the keyboard focus went when the element that held it was removed
// from the page or disabled: browsers then leave it on the page's body.

/** The focus left `from` for nowhere: it is on the body, on nothing, or still on `from` itself. */
export function focusLostFrom(from: Element | null): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || active === document.documentElement || active === from;
}
