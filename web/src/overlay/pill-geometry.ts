// Sizes of the overlay: the window size asked for a measured pill, and the
// arch icon's view box, which keeps its stroke 1.8 px wide at 24 px high.

/** What `resize_overlay` accepts, in CSS pixels, bounds included. */
export const OVERLAY_BOUNDS = { minWidth: 80, maxWidth: 600, minHeight: 40, maxHeight: 160 } as const;

export interface Size {
  width: number;
  height: number;
}

const clamp = (value: number, min: number, max: number): number => Math.min(max, Math.max(min, value));

/**
 * The window size for a pill of the measured size: whole pixels, rounded up
 * so that nothing is cut off, and within the bounds the native side accepts
 * (a size outside them would leave the window as it was).
 */
export function windowSizeFor(measured: Size): Size {
  const { minWidth, maxWidth, minHeight, maxHeight } = OVERLAY_BOUNDS;
  return {
    width: clamp(Math.ceil(measured.width), minWidth, maxWidth),
    height: clamp(Math.ceil(measured.height), minHeight, maxHeight),
  };
}

export const sameSize = (a: Size | null, b: Size): boolean =>
  a !== null && a.width === b.width && a.height === b.height;

/** The arch outline; its box is x 332..692, y 216..800 in path units. */
export const ARCH_ICON_PATH = 'M332 800 V520 A332 332 0 0 1 512 216 A332 332 0 0 1 692 520 V800';
const ARCH_BOX = { x: 332, y: 216, width: 360, height: 584 } as const;

export const ARCH_ICON_HEIGHT = 24;
export const ARCH_ICON_STROKE = 1.8;

export interface ArchIcon {
  viewBox: string;
  /** Stroke width in path units. */
  strokeWidth: number;
  /** Drawn width in CSS pixels (the height is 24). */
  width: number;
}

/**
 * The stroke is s path units, and the view box grows by s so that the round
 * caps fit; s solves s × 24 / (584 + s) = 1.8.
 */
export function archIcon(): ArchIcon {
  const s = (ARCH_ICON_STROKE * ARCH_BOX.height) / (ARCH_ICON_HEIGHT - ARCH_ICON_STROKE);
  const width = ARCH_BOX.width + s;
  const height = ARCH_BOX.height + s;
  return {
    viewBox: `${ARCH_BOX.x - s / 2} ${ARCH_BOX.y - s / 2} ${width} ${height}`,
    strokeWidth: s,
    width: (ARCH_ICON_HEIGHT * width) / height,
  };
}
