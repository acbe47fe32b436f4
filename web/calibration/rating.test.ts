import { describe, expect, it } from 'vitest';
import type { GestureKey } from '../tracking/vocabulary';
import { CALIBRATION_GESTURE_ORDER, type CalibrationProfile } from './calibrationProfile';
import { isAxisGesture } from './gestureAxes';
import { rateCalibration } from './rating';
import { completeRecord, neutralProfile, plannedRecord } from './testing/fixtures';

/** A complete record: `measured` gestures of the calibration order measured, the rest skipped. */
function record(options: {
  measured: readonly GestureKey[];
  confidence: number;
  trackingQuality: number;
  ratio: (key: GestureKey, index: number) => number;
}): CalibrationProfile {
  const result = plannedRecord({
    calibrated: options.measured,
    skipped: CALIBRATION_GESTURE_ORDER.filter((key) => !options.measured.includes(key)),
    confidence: options.confidence,
    neutral: neutralProfile({ trackingQuality: options.trackingQuality }),
  });
  options.measured.forEach((key, index) => {
    const entry = result.calibratedGestures[key];
    if (entry) entry.signalToNoise = options.ratio(key, index);
  });
  return result;
}

describe('rateCalibration', () => {
  it('grades the worked example GOOD (score 0.777)', () => {
    // 20 measured, 10 of them on an axis with ratios 4 and 8 (mean 6), the rest marked 99.
    const rated = record({
      measured: CALIBRATION_GESTURE_ORDER.slice(0, 20),
      confidence: 0.8,
      trackingQuality: 0.7,
      ratio: (key, index) => (isAxisGesture(key) ? (index % 2 === 0 ? 4 : 8) : 99),
    });
    expect(rateCalibration(rated)).toBe('GOOD');
  });

  it.each([
    ['everything measured perfectly', 32, 1, 1, 'EXCELLENT'],
    ['one gesture at confidence 0.9 (share 1/32)', 1, 0.9, 0.75, 'GOOD'],
    ['one gesture at confidence 1 (share 1/32)', 1, 1, 0.75, 'EXCELLENT'],
    ['one weak gesture', 1, 0.5, 0.5, 'FAIR'],
  ])('%s: %s', (_name, measured, confidence, trackingQuality, expected) => {
    const rated = record({
      measured: CALIBRATION_GESTURE_ORDER.slice(0, measured),
      confidence,
      trackingQuality,
      ratio: () => 99,
    });
    expect(rateCalibration(rated)).toBe(expected);
  });

  it('fills the signal-to-noise term when only gestures without an axis are measured', () => {
    // 0.42 x 0.8 + 0.28 + 0.18 x 0.8 + 0.12 / 32 = 0.764; without the full term it would be FAIR.
    const rated = record({ measured: ['smile'], confidence: 0.8, trackingQuality: 0.8, ratio: () => 99 });
    expect(rateCalibration(rated)).toBe('GOOD');
  });

  it('leaves the no-noise marker out of the mean signal-to-noise', () => {
    // Axis ratio 1 alone: 0.336 + 0.04 + 0.144 + 0.0075 = 0.5275 (FAIR); counting the 99 would give GOOD.
    const rated = record({
      measured: ['eye_left', 'smile'],
      confidence: 0.8,
      trackingQuality: 0.8,
      ratio: (key) => (key === 'eye_left' ? 1 : 99),
    });
    expect(rateCalibration(rated)).toBe('FAIR');
  });

  it('is UNRATED for a record that is not complete', () => {
    expect(rateCalibration(completeRecord(0))).toBe('UNRATED');
    expect(rateCalibration(completeRecord(32, { neutral: null }))).toBe('UNRATED');
  });
});
