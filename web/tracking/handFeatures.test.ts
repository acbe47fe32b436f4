import { describe, expect, it } from 'vitest';
import {
  closedFistScore,
  countFingers,
  fingerExtensions,
  openPalmScore,
  palmLength,
  peaceSignScore,
  pinchScore,
  pointDirection,
  thumbsDownScore,
  thumbsUpScore,
  type FingerExtensions,
} from './handFeatures';
import type { LandmarkPoint } from './math';
import { buildHand, HAND_POSES } from './testing/hand';

const hand = buildHand();

describe('finger extensions', () => {
  it.each([
    [[1, 1, 1, 1, 1]],
    [[0, 0, 0, 0, 0]],
    [[0.5, 1, 1, 0, 0]],
    [[0.6, 0.6, 0.6, 0.6, 0.6]],
    [[0.1, 0.28, 0.45, 0.8, 0.95]],
  ] as const)('reads the extensions the hand was built with: %j', (extensions) => {
    const measured = fingerExtensions(buildHand({ extensions }));
    measured.forEach((value, finger) => expect(value, `finger ${finger}`).toBeCloseTo(extensions[finger], 6));
  });

  it('reads a finger with a missing point as bent, and a short list as five zeros', () => {
    const points: (LandmarkPoint | null)[] = buildHand();
    points[12] = null;
    expect(fingerExtensions(points)).toEqual([1, 1, 0, 1, 1].map((e) => expect.closeTo(e, 6)));
    expect(fingerExtensions(buildHand({ pointCount: 20 }))).toEqual([0, 0, 0, 0, 0]);
    expect(fingerExtensions(null)).toEqual([0, 0, 0, 0, 0]);
  });
});

describe('pose scores from extensions', () => {
  const scores = (extensions: FingerExtensions) => ({
    openPalm: openPalmScore(hand, extensions),
    closedFist: closedFistScore(hand, extensions),
    peaceSign: peaceSignScore(hand, extensions),
    count: countFingers(hand, extensions).count,
  });

  it.each([
    { extensions: [1, 1, 1, 1, 1], expected: { count: 5, openPalm: 1, closedFist: 0, peaceSign: 0.535 } },
    { extensions: [0, 0, 0, 0, 0], expected: { count: 0, openPalm: 0, closedFist: 1, peaceSign: 0.495 } },
    { extensions: [1, 1, 1, 0, 0], expected: { count: 3, openPalm: 0.38 } },
    { extensions: [0.5, 1, 1, 0, 0], expected: { count: 2, peaceSign: 1 } },
  ] as const)('extensions $extensions', ({ extensions, expected }) => {
    const actual = scores(extensions);
    for (const [name, value] of Object.entries(expected)) {
      expect(actual[name as keyof typeof actual], name).toBeCloseTo(value, 6);
    }
  });

  it.each([
    { extensions: [1, 1, 0, 0, 0], palmLength: 0.09, count: 2, confidence: 1 },
    { extensions: [1, 1, 0, 0, 0], palmLength: 0.05, count: 2, confidence: 0.8646 },
    { extensions: [0.6, 0.6, 0.6, 0.6, 0.6], palmLength: 0.09, count: 5, confidence: 0.2571 },
  ] as const)('counts $count fingers with confidence $confidence at palm length $palmLength', (row) => {
    const result = countFingers(buildHand({ extensions: row.extensions, palmLength: row.palmLength }));
    expect(result.count).toBe(row.count);
    expect(result.confidence).toBeCloseTo(row.confidence, 3);
  });
});

describe('thumbs up and down', () => {
  it('scores a raised thumb over a closed hand high and its mirror image as thumbs down', () => {
    const up = buildHand(HAND_POSES.thumbsUp);
    const wrist = up[0];
    const down = up.map((p) => ({ x: p.x, y: 2 * wrist.y - p.y, z: 0 }));
    const lift = Math.min(1, (wrist.y - up[4].y - 0.02) / 0.14);
    expect(thumbsUpScore(up)).toBeCloseTo(0.42 + 0.38 + lift * 0.2, 6);
    expect(thumbsDownScore(down)).toBeCloseTo(thumbsUpScore(up), 6);
    // No drop: only the finger terms count.
    expect(thumbsDownScore(up)).toBeCloseTo(0.8, 6);
  });
});

describe('pinch', () => {
  const withThumbTipAt = (gapInPalms: number): LandmarkPoint[] => {
    const points = buildHand();
    const palm = palmLength(points);
    points[4] = { x: points[8].x + gapInPalms * palm, y: points[8].y, z: 0 };
    return points;
  };

  it.each([
    ['a gap of 0.14 palm lengths', 0.14, 0.883],
    ['a wide gap', 1.5, 0.063],
    ['touching tips', 0, 0.883],
  ])('%s with all fingers extended scores %f', (_name, gap, expected) => {
    expect(pinchScore(withThumbTipAt(gap))).toBeCloseTo(expected, 3);
  });
});

describe('pointDirection', () => {
  it.each([
    ['pointing to smaller x', HAND_POSES.pointLeft, -1],
    ['pointing to larger x', HAND_POSES.pointRight, 1],
    ['pointing left with the thumb fully extended', { ...HAND_POSES.pointLeft, extensions: [1, 1, 0, 0, 0] }, 0],
    ['an open hand (thumb fully extended)', HAND_POSES.openPalm, 0],
    [
      'the index straight up: no sideways part, read as positive',
      { ...HAND_POSES.pointLeft, indexAngleDeg: -90 },
      0.75,
    ],
  ] as const)('%s reads %f', (_name, pose, expected) => {
    expect(pointDirection(buildHand(pose))).toBeCloseTo(expected, 2);
  });

  it('follows the formula for an explicit index finger with dx -1.1 and dy 0', () => {
    const points = buildHand({ extensions: [0, 1, 0, 0, 0] });
    const palm = palmLength(points);
    points[8] = { x: points[5].x - 1.1 * palm, y: points[5].y, z: 0 };
    const index = fingerExtensions(points)[1];
    expect(pointDirection(points)).toBeCloseTo(-Math.min(1, index * 0.42 + 0.33 + 0.15 + 0.1), 6);
  });
});

describe('hands too small or incomplete', () => {
  it('gives 0 for the open palm below a palm length of 0.035, but computes the other scores', () => {
    const small = buildHand({ palmLength: 0.03 });
    expect(openPalmScore(small)).toBe(0);
    expect(peaceSignScore(small)).toBeCloseTo(0.535, 6);
    expect(pinchScore(small)).toBeCloseTo(0.063, 3);
    expect(pointDirection(buildHand({ ...HAND_POSES.pointLeft, palmLength: 0.03 }))).toBeCloseTo(-1, 2);
  });

  it('gives 0 for pinch and pointing below a palm length of 0.025', () => {
    const tiny = buildHand({ ...HAND_POSES.pointLeft, palmLength: 0.02 });
    expect(pinchScore(tiny)).toBe(0);
    expect(pointDirection(tiny)).toBe(0);
  });

  it.each([
    ['20 points', buildHand({ pointCount: 20 })],
    ['no list', null],
  ])('gives 0 for every score with %s', (_name, points) => {
    expect(countFingers(points)).toEqual({ count: 0, confidence: 0 });
    for (const score of [
      openPalmScore,
      closedFistScore,
      thumbsUpScore,
      thumbsDownScore,
      pinchScore,
      pointDirection,
      peaceSignScore,
    ]) {
      expect(score(points), score.name).toBe(0);
    }
  });
});
