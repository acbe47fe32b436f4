import { describe, expect, it } from 'vitest';
import { blendshapeScore, clamp, distance2d, jointAngle, landmarkAt, lerp, mean, midpoint, safeDivide } from './math';
import { categories } from './testing/face';

describe('numeric helpers', () => {
  it.each([
    ['clamp below', clamp(-0.2), 0],
    ['clamp above', clamp(1.7), 1],
    ['clamp to a range', clamp(2, -0.9, 0.9), 0.9],
    ['lerp with t above 1', lerp(1.16, 0.74, 1.5), 0.74],
    ['lerp with t below 0', lerp(1.16, 0.74, -0.2), 1.16],
    ['lerp in between', lerp(0.085, 0.032, 0.5), 0.0585],
    ['safeDivide by a near-zero denominator', safeDivide(3, 1e-9, 1), 1],
    ['safeDivide by zero without fallback', safeDivide(3, 0), 0],
    ['safeDivide by a negative', safeDivide(3, -2), -1.5],
    ['mean of nothing', mean([]), 0],
    ['mean', mean([1, 2, 6]), 3],
    ['distance in x and y only', distance2d({ x: 0, y: 0, z: 5 }, { x: 3, y: 4, z: -5 }), 5],
  ])('%s', (_name, actual, expected) => {
    expect(actual).toBeCloseTo(expected, 10);
  });

  it('takes the midpoint of two points', () => {
    expect(midpoint({ x: 0.2, y: 0.4 }, { x: 0.6, y: 0.8 })).toEqual({ x: 0.4, y: expect.closeTo(0.6, 10) });
  });

  it.each([
    ['vertex on one of the points', { x: 1, y: 1 }, { x: 1, y: 1 }, { x: 2, y: 3 }, 0],
    ['straight line through the vertex', { x: 0, y: 0 }, { x: 1, y: 1 }, { x: 2, y: 2 }, 180],
    ['right angle', { x: 1, y: 0 }, { x: 0, y: 0 }, { x: 0, y: 1 }, 90],
    ['same direction', { x: 1, y: 0 }, { x: 0, y: 0 }, { x: 2, y: 0 }, 0],
  ])('jointAngle: %s', (_name, a, vertex, b, degrees) => {
    expect(jointAngle(a, vertex, b)).toBeCloseTo(degrees, 4);
  });

  it('finds landmarks and treats missing or non-finite ones as absent', () => {
    const points = [{ x: 0.1, y: 0.2 }, null, { x: Number.NaN, y: 0.5 }, { x: 0.3, y: Infinity }];
    expect(landmarkAt(points, 0)).toEqual({ x: 0.1, y: 0.2 });
    expect(landmarkAt(points, 1)).toBeUndefined();
    expect(landmarkAt(points, 2)).toBeUndefined();
    expect(landmarkAt(points, 3)).toBeUndefined();
    expect(landmarkAt(points, 9)).toBeUndefined();
    expect(landmarkAt(null, 0)).toBeUndefined();
    expect(landmarkAt(undefined, 0)).toBeUndefined();
  });

  it('reads blendshape scores by name, first match wins, absent reads 0', () => {
    const list = categories(['jawOpen', 0.4], ['smile', 0.2], ['jawOpen', 0.9], ['broken', Number.NaN]);
    expect(blendshapeScore(list, 'jawOpen')).toBe(0.4);
    expect(blendshapeScore(list, 'mouthPucker')).toBe(0);
    expect(blendshapeScore(list, 'broken')).toBe(0);
    expect(blendshapeScore(null, 'jawOpen')).toBe(0);
    expect(blendshapeScore(undefined, 'jawOpen')).toBe(0);
  });
});
