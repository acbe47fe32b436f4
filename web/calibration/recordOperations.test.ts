import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GestureKey } from '../tracking/vocabulary';
import {
  CALIBRATION_GESTURE_ORDER,
  type CalibrationProfile,
  DEFAULT_CALIBRATION,
  isCalibrationComplete,
  isGestureCalibrated,
} from './calibrationProfile';
import {
  rebindCalibration,
  recordGestureMeasurement,
  resetCalibration,
  setNeutralProfile,
  skipGesture,
} from './recordOperations';
import { CAMERA, OTHER_CAMERA, completeRecord, neutralProfile, plannedRecord } from './testing/fixtures';

const NOW = '2026-12-14T17:40:00.000Z';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(NOW));
});
afterEach(() => {
  vi.useRealTimers();
});

function linkedToAccount(record: CalibrationProfile): CalibrationProfile {
  return { ...record, accountProfileId: 'acc-1', accountSyncedAt: '2026-01-02T00:00:00.000Z' };
}

/** Deep snapshot, so that a test can show an operation left its input untouched. */
const snapshot = (record: CalibrationProfile) => JSON.parse(JSON.stringify(record)) as unknown;

describe('setNeutralProfile', () => {
  it('stores the profile and camera and drops completion, grade and account link', () => {
    const input = linkedToAccount({ ...completeRecord(3), quality: 'GOOD', completedAt: '2026-01-01T00:00:00.000Z' });
    const before = snapshot(input);
    const profile = neutralProfile({ trackingQuality: 0.6 });
    const record = setNeutralProfile(input, profile, { ...CAMERA, deviceId: 'dev-9' } as typeof CAMERA);

    expect(record.neutralProfile).toEqual(profile);
    expect(record.camera).toEqual(CAMERA);
    expect(record.quality).toBe('UNRATED');
    expect(record.updatedAt).toBe(NOW);
    for (const field of ['completedAt', 'accountProfileId', 'accountSyncedAt']) expect(field in record).toBe(false);
    // Complete by content, but the grade waits until the next change completes it.
    expect(isCalibrationComplete(record)).toBe(true);
    expect(record.gestureThresholds).toEqual(input.gestureThresholds);
    expect(snapshot(input)).toEqual(before);
  });

  it('keeps the record camera when none is given', () => {
    const record = setNeutralProfile({ ...plannedRecord(), camera: OTHER_CAMERA }, neutralProfile());
    expect(record.camera).toEqual(OTHER_CAMERA);
  });
});

describe('skipGesture', () => {
  it('removes the measurement and marks the gesture skipped now', () => {
    const input = linkedToAccount(plannedRecord({ calibrated: ['smile', 'pinch'] }));
    const record = skipGesture(input, 'smile');
    expect(record.gestureThresholds.smile).toBeUndefined();
    expect(record.calibratedGestures.smile).toBeUndefined();
    expect(record.skippedGestures.smile).toEqual({ skippedAt: NOW });
    expect(record.gestureThresholds.pinch).toBe(0.1);
    expect('accountProfileId' in record).toBe(false);
    expect(input.gestureThresholds.smile).toBe(0.1);
  });

  it('completes and grades the record when it skips the last missing gesture', () => {
    const input = plannedRecord({ calibrated: ['eye_left'], skipped: CALIBRATION_GESTURE_ORDER.slice(1, 31) });
    const record = skipGesture(input, 'five_fingers');
    expect(isCalibrationComplete(record)).toBe(true);
    expect(record.completedAt).toBe(NOW);
    expect(record.quality).not.toBe('UNRATED');
  });

  it('leaves an incomplete record ungraded and without completion date', () => {
    const record = skipGesture({ ...plannedRecord(), quality: 'GOOD', completedAt: NOW }, 'smile');
    expect(record.quality).toBe('UNRATED');
    expect('completedAt' in record).toBe(false);
  });
});

describe('resetCalibration', () => {
  it('keeps only the four settings of the base and binds the camera', () => {
    const base = {
      ...linkedToAccount(completeRecord(5)),
      sensitivity: 0.8,
      activationHoldMs: 400,
      cooldownMs: 300,
      neutralZone: 0.3,
      quality: 'GOOD' as const,
      completedAt: NOW,
      axisMultipliers: { ...DEFAULT_CALIBRATION.axisMultipliers, eyeX: -1 },
      camera: OTHER_CAMERA,
      futureField: 1,
    };
    const record = resetCalibration(base, CAMERA);
    expect(record).toEqual({
      ...DEFAULT_CALIBRATION,
      sensitivity: 0.8,
      activationHoldMs: 400,
      cooldownMs: 300,
      neutralZone: 0.3,
      camera: CAMERA,
      updatedAt: NOW,
    });
    expect(Object.keys(record)).not.toContain('futureField');
  });

  it('gives a default record without camera when called with nothing', () => {
    const record = resetCalibration();
    expect(record).toEqual({ ...DEFAULT_CALIBRATION, updatedAt: NOW });
    expect('camera' in record).toBe(false);
    record.axisMultipliers.eyeX = -1;
    expect(DEFAULT_CALIBRATION.axisMultipliers.eyeX).toBe(1);
  });
});

describe('rebindCalibration', () => {
  it('keeps the measurements, grade and completion, and drops the account link', () => {
    const input = linkedToAccount({
      ...completeRecord(4),
      camera: OTHER_CAMERA,
      quality: 'GOOD',
      completedAt: '2026-01-01T00:00:00.000Z',
    });
    const record = rebindCalibration(input, CAMERA);
    expect(record.camera).toEqual(CAMERA);
    expect(record.quality).toBe('GOOD');
    expect(record.completedAt).toBe('2026-01-01T00:00:00.000Z');
    expect(record.gestureThresholds).toEqual(input.gestureThresholds);
    expect(record.updatedAt).toBe(NOW);
    expect('accountProfileId' in record).toBe(false);
    expect('accountSyncedAt' in record).toBe(false);
    record.gestureThresholds.eye_left = 0.9;
    expect(input.gestureThresholds.eye_left).toBe(0.1);
  });

  it('repairs the record it takes over', () => {
    const input = { ...completeRecord(1), activationHoldMs: 5, sensitivity: 7 };
    const record = rebindCalibration(input, CAMERA);
    expect(record.activationHoldMs).toBe(120);
    expect(record.sensitivity).toBe(1);
  });
});

describe('recordGestureMeasurement', () => {
  it('stores the threshold and the measurement behind it, and ends a skip', () => {
    const input = linkedToAccount(plannedRecord({ skipped: ['eye_left'] }));
    const record = recordGestureMeasurement(input, 'eye_left', -0.1, 1.3, 0.01);
    expect(record.gestureThresholds.eye_left).toBeCloseTo(0.042, 10);
    expect(record.calibratedGestures.eye_left).toEqual({
      confidence: 1,
      measuredValue: 0.1,
      noiseFloor: 0.01,
      signalToNoise: expect.closeTo(10, 10),
      calibratedAt: NOW,
    });
    expect(record.skippedGestures.eye_left).toBeUndefined();
    expect('accountProfileId' in record).toBe(false);
    expect(record.updatedAt).toBe(NOW);
    expect(input.skippedGestures.eye_left).toBeDefined();
  });

  it.each([
    ['noise 0 and value 0', 0, 0, 0],
    ['noise 0 and value 0.3', 0.3, 0, 99],
    ['noise 0.1 and value 0.3', 0.3, 0.1, 3],
    ['a negative noise, which counts as none', 0.3, -0.1, 99],
  ])('stores the signal-to-noise for %s', (_name, value, noise, expected) => {
    const entry = recordGestureMeasurement(plannedRecord(), 'smile', value, 0.8, noise).calibratedGestures.smile;
    expect(entry?.signalToNoise).toBeCloseTo(expected, 10);
    expect(entry?.noiseFloor).toBe(Math.max(0, noise));
  });

  it('takes the noise of the record neutral profile when none is given', () => {
    const record = recordGestureMeasurement(
      plannedRecord({ neutral: neutralProfile({ headYawNoise: 0.05 }) }),
      'head_left',
      0.2,
      0.8,
    );
    expect(record.gestureThresholds.head_left).toBeCloseTo(0.1285, 10);
    expect(record.calibratedGestures.head_left?.noiseFloor).toBe(0.05);
  });

  it.each<[GestureKey, number | undefined, keyof CalibrationProfile['axisMultipliers'], number]>([
    ['eye_left', 0.05, 'eyeX', -1],
    ['eye_left', -0.05, 'eyeX', 1],
    ['eye_left', 0.0005, 'eyeX', 1],
    ['eye_left', Number.NaN, 'eyeX', 1],
    ['eye_left', undefined, 'eyeX', 1],
    ['eye_up', 0.05, 'eyeY', -1],
    ['head_left', 0.2, 'headYaw', -1],
    ['head_up', 0.2, 'headPitch', -1],
    ['head_tilt_left', 0.1, 'headRoll', -1],
    ['point_left', 0.6, 'handPointX', -1],
    ['eye_right', 0.05, 'eyeX', 1],
    ['eye_right', -0.05, 'eyeX', 1],
    ['head_down', -0.2, 'headPitch', 1],
    ['smile', 0.5, 'eyeX', 1],
  ])('%s with signed value %s leaves %s at %i', (key, signed, axis, expected) => {
    const record = recordGestureMeasurement(plannedRecord(), key, 0.3, 0.8, 0, signed);
    expect(record.axisMultipliers[axis]).toBe(expected);
  });

  it('replaces a multiplier rather than multiplying into it', () => {
    const input = plannedRecord();
    input.axisMultipliers.eyeX = -1;
    expect(recordGestureMeasurement(input, 'eye_left', 0.1, 0.8, 0, -0.1).axisMultipliers.eyeX).toBe(1);
    expect(recordGestureMeasurement(input, 'eye_left', 0.1, 0.8, 0, 0.1).axisMultipliers.eyeX).toBe(-1);
    expect(input.axisMultipliers.eyeX).toBe(-1);
  });

  it('completes and grades a record on its last missing gesture', () => {
    const input = plannedRecord({ skipped: CALIBRATION_GESTURE_ORDER.slice(0, 31) });
    const record = recordGestureMeasurement(input, 'five_fingers', 0.9, 0.9);
    expect(isGestureCalibrated(record, 'five_fingers')).toBe(true);
    expect(record.completedAt).toBe(NOW);
    expect(record.quality).not.toBe('UNRATED');
  });

  it('carries the grade and completion date of an incomplete record over unchanged', () => {
    const input = {
      ...plannedRecord({ neutral: null }),
      quality: 'GOOD' as const,
      completedAt: '2026-01-01T00:00:00.000Z',
    };
    const record = recordGestureMeasurement(input, 'smile', 0.9, 0.9);
    expect(record.quality).toBe('GOOD');
    expect(record.completedAt).toBe('2026-01-01T00:00:00.000Z');
  });
});
