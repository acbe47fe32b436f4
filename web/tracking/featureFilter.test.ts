import { describe, expect, it } from 'vitest';
import { FeatureFilter } from './featureFilter';
import { rawFeatures } from './testing/features';
import { seededJitter } from './testing/sequences';
import type { RawFrameFeatures } from './types';

const faceless = (overrides: Partial<RawFrameFeatures> = {}) => rawFeatures({ facePresent: false, ...overrides });

describe('FeatureFilter', () => {
  it('passes the first frame with a face through unchanged', () => {
    const frame = rawFeatures({ rawEyeX: 0.2, smile: 0.7, eyeClosure: 0.4 });
    expect(new FeatureFilter().update(frame)).toEqual(frame);
  });

  it('rejects a one-frame spike on an axis through the median of three', () => {
    const filter = new FeatureFilter();
    for (let i = 0; i < 3; i += 1) filter.update(rawFeatures({ rawEyeX: 0.1 }));
    expect(filter.update(rawFeatures({ rawEyeX: 0.4 })).rawEyeX).toBeCloseTo(0.1, 9);
  });

  it('uses the larger of two values as the median right after a reset', () => {
    const filter = new FeatureFilter();
    filter.update(rawFeatures({ rawHeadYaw: 0.5 }));
    filter.reset();
    filter.update(rawFeatures({ rawHeadYaw: 0.1 }));
    // median(0.1, 0.4) = 0.4, then 0.1 + 0.3 x 0.42
    expect(filter.update(rawFeatures({ rawHeadYaw: 0.4 })).rawHeadYaw).toBeCloseTo(0.226, 9);
  });

  it.each([
    ['eyeClosure', 0, 1, 0.84],
    ['eyeClosure', 1, 0, 0.58],
    ['leftEyeClosure', 0, 1, 0.84],
    ['leftWink', 0, 1, 0.78],
    ['rightWink', 1, 0, 0.58],
    ['mouthOpen', 0, 1, 0.48],
    ['smile', 1, 0, 0.58],
    ['puckerLips', 0, 1, 0.44],
    ['jawRight', 0, 1, 0.46],
    ['pinch', 0, 1, 0.54],
    ['fingerCountConfidence', 0, 1, 0.5],
    ['trackingQuality', 0, 1, 0.35],
  ] as const)('%s going from %f to %f reads %f', (field, from, to, expected) => {
    const filter = new FeatureFilter();
    filter.update(rawFeatures({ [field]: from }));
    expect(filter.update(rawFeatures({ [field]: to }))[field]).toBeCloseTo(expected, 9);
  });

  it('changes fingerCount at once and smooths only its confidence', () => {
    const filter = new FeatureFilter();
    filter.update(rawFeatures({ fingerCount: 2, fingerCountConfidence: 1 }));
    const next = filter.update(rawFeatures({ fingerCount: 4, fingerCountConfidence: 0 }));
    expect(next.fingerCount).toBe(4);
    expect(next.fingerCountConfidence).toBeCloseTo(0.5, 9);
  });

  it('lets hand scores fall frame by frame after the hand leaves, while handPresent turns false at once', () => {
    const filter = new FeatureFilter();
    filter.update(rawFeatures({ handPresent: true, openPalm: 1, handPointX: 1 }));
    const first = filter.update(rawFeatures());
    const second = filter.update(rawFeatures());
    expect(first.handPresent).toBe(false);
    expect([first.openPalm, second.openPalm]).toEqual([expect.closeTo(0.52, 9), expect.closeTo(0.2704, 9)]);
    expect([first.handPointX, second.handPointX]).toEqual([expect.closeTo(0.5, 9), expect.closeTo(0.25, 9)]);
  });

  it('passes faceless frames through unsmoothed and keeps the state over up to eight of them', () => {
    const filter = new FeatureFilter();
    filter.update(rawFeatures({ smile: 1 }));
    for (let i = 0; i < 8; i += 1) {
      const passed = faceless({ handPresent: true, openPalm: 0.9 });
      expect(filter.update(passed)).toEqual(passed);
    }
    // Continues from before the gap: 1 + (0 - 1) x 0.42
    expect(filter.update(rawFeatures({ smile: 0 })).smile).toBeCloseTo(0.58, 9);
  });

  it('forgets the state on the ninth faceless frame in a row', () => {
    const filter = new FeatureFilter();
    filter.update(rawFeatures({ smile: 1, rawEyeX: 0.3 }));
    for (let i = 0; i < 9; i += 1) filter.update(faceless());
    const fresh = rawFeatures({ smile: 0, rawEyeX: -0.1 });
    expect(filter.update(fresh)).toEqual(fresh);
  });

  it('keeps every smoothed value within the range of the inputs it has seen', () => {
    const filter = new FeatureFilter();
    const noise = seededJitter(3, 1);
    for (let i = 0; i < 200; i += 1) {
      const out = filter.update(
        rawFeatures({
          rawEyeX: noise() * 0.45,
          rawHeadRoll: noise() * 0.9,
          eyeClosure: (noise() + 1) / 2,
          handPointX: noise(),
        }),
      );
      expect(Math.abs(out.rawEyeX)).toBeLessThanOrEqual(0.45);
      expect(Math.abs(out.rawHeadRoll)).toBeLessThanOrEqual(0.9);
      expect(out.eyeClosure).toBeGreaterThanOrEqual(0);
      expect(out.eyeClosure).toBeLessThanOrEqual(1);
      expect(Math.abs(out.handPointX)).toBeLessThanOrEqual(1);
    }
  });
});
