/**
 * The sanitising reader of calibration records. Every field is repaired on its own (clamped,
 * defaulted or dropped), unknown top-level keys are kept, and records made before the nine newer
 * gestures existed are migrated. It never throws and never rejects a record.
 */
import { AXIS_MULTIPLIER_KEYS, type AxisMultipliers } from '../tracking/engineConfig';
import { clamp } from '../tracking/math';
import type { GestureKey } from '../tracking/vocabulary';
import {
  type CalibratedGesture,
  type CalibrationProfile,
  type CalibrationQuality,
  type CameraIdentity,
  type NeutralProfile,
  type SkippedGesture,
  TIME_ZERO_ISO,
  createDefaultCalibration,
  isCalibrationGestureKey,
} from './calibrationProfile';

/** The gestures every record made before the newer nine already had. */
export const LEGACY_GESTURES = [
  'eye_left',
  'eye_right',
  'eye_up',
  'eye_down',
  'eyes_closed',
  'left_wink',
  'right_wink',
  'head_left',
  'head_right',
  'head_up',
  'head_down',
  'mouth_open',
  'smile',
  'brow_raise',
  'open_palm',
  'closed_fist',
  'thumbs_up',
  'peace_sign',
  'one_finger',
  'two_fingers',
  'three_fingers',
  'four_fingers',
  'five_fingers',
] as const satisfies readonly GestureKey[];

/** The gestures added later; a record complete over the older 23 gets them as skipped. */
export const NEWER_GESTURES = [
  'head_tilt_left',
  'head_tilt_right',
  'pucker_lips',
  'jaw_left',
  'jaw_right',
  'thumbs_down',
  'pinch',
  'point_left',
  'point_right',
] as const satisfies readonly GestureKey[];

const CAMERA_KEY_MAX = 160;
const CAMERA_LABEL_MAX = 120;
const RATED_QUALITIES: readonly CalibrationQuality[] = ['FAIR', 'GOOD', 'EXCELLENT'];

type JsonObject = Record<string, unknown>;

/** A JSON object; arrays, texts and numbers are not taken as maps. */
export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Only finite values of number type count; digit texts, booleans and null do not. */
function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function finiteNumber(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === 'string' ? value : fallback;
}

function optionalText(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function objectEntries(value: unknown): [string, unknown][] {
  return isJsonObject(value) ? Object.entries(value) : [];
}

function repairCalibratedGesture(value: JsonObject): CalibratedGesture {
  const entry: CalibratedGesture = {
    confidence: clamp(numberOr(value.confidence, 0)),
    calibratedAt: textOr(value.calibratedAt, TIME_ZERO_ISO),
  };
  const measured = finiteNumber(value.measuredValue);
  if (measured !== undefined) entry.measuredValue = Math.abs(measured);
  const noise = finiteNumber(value.noiseFloor);
  if (noise !== undefined) entry.noiseFloor = Math.max(0, noise);
  const ratio = finiteNumber(value.signalToNoise);
  if (ratio !== undefined) entry.signalToNoise = Math.max(0, ratio);
  return entry;
}

// Maps are built with Object.fromEntries, which defines own properties: a stored key such as
// "__proto__" stays an ordinary entry instead of replacing the map's prototype.
function repairCalibratedGestures(value: unknown): Record<string, CalibratedGesture> {
  return Object.fromEntries(
    objectEntries(value)
      .filter((entry): entry is [string, JsonObject] => isJsonObject(entry[1]))
      .map(([key, entry]) => [key, repairCalibratedGesture(entry)]),
  );
}

function repairSkippedGestures(value: unknown): Record<string, SkippedGesture> {
  return Object.fromEntries(
    objectEntries(value)
      .filter((entry): entry is [string, JsonObject] => isCalibrationGestureKey(entry[0]) && isJsonObject(entry[1]))
      .map(([key, entry]) => [key, { skippedAt: textOr(entry.skippedAt, TIME_ZERO_ISO) }]),
  );
}

function repairThresholds(value: unknown): Record<string, number> {
  return Object.fromEntries(
    objectEntries(value).filter(([, threshold]) => (finiteNumber(threshold) ?? 0) > 0),
  ) as Record<string, number>;
}

function repairAxisMultipliers(value: unknown): AxisMultipliers {
  const given = isJsonObject(value) ? value : {};
  const result = {} as AxisMultipliers;
  for (const axis of AXIS_MULTIPLIER_KEYS) result[axis] = given[axis] === -1 ? -1 : 1;
  return result;
}

function repairNeutralProfile(value: unknown): NeutralProfile | undefined {
  if (!isJsonObject(value)) return undefined;
  const noise = (raw: unknown) => Math.max(0, numberOr(raw, 0));
  return {
    eyeX: numberOr(value.eyeX, 0),
    eyeY: numberOr(value.eyeY, 0),
    headYaw: numberOr(value.headYaw, 0),
    headPitch: numberOr(value.headPitch, 0),
    headRoll: numberOr(value.headRoll, 0),
    eyeXNoise: noise(value.eyeXNoise),
    eyeYNoise: noise(value.eyeYNoise),
    headYawNoise: noise(value.headYawNoise),
    headPitchNoise: noise(value.headPitchNoise),
    headRollNoise: noise(value.headRollNoise),
    trackingQuality: clamp(numberOr(value.trackingQuality, 0)),
    sampleCount: Math.max(0, Math.round(numberOr(value.sampleCount, 0))),
  };
}

/** A camera needs a key that is not blank; the label falls back to "Camera". */
export function repairCameraIdentity(value: unknown): CameraIdentity | undefined {
  if (!isJsonObject(value) || typeof value.key !== 'string' || value.key.trim() === '') {
    return undefined;
  }
  const label = typeof value.label === 'string' ? value.label.trim() : '';
  const facingMode = value.facingMode === 'user' || value.facingMode === 'environment' ? value.facingMode : 'unknown';
  return {
    key: value.key.slice(0, CAMERA_KEY_MAX),
    label: label === '' ? 'Camera' : label.slice(0, CAMERA_LABEL_MAX),
    facingMode,
  };
}

/**
 * A record completed before the nine newer gestures existed counts them as skipped at its
 * completion date, so it stays complete.
 */
function migrateNewerGestures(
  completedAt: unknown,
  calibrated: Record<string, CalibratedGesture>,
  skipped: Record<string, SkippedGesture>,
): Record<string, SkippedGesture> {
  if (typeof completedAt !== 'string') return skipped;
  const has = (map: object, key: string) => Object.hasOwn(map, key);
  const olderDone = LEGACY_GESTURES.every((key) => has(calibrated, key) || has(skipped, key));
  if (!olderDone) return skipped;
  const migrated = { ...skipped };
  for (const key of NEWER_GESTURES) {
    if (!has(calibrated, key) && !has(skipped, key)) migrated[key] = { skippedAt: completedAt };
  }
  return migrated;
}

function readJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    // Damaged text reads as no record; the caller falls back to a default one.
    return undefined;
  }
}

function setOrRemove<K extends keyof CalibrationProfile>(
  record: CalibrationProfile,
  field: K,
  value: CalibrationProfile[K] | undefined,
): void {
  if (value === undefined) delete record[field];
  else record[field] = value;
}

/**
 * Reads a record from JSON text. Missing, unreadable or non-object text gives a fresh default
 * record; anything else is repaired field by field.
 */
export function parseCalibration(text?: string | null): CalibrationProfile {
  if (typeof text !== 'string' || text === '') return createDefaultCalibration();
  const input = readJson(text);
  if (!isJsonObject(input)) return createDefaultCalibration();

  const calibratedGestures = repairCalibratedGestures(input.calibratedGestures);
  const skippedGestures = migrateNewerGestures(
    input.completedAt,
    calibratedGestures,
    repairSkippedGestures(input.skippedGestures),
  );

  // Spreading defines own properties, so unknown keys (even "__proto__") are carried as data.
  const record: CalibrationProfile = { ...createDefaultCalibration(), ...input } as CalibrationProfile;
  record.version = 3;
  record.sensitivity = clamp(numberOr(input.sensitivity, 0.5));
  record.activationHoldMs = clamp(Math.round(numberOr(input.activationHoldMs, 220)), 120, 1200);
  record.cooldownMs = clamp(Math.round(numberOr(input.cooldownMs, 140)), 60, 1000);
  record.neutralZone = clamp(numberOr(input.neutralZone, 0.12), 0.02, 0.4);
  record.gestureThresholds = repairThresholds(input.gestureThresholds);
  record.axisMultipliers = repairAxisMultipliers(input.axisMultipliers);
  record.calibratedGestures = calibratedGestures;
  record.skippedGestures = skippedGestures;
  setOrRemove(record, 'neutralProfile', repairNeutralProfile(input.neutralProfile));
  setOrRemove(record, 'camera', repairCameraIdentity(input.camera));
  record.quality = RATED_QUALITIES.find((quality) => quality === input.quality) ?? 'UNRATED';
  setOrRemove(record, 'completedAt', optionalText(input.completedAt));
  setOrRemove(record, 'accountProfileId', optionalText(input.accountProfileId));
  setOrRemove(record, 'accountSyncedAt', optionalText(input.accountSyncedAt));
  record.updatedAt = textOr(input.updatedAt, TIME_ZERO_ISO);
  return record;
}
