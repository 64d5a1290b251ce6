import { describe, expect, it } from 'vitest';
import { extendTypeAhead, NO_TYPE_AHEAD, placeList, typeAheadIndex, typedCharacter, type Box } from './select-logic.ts';

const box = (left: number, top: number, width: number, height = 44): Box => ({
  left,
  top,
  right: left + width,
  bottom: top + height,
  width,
});

describe('placeList', () => {
  const viewport = { width: 420, height: 680 };

  it('opens below, as wide as the trigger, while there is room', () => {
    expect(placeList(box(20, 100, 200), viewport, false, false)).toEqual({
      width: 200,
      maxHeight: 280,
      left: 20,
      top: 148,
      bottom: null,
    });
  });

  it('opens above when the room below is less than 280 px and less than above', () => {
    // Room below 680 - 544 - 8 = 128, above 500 - 8 = 492.
    const placed = placeList(box(20, 500, 200), viewport, false, false);
    expect(placed).toMatchObject({ top: null, bottom: 680 - 500 + 4, maxHeight: 280 });
  });

  it('stays below with less than 280 px when there is no more room above', () => {
    // Short window: below 300 - 144 - 8 = 148, above 92.
    const placed = placeList(box(20, 100, 200), { width: 420, height: 300 }, false, false);
    expect(placed).toMatchObject({ top: 148, bottom: null, maxHeight: 148 });
  });

  // The smallest desktop window with large text: 253 × 400, a 32 px title
  // bar above the area the page scrolls in. Wherever the trigger stands, the
  // list stays below the title bar, above the trigger or below it.
  it.each([60, 150, 260, 330])('leaves the title bar uncovered: a trigger at %i px', (top) => {
    const placed = placeList(box(20, top, 200), { width: 253, height: 400, top: 32 }, false, false);
    const listTop = placed.top ?? 400 - (placed.bottom ?? 0) - placed.maxHeight;
    expect(listTop).toBeGreaterThanOrEqual(32 + 4);
    expect(placed.maxHeight).toBeGreaterThan(0);
  });

  it('gives a heading select at least 180 px and keeps every list 8 px inside the window', () => {
    expect(placeList(box(300, 10, 100), viewport, true, false)).toMatchObject({ width: 180, left: 420 - 180 - 8 });
    expect(placeList(box(0, 10, 500), viewport, false, false)).toMatchObject({ width: 404, left: 8 });
  });

  it('aligns the list with the trigger’s end in right-to-left pages', () => {
    expect(placeList(box(200, 10, 100), viewport, true, true)).toMatchObject({ width: 180, left: 300 - 180 });
    expect(placeList(box(20, 10, 100), viewport, true, true)).toMatchObject({ left: 8 });
  });
});

describe('type-ahead', () => {
  const labels = ['Country default', 'Muslim World League', 'France', 'Morocco (19°, 17°)', 'Moonsighting Committee'];

  it('searches after the active option first, then from the top, ignoring case', () => {
    expect(typeAheadIndex(labels, 0, 'm')).toBe(1);
    expect(typeAheadIndex(labels, 1, 'mo')).toBe(3);
    expect(typeAheadIndex(labels, 3, 'mo')).toBe(4);
    expect(typeAheadIndex(labels, 4, 'MO')).toBe(3);
    expect(typeAheadIndex(labels, 2, 'f')).toBe(2);
    expect(typeAheadIndex(labels, 0, 'x')).toBe(-1);
  });

  it('extends the text within 700 ms and starts anew after a longer pause', () => {
    const m = extendTypeAhead(NO_TYPE_AHEAD, 'm', 1000);
    expect(m.text).toBe('m');
    expect(extendTypeAhead(m, 'o', 1700).text).toBe('mo');
    expect(extendTypeAhead(m, 'o', 1701).text).toBe('o');
  });

  it('takes single printable characters without Ctrl, Alt or Meta', () => {
    const key = (k: string, mods: Partial<Record<'ctrlKey' | 'altKey' | 'metaKey', boolean>> = {}) =>
      typedCharacter({ key: k, ctrlKey: false, altKey: false, metaKey: false, ...mods });
    expect(key('a')).toBe('a');
    expect(key('é')).toBe('é');
    expect(key('😀')).toBe('😀');
    expect(key('ArrowDown')).toBeNull();
    expect(key('a', { ctrlKey: true })).toBeNull();
    expect(key('a', { altKey: true })).toBeNull();
    expect(key('a', { metaKey: true })).toBeNull();
  });
});
