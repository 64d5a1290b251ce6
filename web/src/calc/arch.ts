// The Today screen's arch (drawn 300 × 256): two legs joined by two circular
// arcs that meet at the apex, and the point that travels along it over the
// day. Also the eight-pointed star that marks a prayed stop.

export const ARCH = { width: 300, height: 256, side: 40, spring: 150, base: 244, apex: 4 } as const;

export interface Point {
  readonly x: number;
  readonly y: number;
}

const HALF_WIDTH = ARCH.width / 2;
/** x of the centre of the left arc. */
const CENTRE_X = (HALF_WIDTH ** 2 + (ARCH.spring - ARCH.apex) ** 2 - ARCH.side ** 2) / (2 * (HALF_WIDTH - ARCH.side));
const RADIUS = CENTRE_X - ARCH.side;
/** Angle swept by one arc, radians. */
const SWEEP = Math.atan2(ARCH.apex - ARCH.spring, HALF_WIDTH - CENTRE_X) + Math.PI;
const LEG_LENGTH = ARCH.base - ARCH.spring;
const ARC_LENGTH = RADIUS * SWEEP;

export const ARCH_LENGTH = 2 * LEG_LENGTH + 2 * ARC_LENGTH;
/** Share of the outline taken by one leg. */
export const ARCH_LEG_FRACTION = LEG_LENGTH / ARCH_LENGTH;

export const ARCH_PATH =
  `M ${ARCH.side} ${ARCH.base} L ${ARCH.side} ${ARCH.spring} ` +
  `A ${RADIUS} ${RADIUS} 0 0 1 ${HALF_WIDTH} ${ARCH.apex} ` +
  `A ${RADIUS} ${RADIUS} 0 0 1 ${ARCH.width - ARCH.side} ${ARCH.spring} ` +
  `L ${ARCH.width - ARCH.side} ${ARCH.base}`;

/** u from 0 (top of the left leg) to 1 (apex) along the left arc. */
export function archArcPoint(u: number): Point {
  const angle = -Math.PI + u * SWEEP;
  return { x: CENTRE_X + RADIUS * Math.cos(angle), y: ARCH.spring + RADIUS * Math.sin(angle) };
}

/** The point at a share of the whole outline; the share is clamped to 0 … 1. */
export function archPointAt(progress: number): Point {
  const d = Math.min(1, Math.max(0, progress)) * ARCH_LENGTH;
  if (d <= LEG_LENGTH) return { x: ARCH.side, y: ARCH.base - d };
  if (d <= LEG_LENGTH + ARC_LENGTH) return archArcPoint((d - LEG_LENGTH) / ARC_LENGTH);
  if (d <= LEG_LENGTH + 2 * ARC_LENGTH) {
    const { x, y } = archArcPoint(1 - (d - LEG_LENGTH - ARC_LENGTH) / ARC_LENGTH);
    return { x: ARCH.width - x, y };
  }
  return { x: ARCH.width - ARCH.side, y: ARCH.spring + (d - LEG_LENGTH - 2 * ARC_LENGTH) };
}

const STAR_INNER = Math.SQRT1_2 / Math.cos(Math.PI / 8);

/** The 16 vertices of an eight-pointed star as polygon text, first point straight up. */
export function starPoints(cx: number, cy: number, radius: number): string {
  const vertices: string[] = [];
  for (let i = 0; i < 16; i++) {
    const angle = (i * Math.PI) / 8 - Math.PI / 2;
    const r = i % 2 === 0 ? radius : radius * STAR_INNER;
    vertices.push(`${(cx + r * Math.cos(angle)).toFixed(2)},${(cy + r * Math.sin(angle)).toFixed(2)}`);
  }
  return vertices.join(' ');
}
