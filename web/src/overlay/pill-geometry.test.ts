import { describe, expect, it } from 'vitest';
import { ARCH_ICON_HEIGHT, archIcon, sameSize, windowSizeFor } from './pill-geometry.ts';

describe('windowSizeFor', () => {
  it.each([
    [
      { width: 261.2, height: 60.01 },
      { width: 262, height: 61 },
    ],
    [
      { width: 300, height: 52 },
      { width: 300, height: 52 },
    ],
    // Outside what the native side accepts: the nearest size it does.
    [
      { width: 40, height: 20 },
      { width: 80, height: 40 },
    ],
    [
      { width: 720.4, height: 200 },
      { width: 600, height: 160 },
    ],
    [
      { width: 599.5, height: 159.5 },
      { width: 600, height: 160 },
    ],
  ])('fits %o in %o', (measured, size) => {
    expect(windowSizeFor(measured)).toEqual(size);
  });

  it('compares sizes', () => {
    expect(sameSize(null, { width: 1, height: 1 })).toBe(false);
    expect(sameSize({ width: 1, height: 2 }, { width: 1, height: 2 })).toBe(true);
    expect(sameSize({ width: 1, height: 2 }, { width: 2, height: 2 })).toBe(false);
  });
});

describe('archIcon', () => {
  it('draws a 1.8 px stroke at 24 px high, with the caps inside the view box', () => {
    const icon = archIcon();
    const [x, y, width, height] = icon.viewBox.split(' ').map(Number);
    expect((icon.strokeWidth * ARCH_ICON_HEIGHT) / (height ?? 0)).toBeCloseTo(1.8, 10);
    expect(x).toBeCloseTo(332 - icon.strokeWidth / 2, 10);
    expect(y).toBeCloseTo(216 - icon.strokeWidth / 2, 10);
    expect(width).toBeCloseTo(360 + icon.strokeWidth, 10);
    expect(icon.width).toBeCloseTo((24 * (width ?? 0)) / (height ?? 1), 10);
    expect(icon.width).toBeCloseTo(15.48, 2);
  });
});
