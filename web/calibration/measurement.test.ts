import { describe, expect, it } from 'vitest';
import type { GestureKey } from '../tracking/vocabulary';
import { type StepSample, baselineNoiseForGesture, measureFromSamples, quantile } from './measurement';

const samples = (
  values: readonly number[],
  confidence = 0.8,
  signed?: (value: number, index: number) => number,
): StepSample[] =>
  values.map((value, index) => {
    const sample: StepSample = { value, confidence };
    if (signed) sample.signedValue = signed(value, index);
    return sample;
  });

const steady = Array.from({ length: 10 }, (_, index) => 0.1 + index * 0.001);

describe('quantile', () => {
  it('takes the element at floor((n - 1) q) of the sorted list', () => {
    const values = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10];
    expect([quantile(values, 0.25), quantile(values, 0.5), quantile(values, 0.75)]).toEqual([3, 5, 7]);
    expect([quantile([4], 0.75), quantile(values, 1), quantile(values, 0)]).toEqual([4, 10, 1]);
  });
});

describe('measureFromSamples', () => {
  it('gives the 75th percentile, the mean confidence and the signed upper median', () => {
    const measured = measureFromSamples(
      samples(steady, 0.8, (value) => -value).map((sample, index) => ({
        ...sample,
        confidence: index < 5 ? 1.5 : 0.5,
      })),
      0.01,
    );
    expect(measured).toEqual({
      value: expect.closeTo(0.106, 10),
      // Confidences are clamped to 0..1 before they are averaged.
      confidence: 0.75,
      signalToNoise: expect.closeTo(10.4, 10),
      signedValue: expect.closeTo(-0.104, 10),
    });
  });

  it.each<[string, StepSample[], number]>([
    ['four samples', samples(steady.slice(0, 4)), 0],
    [
      'one sample that is not a finite number',
      [...samples(steady.slice(0, 9)), { value: Number.NaN, confidence: 0.9 }],
      0,
    ],
    [
      'one confidence that is not a finite number',
      [...samples(steady.slice(0, 9)), { value: 0.1, confidence: Number.POSITIVE_INFINITY }],
      0,
    ],
    ['a median of 0', samples([0, 0, 0, 0, 0, 0, 0.1, 0.1, 0.1, 0.1]), 0],
    ['values 0.05 to 0.14 (spread 0.04 over an allowed 0.0378)', samples(steady.map((_, i) => 0.05 + i * 0.01)), 0],
    ['a mean confidence of 0.45', samples(steady, 0.45), 0],
    ['7 negative and 3 positive signed values', samples(steady, 0.8, (value, i) => (i < 7 ? -value : value)), 0],
    ['a signal-to-noise of 2.6', samples(Array(10).fill(0.26)), 0.1],
  ])('refuses %s', (_name, input, noise) => {
    expect(measureFromSamples(input, noise)).toBeUndefined();
  });

  it.each<[string, StepSample[], number]>([
    ['five samples', samples(steady.slice(0, 5)), 0],
    ['a mean confidence of exactly 0.46', samples(steady, 0.46), 0],
    ['8 of 10 signed values on one side', samples(steady, 0.8, (value, i) => (i < 8 ? -value : value)), 0],
    [
      'zeros among the signed values, which count on neither side',
      samples(steady, 0.8, (value, i) => (i < 2 ? 0 : value)),
      0,
    ],
    ['a signal-to-noise of exactly 2.7', samples(Array(10).fill(0.27)), 0.1],
    ['a small movement within the spread floor of 0.018', samples(steady.map((_, i) => 0.02 + i * 0.004)), 0],
  ])('accepts %s', (_name, input, noise) => {
    expect(measureFromSamples(input, noise)).toBeDefined();
  });

  it('never refuses a measurement without noise for its signal-to-noise', () => {
    const measured = measureFromSamples(samples(Array(10).fill(0.001)), 0);
    expect(measured?.signalToNoise).toBe(99);
  });

  it('ignores direction with fewer than five signed values and leaves signedValue out without any', () => {
    const mixed = samples(steady).map((sample, i) => (i < 4 ? { ...sample, signedValue: i % 2 ? 0.1 : -0.1 } : sample));
    expect(measureFromSamples(mixed)?.signedValue).toBe(0.1);
    expect(measureFromSamples(samples(steady))).not.toHaveProperty('signedValue');
  });

  it('reads negative sizes as 0', () => {
    expect(measureFromSamples(samples([-1, -1, -1, -1, -1, -1, 0.1, 0.1, 0.1, 0.1]))).toBeUndefined();
  });
});

describe('baselineNoiseForGesture', () => {
  const baseline = {
    eyeX: 0,
    eyeY: 0,
    headYaw: 0,
    headPitch: 0,
    headRoll: 0,
    eyeXNoise: 0.01,
    eyeYNoise: 0.02,
    headYawNoise: 0.03,
    headPitchNoise: 0.04,
    headRollNoise: 0.05,
    trackingQuality: 0.9,
    samples: 30,
    ready: true,
  };
  it.each<[GestureKey, number]>([
    ['eye_right', 0.01],
    ['eye_up', 0.02],
    ['head_left', 0.03],
    ['head_down', 0.04],
    ['head_tilt_right', 0.05],
    ['point_left', 0],
    ['mouth_open', 0],
  ])('%s reads %f', (key, expected) => {
    expect(baselineNoiseForGesture(baseline, key)).toBe(expected);
  });
});
