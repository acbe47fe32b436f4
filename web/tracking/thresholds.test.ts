import { describe, expect, it } from 'vitest';
import { DEFAULT_ENGINE_CONFIG, mergeEngineConfig } from './engineConfig';
import {
  axisRatio,
  axisThreshold,
  gestureThreshold,
  levelThreshold,
  neutralZoneFactor,
  spanConfidence,
} from './thresholds';
import type { GestureKey } from './vocabulary';

const DEFAULT_THRESHOLDS: Array<[GestureKey[], number]> = [
  [['eye_left', 'eye_right', 'eye_up', 'eye_down'], 0.056],
  [['head_left', 'head_right'], 0.0933],
  [['head_up', 'head_down'], 0.145],
  [['head_tilt_left', 'head_tilt_right'], 0.0886],
  [['point_left', 'point_right'], 0.5744],
  [['eyes_closed'], 0.6935],
  [['open_palm'], 0.665],
  [
    [
      'left_wink',
      'right_wink',
      'mouth_open',
      'smile',
      'brow_raise',
      'closed_fist',
      'thumbs_up',
      'thumbs_down',
      'peace_sign',
    ],
    0.684,
  ],
  [['pucker_lips'], 0.79],
  [['jaw_left', 'jaw_right'], 0.494],
  [['pinch'], 0.551],
  [['one_finger', 'two_fingers', 'three_fingers', 'four_fingers', 'five_fingers'], 0.646],
];

describe('default thresholds at sensitivity 0.5 and neutral zone 0.12', () => {
  it.each(DEFAULT_THRESHOLDS)('%j: %f, and 0.62 times that when latched', (keys, expected) => {
    for (const key of keys) {
      expect(gestureThreshold(DEFAULT_ENGINE_CONFIG, key, false), key).toBeCloseTo(expected, 4);
      expect(gestureThreshold(DEFAULT_ENGINE_CONFIG, key, true), key).toBeCloseTo(expected * 0.62, 4);
    }
  });
});

describe('threshold scaling', () => {
  it.each([
    [0, 'head_up', 0.17],
    [1, 'head_down', 0.12],
    [0, 'pucker_lips', 0.84],
    [1, 'pucker_lips', 0.74],
  ] as const)('at sensitivity %f the floor of %s is %f', (sensitivity, key, floor) => {
    expect(gestureThreshold({ ...DEFAULT_ENGINE_CONFIG, sensitivity }, key, false)).toBeCloseTo(floor, 9);
  });

  it.each([
    [0, 0.86],
    [0.04, 0.86],
    [0.17, 1.1],
    [0.3, 1.34],
    [0.5, 1.34],
  ])('neutralZoneFactor(%f) is %f', (zone, factor) => {
    expect(neutralZoneFactor(zone)).toBeCloseTo(factor, 9);
  });

  it('applies the floors of the closures before the release ratio', () => {
    const config = mergeEngineConfig(undefined, {
      sensitivity: 1,
      gestureThresholds: { eyes_closed: 0.1, left_wink: 0.1 },
    });
    expect(levelThreshold(config, 'eyes_closed', 0.5, false)).toBeCloseTo(0.36, 9);
    expect(levelThreshold(config, 'left_wink', 0.5, true)).toBeCloseTo(0.38 * 0.62, 9);
    expect(axisThreshold(config, 'head_up', 0.01, true)).toBeCloseTo(0.12 * 0.62, 9);
  });

  it('never lets an axis threshold fall below 0.001', () => {
    const config = mergeEngineConfig(undefined, { gestureThresholds: { eye_left: 1e-9 } });
    expect(axisThreshold(config, 'eye_left', 0.05, false)).toBe(0.001);
  });

  it.each([
    ['0', 0],
    ['negative', -0.2],
    ['not a number', Number.NaN],
    ['infinite', Infinity],
    ['missing', undefined],
  ])('ignores a calibrated threshold that is %s', (_name, calibrated) => {
    const config = mergeEngineConfig(undefined, { gestureThresholds: { smile: calibrated } });
    expect(gestureThreshold(config, 'smile', false)).toBeCloseTo(0.684, 4);
  });

  it('scales a valid calibrated threshold like a default', () => {
    const config = mergeEngineConfig(undefined, { gestureThresholds: { smile: 0.5, eye_left: 0.1 } });
    expect(gestureThreshold(config, 'smile', false)).toBeCloseTo(0.5 * 0.95, 9);
    expect(gestureThreshold(config, 'eye_left', false)).toBeCloseTo(0.1 * 0.95 * neutralZoneFactor(0.12), 9);
  });

  it.each([
    [0.1, 0.4],
    [0.62, 0.62],
    [1.5, 0.9],
  ])('clamps a release ratio of %f to %f', (ratio, effective) => {
    const config = mergeEngineConfig(undefined, { hysteresisReleaseRatio: ratio });
    expect(gestureThreshold(config, 'smile', true) / gestureThreshold(config, 'smile', false)).toBeCloseTo(
      effective,
      9,
    );
  });
});

describe('axisRatio and spanConfidence', () => {
  it.each([
    ['the ratio ignores the sign', axisRatio(-0.1, 0.05), 2],
    ['the ratio floors the threshold', axisRatio(0.01, 0), 10],
    ['confidence at the threshold', spanConfidence(0.05, 0.05, 0.2), 0],
    ['confidence half way', spanConfidence(-0.125, 0.05, 0.2), 0.5],
    ['confidence past the span', spanConfidence(0.3, 0.05, 0.2), 1],
    ['a threshold above the span divides by 0.001', spanConfidence(0.3002, 0.3, 0.2), 0.2],
    ['a threshold above the span: 1 once 0.001 past it', spanConfidence(0.302, 0.3, 0.2), 1],
  ])('%s', (_name, actual, expected) => {
    expect(actual).toBeCloseTo(expected, 6);
  });
});
