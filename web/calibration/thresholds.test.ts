import { describe, expect, it } from 'vitest';
import type { GestureKey } from '../tracking/vocabulary';
import { CALIBRATION_GESTURE_ORDER } from './calibrationProfile';
import { noiseForGesture, thresholdFromMeasurement } from './thresholds';
import { neutralProfile, plannedRecord } from './testing/fixtures';

describe('thresholdFromMeasurement', () => {
  it.each<[GestureKey, number, number, number]>([
    // The worked values.
    ['eye_left', 0.1, 0.01, 0.042],
    ['eye_left', 0.05, 0.02, 0.037],
    ['eye_up', 0.02, 0, 0.018],
    ['head_left', 0.2, 0.05, 0.1285],
    ['eyes_closed', 0.8, 0, 0.496],
    ['left_wink', 0.5, 0, 0.42],
    ['smile', 0.9, 0, 0.648],
    ['one_finger', 1, 0, 0.72],
    // A jittery neutral lifts an eye threshold up to 74 % of the movement, no further.
    ['eye_right', 0.1, 0.5, 0.074],
    // Tilts are head movements.
    ['head_tilt_right', 0.1, 0, 0.044],
    ['head_up', 0.01, 0, 0.028],
    // Caps and floors of the level families; their noise plays no part.
    ['eyes_closed', 2, 0.5, 0.9],
    ['right_wink', 2, 0, 0.92],
    ['pinch', 0.1, 0.5, 0.48],
    ['point_left', 0.5, 0.5, 0.48],
    // A negative value or noise counts as 0.
    ['eye_down', -0.1, 0, 0.018],
    ['eye_down', 0.1, -0.5, 0.042],
  ])('%s with value %f and noise %f gives %f', (key, value, noise, expected) => {
    expect(thresholdFromMeasurement(key, value, noise)).toBeCloseTo(expected, 10);
  });

  it('gives every gesture a positive threshold, even for a value of 0', () => {
    for (const key of CALIBRATION_GESTURE_ORDER) expect(thresholdFromMeasurement(key, 0)).toBeGreaterThanOrEqual(0.018);
  });
});

describe('noiseForGesture', () => {
  const record = plannedRecord({ neutral: neutralProfile() });

  it.each<[GestureKey, number]>([
    ['eye_left', 0.004],
    ['eye_right', 0.004],
    ['eye_down', 0.005],
    ['head_right', 0.006],
    ['head_up', 0.007],
    ['head_tilt_left', 0.008],
    ['point_left', 0],
    ['smile', 0],
    ['five_fingers', 0],
  ])('%s reads %f', (key, expected) => {
    expect(noiseForGesture(record, key)).toBe(expected);
  });

  it('is 0 for a record without a neutral profile', () => {
    expect(noiseForGesture(plannedRecord({ neutral: null }), 'eye_left')).toBe(0);
  });
});
