import { describe, expect, it } from 'vitest';
import { ARCH_LEG_FRACTION, ARCH_LENGTH, ARCH_PATH, archArcPoint, archPointAt, starPoints } from './arch.ts';

describe('arch geometry', () => {
  it('derives the outline', () => {
    expect(ARCH_LENGTH).toBeCloseTo(580.2973, 4);
    expect(ARCH_LEG_FRACTION).toBeCloseTo(0.161986, 6);
    expect(ARCH_PATH).toBe(
      'M 40 244 L 40 150 A 151.8909090909091 151.8909090909091 0 0 1 150 4 A 151.8909090909091 151.8909090909091 0 0 1 260 150 L 260 244',
    );
  });

  it.each([
    [-0.5, 40, 244],
    [0, 40, 244],
    [ARCH_LEG_FRACTION, 40, 150],
    [0.5, 150, 4],
    [1 - ARCH_LEG_FRACTION, 260, 150],
    [1, 260, 244],
    [2, 260, 244],
  ])('archPointAt(%d) = (%d, %d)', (progress, x, y) => {
    const point = archPointAt(progress);
    expect(point.x).toBeCloseTo(x, 9);
    expect(point.y).toBeCloseTo(y, 9);
  });

  it('runs the left arc from the top of the leg to the apex, mirrored on the right', () => {
    expect(archArcPoint(0).x).toBeCloseTo(40, 9);
    expect(archArcPoint(1).y).toBeCloseTo(4, 9);
    const left = archPointAt(0.3);
    const right = archPointAt(0.7);
    expect(right.x).toBeCloseTo(300 - left.x, 9);
    expect(right.y).toBeCloseTo(left.y, 9);
  });

  it('draws the eight-pointed star', () => {
    expect(starPoints(10, 10, 6.5)).toBe(
      '10.00,3.50 11.90,5.40 14.60,5.40 14.60,8.10 16.50,10.00 14.60,11.90 14.60,14.60 11.90,14.60 ' +
        '10.00,16.50 8.10,14.60 5.40,14.60 5.40,11.90 3.50,10.00 5.40,8.10 5.40,5.40 8.10,5.40',
    );
  });
});
