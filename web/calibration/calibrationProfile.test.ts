import { describe, expect, it } from 'vitest';
import { ENGINE_GESTURE_ORDER } from '../tracking/vocabulary';
import {
  CALIBRATION_GESTURE_ORDER,
  DEFAULT_CALIBRATION,
  countCalibratedGestures,
  countDoneGestures,
  countSkippedGestures,
  createDefaultCalibration,
  isCalibrationComplete,
  isGestureCalibrated,
  listCalibratedGestures,
} from './calibrationProfile';
import { completeRecord, plannedRecord } from './testing/fixtures';

describe('calibration gesture order', () => {
  it('holds the engine gestures once each, with open_palm moved to the hand gestures', () => {
    expect([...CALIBRATION_GESTURE_ORDER].sort()).toEqual([...ENGINE_GESTURE_ORDER].sort());
    expect(CALIBRATION_GESTURE_ORDER.indexOf('open_palm')).toBe(19);
    const withoutPalm = (list: readonly string[]) => list.filter((key) => key !== 'open_palm');
    expect(withoutPalm(CALIBRATION_GESTURE_ORDER)).not.toEqual(withoutPalm(ENGINE_GESTURE_ORDER));
  });
});

describe('default record', () => {
  it('is frozen, and each fresh default has maps of its own', () => {
    expect(Object.isFrozen(DEFAULT_CALIBRATION.axisMultipliers)).toBe(true);
    const record = createDefaultCalibration();
    record.axisMultipliers.eyeX = -1;
    record.gestureThresholds.smile = 0.6;
    expect(DEFAULT_CALIBRATION.axisMultipliers.eyeX).toBe(1);
    expect(createDefaultCalibration().gestureThresholds).toEqual({});
  });
});

describe('derived gesture states', () => {
  it.each([
    ['confidence 0.4 and a threshold', 0.4, 0.1, true],
    ['confidence 0.39 and a threshold', 0.39, 0.1, false],
    ['a threshold of 0', 0.9, 0, false],
    ['a threshold that is not finite', 0.9, Number.POSITIVE_INFINITY, false],
  ])('a measured gesture with %s counts as calibrated: %s', (_name, confidence, threshold, expected) => {
    const record = plannedRecord({ calibrated: ['smile'], confidence });
    record.gestureThresholds.smile = threshold;
    expect(isGestureCalibrated(record, 'smile')).toBe(expected);
  });

  it('does not count a measurement without a threshold', () => {
    const record = plannedRecord({ calibrated: ['smile'] });
    delete record.gestureThresholds.smile;
    expect(isGestureCalibrated(record, 'smile')).toBe(false);
  });

  it('counts and lists in calibration order and ignores entries under other keys', () => {
    const record = plannedRecord({ calibrated: ['pinch', 'eye_left', 'open_palm'], skipped: ['smile', 'pinch'] });
    (record.calibratedGestures as Record<string, unknown>).wave = { confidence: 1, calibratedAt: '' };
    (record.gestureThresholds as Record<string, number>).wave = 0.5;
    expect(listCalibratedGestures(record)).toEqual(['eye_left', 'open_palm', 'pinch']);
    expect(countCalibratedGestures(record)).toBe(3);
    expect(countSkippedGestures(record)).toBe(2);
    expect(countDoneGestures(record)).toBe(4);
  });

  it('reads only own entries, so "constructor" or "toString" are never a gesture', () => {
    const record = createDefaultCalibration();
    expect(isGestureCalibrated(record, 'constructor' as never)).toBe(false);
    expect(countDoneGestures(record)).toBe(0);
  });
});

describe('completeness', () => {
  it.each([
    ['one measured and 31 skipped, with a neutral profile', completeRecord(1), true],
    ['all 32 measured', completeRecord(32), true],
    ['all 32 skipped', completeRecord(0), false],
    ['all 32 done but no neutral profile', completeRecord(5, { neutral: null }), false],
    [
      '31 of 32 done',
      plannedRecord({ calibrated: ['eye_left'], skipped: CALIBRATION_GESTURE_ORDER.slice(1, 31) }),
      false,
    ],
    ['a measurement of confidence 0.39 among 31 skipped', completeRecord(1, { confidence: 0.39 }), false],
  ])('%s: %s', (_name, record, expected) => {
    expect(isCalibrationComplete(record)).toBe(expected);
  });
});
