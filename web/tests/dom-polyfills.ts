// What jsdom lacks of the platform the screens use: popovers (shown state,
// their toggle event and the :popover-open selector) and modal dialogs. Just
// enough behaviour for component tests; the page tests run the real thing.

const OPEN = 'data-test-popover-open';

function toggleEvent(newState: 'open' | 'closed'): Event {
  const event = new Event('toggle');
  Object.assign(event, { newState, oldState: newState === 'open' ? 'closed' : 'open' });
  return event;
}

export function installDomPolyfills(): void {
  const element = HTMLElement.prototype;
  if (typeof element.showPopover !== 'function') {
    element.showPopover = function (this: HTMLElement) {
      if (this.hasAttribute(OPEN)) return;
      this.setAttribute(OPEN, '');
      this.dispatchEvent(toggleEvent('open'));
    };
    element.hidePopover = function (this: HTMLElement) {
      if (!this.hasAttribute(OPEN)) return;
      this.removeAttribute(OPEN);
      this.dispatchEvent(toggleEvent('closed'));
    };
    const matches = Element.prototype.matches;
    Element.prototype.matches = function (this: Element, selector: string) {
      return selector === ':popover-open' ? this.hasAttribute(OPEN) : matches.call(this, selector);
    };
  }
  const dialog = HTMLDialogElement.prototype;
  if (typeof dialog.showModal !== 'function') {
    dialog.showModal = function (this: HTMLDialogElement) {
      this.setAttribute('open', '');
    };
    dialog.close = function (this: HTMLDialogElement) {
      if (!this.hasAttribute('open')) return;
      this.removeAttribute('open');
      this.dispatchEvent(new Event('close'));
    };
  }
}

/** A light dismiss: the platform closes an open popover by itself. */
export function lightDismiss(popover: HTMLElement): void {
  popover.hidePopover();
}
