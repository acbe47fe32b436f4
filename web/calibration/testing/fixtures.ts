/** Builders for calibration tests: neutral frames, neutral profiles and records in a known state. */
import { frameFeatures } from '../../tracking/testing/features';
import type { GestureKey } from '../../tracking/vocabulary';
import {
  CALIBRATION_GESTURE_ORDER,
  type CalibrationProfile,
  type NeutralProfile,
  createDefaultCalibration,
} from '../calibrationProfile';

/** A face at the centre with open eyes, relaxed expression, no hand, good tracking. */
export const neutralFeatures = frameFeatures;

export function neutralProfile(overrides: Partial<NeutralProfile> = {}): NeutralProfile {
  return {
    eyeX: 0.01,
    eyeY: -0.02,
    headYaw: 0.03,
    headPitch: -0.04,
    headRoll: 0.05,
    eyeXNoise: 0.004,
    eyeYNoise: 0.005,
    headYawNoise: 0.006,
    headPitchNoise: 0.007,
    headRollNoise: 0.008,
    trackingQuality: 0.8,
    sampleCount: 30,
    ...overrides,
  };
}

export interface RecordPlan {
  /** Gestures given a valid measurement (confidence 0.8, threshold 0.1 unless stated). */
  calibrated?: readonly GestureKey[];
  /** Gestures marked as skipped. */
  skipped?: readonly GestureKey[];
  confidence?: number;
  signalToNoise?: number;
  neutral?: NeutralProfile | null;
}

/** A record with the planned gestures measured or skipped; no operation of the record is used. */
export function plannedRecord(plan: RecordPlan = {}): CalibrationProfile {
  const record = createDefaultCalibration();
  for (const key of plan.calibrated ?? []) {
    record.gestureThresholds[key] = 0.1;
    record.calibratedGestures[key] = {
      confidence: plan.confidence ?? 0.8,
      calibratedAt: '2026-01-01T00:00:00.000Z',
      measuredValue: 0.2,
      noiseFloor: 0.02,
      signalToNoise: plan.signalToNoise ?? 10,
    };
  }
  for (const key of plan.skipped ?? []) record.skippedGestures[key] = { skippedAt: '2026-01-01T00:00:00.000Z' };
  if (plan.neutral !== null) record.neutralProfile = plan.neutral ?? neutralProfile();
  return record;
}

/** Every gesture done: the first `measured` of the calibration order measured, the rest skipped. */
export function completeRecord(
  measured = 1,
  plan: Omit<RecordPlan, 'calibrated' | 'skipped'> = {},
): CalibrationProfile {
  return plannedRecord({
    ...plan,
    calibrated: CALIBRATION_GESTURE_ORDER.slice(0, measured),
    skipped: CALIBRATION_GESTURE_ORDER.slice(measured),
  });
}

export const CAMERA = { key: 'cam-key-1', label: 'Desk camera', facingMode: 'user' } as const;
export const OTHER_CAMERA = { key: 'cam-key-2', label: 'Side camera', facingMode: 'unknown' } as const;
