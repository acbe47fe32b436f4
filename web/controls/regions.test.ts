import { describe, expect, it } from 'vitest';
import type { Region } from './controlSet';
import { clampFraction, normaliseRegion, regionFromDrag } from './regions';

const base: Region = { id: 'r1', name: 'Answer', x: 0, y: 0, width: 0, height: 0 };

describe('clampFraction', () => {
  it.each([
    [0.25, 0.25],
    [-0.1, 0],
    [1.7, 1],
    ['0.5', 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    [null, 0],
    [undefined, 0],
  ])('%s -> %s', (input, expected) => {
    expect(clampFraction(input)).toBe(expected);
  });
});

describe('normaliseRegion', () => {
  it.each<[string, Partial<Region>, Pick<Region, 'x' | 'y' | 'width' | 'height'>]>([
    [
      'cuts a width that runs past the right edge',
      { x: 0.5, y: 0.2, width: 1.3, height: 0.1 },
      { x: 0.5, y: 0.2, width: 0.5, height: 0.1 },
    ],
    [
      'cuts a height using the clamped y',
      { x: 0.1, y: 1.4, width: 0.2, height: 0.3 },
      { x: 0.1, y: 1, width: 0.2, height: 0 },
    ],
    [
      'counts a numeric text as 0',
      { x: 0.1, y: 0.1, width: '0.4' as unknown as number, height: 0.2 },
      { x: 0.1, y: 0.1, width: 0, height: 0.2 },
    ],
    [
      'counts infinity as 0',
      { x: 0.1, y: 0.1, width: Number.POSITIVE_INFINITY, height: 0.2 },
      { x: 0.1, y: 0.1, width: 0, height: 0.2 },
    ],
    [
      'moves a negative origin to the edge',
      { x: -0.3, y: -1, width: 0.4, height: 0.4 },
      { x: 0, y: 0, width: 0.4, height: 0.4 },
    ],
  ])('%s', (_name, input, expected) => {
    expect(normaliseRegion({ ...base, ...input })).toMatchObject(expected);
  });

  it('copies every other field, unknown ones included, and leaves the input alone', () => {
    const input = { ...base, x: 0.9, width: 0.5, colour: 'red' };
    const result = normaliseRegion(input);
    expect(result).toEqual({ ...input, width: expect.closeTo(0.1, 10) });
    expect(input.width).toBe(0.5);
  });
});

describe('regionFromDrag', () => {
  it('spans the two corners whatever their order', () => {
    const forward = regionFromDrag('a', 'A', 0.2, 0.1, 0.8, 0.9);
    const backward = regionFromDrag('a', 'A', 0.8, 0.9, 0.2, 0.1);
    for (const region of [forward, backward]) {
      expect(region).toMatchObject({ id: 'a', name: 'A', x: 0.2, y: 0.1 });
      expect(region.width).toBeCloseTo(0.6, 10);
      expect(region.height).toBeCloseTo(0.8, 10);
    }
  });

  it('keeps a drag that leaves the window inside it', () => {
    const region = regionFromDrag('a', 'A', 0.7, 0.5, 1.4, -0.2);
    expect(region.x).toBeCloseTo(0.7, 10);
    expect(region.y).toBe(0);
    expect(region.x + region.width).toBeLessThanOrEqual(1);
    expect(region.y + region.height).toBeLessThanOrEqual(1);
  });
});
