/**
 * Operations on a calibration record. Each returns a new record and leaves the given one (and the
 * defaults) untouched. Any measurement, skip or new neutral profile is a local change: it drops
 * the link to the account copy.
 */
import { clamp } from '../tracking/math';
import type { GestureKey } from '../tracking/vocabulary';
import {
  type CalibrationProfile,
  type CameraIdentity,
  DEFAULT_CALIBRATION,
  type NeutralProfile,
  cloneCalibration,
  createDefaultCalibration,
  isCalibrationComplete,
  nowIso,
  toRecordCamera,
} from './calibrationProfile';
import { gestureAxis, isSignDetectingGesture } from './gestureAxes';
import { parseCalibration } from './parseCalibration';
import { rateCalibration } from './rating';
import { noiseForGesture, thresholdFromMeasurement } from './thresholds';

/** Signed values this close to 0 say nothing about the direction of the axis. */
const SIGN_DETECTION_MIN = 0.001;
/** Stored in place of a ratio when the movement is positive and the neutral had no jitter. */
export const NO_NOISE_SIGNAL_TO_NOISE = 99;

function dropAccountLink(record: CalibrationProfile): void {
  delete record.accountProfileId;
  delete record.accountSyncedAt;
}

/** A changed record loses its completion until it is complete again, and is then graded anew. */
function markCompletion(record: CalibrationProfile): void {
  if (isCalibrationComplete(record)) {
    record.completedAt = nowIso();
    record.quality = rateCalibration(record);
  }
}

export function setNeutralProfile(
  record: Readonly<CalibrationProfile>,
  neutralProfile: Readonly<NeutralProfile>,
  camera?: Readonly<CameraIdentity>,
): CalibrationProfile {
  const next = cloneCalibration(record);
  next.neutralProfile = { ...neutralProfile };
  if (camera !== undefined) next.camera = toRecordCamera(camera);
  dropAccountLink(next);
  delete next.completedAt;
  next.quality = 'UNRATED';
  next.updatedAt = nowIso();
  return next;
}

export function skipGesture(record: Readonly<CalibrationProfile>, key: GestureKey): CalibrationProfile {
  const next = cloneCalibration(record);
  delete next.gestureThresholds[key];
  delete next.calibratedGestures[key];
  next.skippedGestures[key] = { skippedAt: nowIso() };
  dropAccountLink(next);
  delete next.completedAt;
  next.quality = 'UNRATED';
  next.updatedAt = nowIso();
  markCompletion(next);
  return next;
}

/**
 * A fresh record that keeps only the user's four engine settings from `base`; everything measured,
 * the neutral profile and unknown keys are left behind.
 */
export function resetCalibration(
  base: Readonly<CalibrationProfile> = DEFAULT_CALIBRATION,
  camera?: Readonly<CameraIdentity>,
): CalibrationProfile {
  const next = createDefaultCalibration();
  next.sensitivity = base.sensitivity;
  next.activationHoldMs = base.activationHoldMs;
  next.cooldownMs = base.cooldownMs;
  next.neutralZone = base.neutralZone;
  if (camera !== undefined) next.camera = toRecordCamera(camera);
  next.updatedAt = nowIso();
  return next;
}

/**
 * Takes a record over for another camera: a repaired deep copy bound to `camera`, with its
 * measurements, neutral profile, completion and grade kept and the account link dropped.
 */
export function rebindCalibration(
  record: Readonly<CalibrationProfile>,
  camera: Readonly<CameraIdentity>,
): CalibrationProfile {
  const next = parseCalibration(JSON.stringify(record));
  next.camera = toRecordCamera(camera);
  dropAccountLink(next);
  next.updatedAt = nowIso();
  return next;
}

/**
 * Stores one measured gesture: its base threshold, the measurement behind it and, for the first
 * gesture of each axis pair, this camera's sign of the axis. The sign-detecting gestures expect a
 * negative value; a camera on which they read positive gets the multiplier -1.
 */
export function recordGestureMeasurement(
  record: Readonly<CalibrationProfile>,
  key: GestureKey,
  measuredValue: number,
  confidence: number,
  noise: number = noiseForGesture(record, key),
  signedValue?: number,
): CalibrationProfile {
  const size = Math.abs(measuredValue);
  const threshold = thresholdFromMeasurement(key, size, noise);
  const signalToNoise = noise > 0 ? size / noise : size > 0 ? NO_NOISE_SIGNAL_TO_NOISE : 0;

  const next = cloneCalibration(record);
  const axis = gestureAxis(key);
  if (
    axis !== undefined &&
    isSignDetectingGesture(key) &&
    typeof signedValue === 'number' &&
    Number.isFinite(signedValue) &&
    Math.abs(signedValue) > SIGN_DETECTION_MIN
  ) {
    next.axisMultipliers[axis] = signedValue < 0 ? 1 : -1;
  }
  next.gestureThresholds[key] = threshold;
  next.calibratedGestures[key] = {
    confidence: clamp(confidence),
    measuredValue: size,
    noiseFloor: Math.max(0, noise),
    signalToNoise,
    calibratedAt: nowIso(),
  };
  delete next.skippedGestures[key];
  dropAccountLink(next);
  next.updatedAt = nowIso();
  markCompletion(next);
  return next;
}
