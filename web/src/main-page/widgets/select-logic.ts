// The list box of the Select widget: where its list opens and which option a
// typed prefix finds. Plain functions, so the rules are tested without a page.

export interface SelectOption<T> {
  value: T;
  label: string;
  /** The language of the label when it differs from the page's (a language's own name). */
  lang?: string;
}

/** A box in viewport pixels, as getBoundingClientRect gives it. */
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
}

export interface Viewport {
  width: number;
  height: number;
  /**
   * Where the room for the list begins: the top of the area the trigger
   * scrolls in, below the window's title bar (0 without one).
   */
  top?: number;
}

/** Where the list goes: `top` when it opens below the trigger, `bottom` when above. */
export interface ListPlacement {
  width: number;
  maxHeight: number;
  left: number;
  top: number | null;
  bottom: number | null;
}

const EDGE = 8;
const GAP = 4;
const MAX_HEIGHT = 280;
const HEADING_MIN_WIDTH = 180;

/**
 * The list as wide as its trigger (a heading select at least 180 px), kept
 * 8 px inside the window and below its title bar, below the trigger unless
 * there is clearly more room above.
 */
export function placeList(trigger: Box, viewport: Viewport, heading: boolean, rtl: boolean): ListPlacement {
  const wanted = heading ? Math.max(trigger.width, HEADING_MIN_WIDTH) : trigger.width;
  const width = Math.min(wanted, viewport.width - 2 * EDGE);
  const below = viewport.height - trigger.bottom - EDGE;
  const above = trigger.top - (viewport.top ?? 0) - EDGE;
  const maxHeight = Math.min(MAX_HEIGHT, Math.max(below, above));
  const start = rtl ? trigger.right - width : trigger.left;
  const left = Math.max(EDGE, Math.min(start, viewport.width - width - EDGE));
  return below >= Math.min(MAX_HEIGHT, above)
    ? { width, maxHeight, left, top: trigger.bottom + GAP, bottom: null }
    : { width, maxHeight, left, top: null, bottom: viewport.height - trigger.top + GAP };
}

/** A pause longer than this starts a new type-ahead search. */
export const TYPE_AHEAD_RESET_MS = 700;

export interface TypeAhead {
  text: string;
  /** When the last character was typed (ms). */
  at: number;
}

export const NO_TYPE_AHEAD: TypeAhead = { text: '', at: Number.NEGATIVE_INFINITY };

/** The search text after one more character typed at `now`. */
export function extendTypeAhead(previous: TypeAhead, character: string, now: number): TypeAhead {
  const text = now - previous.at > TYPE_AHEAD_RESET_MS ? character : previous.text + character;
  return { text, at: now };
}

/**
 * The first option after the active one whose label starts with the text
 * (in lower case), else the first such option from the top; -1 when none.
 */
export function typeAheadIndex(labels: readonly string[], active: number, text: string): number {
  const needle = text.toLowerCase();
  const matches = (index: number): boolean => (labels[index] ?? '').toLowerCase().startsWith(needle);
  for (let index = active + 1; index < labels.length; index++) if (matches(index)) return index;
  for (let index = 0; index < labels.length; index++) if (matches(index)) return index;
  return -1;
}

/** A key that types one character: no Ctrl, Alt or Meta held. */
export function typedCharacter(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'metaKey'>): string | null {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  return [...event.key].length === 1 ? event.key : null;
}
