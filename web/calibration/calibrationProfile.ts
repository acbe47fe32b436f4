/**
 * The per-camera calibration record: its types, its defaults, the order of the calibration steps
 * and the states derived from its content (calibrated, skipped, done, complete).
 */
import type { CameraIdentity } from '../tracking/camera';
import type { AxisMultipliers, EngineConfigPatch } from '../tracking/engineConfig';
import type { GestureKey } from '../tracking/vocabulary';

export type { CameraFacingMode, CameraIdentity } from '../tracking/camera';
export type { AxisMultipliers } from '../tracking/engineConfig';

export type CalibrationQuality = 'UNRATED' | 'FAIR' | 'GOOD' | 'EXCELLENT';

/** The measurement behind one gesture's threshold. */
export interface CalibratedGesture {
  /** Mean confidence of the accepted samples, 0..1. */
  confidence: number;
  calibratedAt: string;
  /** Size of the measured movement, >= 0. */
  measuredValue?: number;
  /** Neutral jitter of the gesture's axis, >= 0; 0 for gestures without an axis. */
  noiseFloor?: number;
  /** measuredValue / noiseFloor; 99 marks a positive value over no jitter. */
  signalToNoise?: number;
}

export interface SkippedGesture {
  skippedAt: string;
}

/** Neutral position (raw feature units) and resting jitter of the five axes. */
export interface NeutralProfile {
  eyeX: number;
  eyeY: number;
  headYaw: number;
  headPitch: number;
  headRoll: number;
  eyeXNoise: number;
  eyeYNoise: number;
  headYawNoise: number;
  headPitchNoise: number;
  headRollNoise: number;
  trackingQuality: number;
  sampleCount: number;
}

/**
 * One camera's calibration, format version 3. Records read from storage or the account may carry
 * further top-level keys; they travel on with the record untouched.
 */
export interface CalibrationProfile {
  version: 3;
  sensitivity: number;
  activationHoldMs: number;
  cooldownMs: number;
  neutralZone: number;
  gestureThresholds: Partial<Record<GestureKey, number>>;
  axisMultipliers: AxisMultipliers;
  calibratedGestures: Partial<Record<GestureKey, CalibratedGesture>>;
  skippedGestures: Partial<Record<GestureKey, SkippedGesture>>;
  neutralProfile?: NeutralProfile;
  camera?: CameraIdentity;
  quality: CalibrationQuality;
  completedAt?: string;
  /** Id of the account calibration this record is a copy of; removed by every local change. */
  accountProfileId?: string;
  accountSyncedAt?: string;
  updatedAt: string;
}

/** ISO text of time 0, the date of records that never had one. */
export const TIME_ZERO_ISO = '1970-01-01T00:00:00.000Z';

export function nowIso(): string {
  return new Date().toISOString();
}

/** The 32 gestures in the order of the calibration steps; counting and rating go by this list. */
export const CALIBRATION_GESTURE_ORDER = [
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
  'head_tilt_left',
  'head_tilt_right',
  'mouth_open',
  'smile',
  'brow_raise',
  'pucker_lips',
  'jaw_left',
  'jaw_right',
  'open_palm',
  'closed_fist',
  'thumbs_up',
  'thumbs_down',
  'pinch',
  'point_left',
  'point_right',
  'peace_sign',
  'one_finger',
  'two_fingers',
  'three_fingers',
  'four_fingers',
  'five_fingers',
] as const satisfies readonly GestureKey[];

const CALIBRATION_GESTURE_SET: ReadonlySet<string> = new Set(CALIBRATION_GESTURE_ORDER);

export function isCalibrationGestureKey(key: string): key is GestureKey {
  return CALIBRATION_GESTURE_SET.has(key);
}

export const TOTAL_CALIBRATION_GESTURES = CALIBRATION_GESTURE_ORDER.length;

/** Confidence a measurement needs for its gesture to count as calibrated. */
export const MIN_CALIBRATED_CONFIDENCE = 0.4;

function deepFreeze<T extends object>(value: T): Readonly<T> {
  for (const inner of Object.values(value)) {
    if (typeof inner === 'object' && inner !== null) deepFreeze(inner);
  }
  return Object.freeze(value);
}

/**
 * The default record, frozen: nothing may change it for everybody. `createDefaultCalibration`
 * hands out a record with its own maps.
 */
export const DEFAULT_CALIBRATION: Readonly<CalibrationProfile> = deepFreeze(buildDefault());

function buildDefault(): CalibrationProfile {
  return {
    version: 3,
    sensitivity: 0.5,
    activationHoldMs: 220,
    cooldownMs: 140,
    neutralZone: 0.12,
    gestureThresholds: {},
    axisMultipliers: { eyeX: 1, eyeY: 1, headYaw: 1, headPitch: 1, headRoll: 1, handPointX: 1 },
    calibratedGestures: {},
    skippedGestures: {},
    quality: 'UNRATED',
    updatedAt: TIME_ZERO_ISO,
  };
}

export function createDefaultCalibration(): CalibrationProfile {
  return buildDefault();
}

/** A deep copy that shares nothing with the given record (unknown keys included). */
export function cloneCalibration(record: Readonly<CalibrationProfile>): CalibrationProfile {
  return structuredClone(record) as CalibrationProfile;
}

/** Keeps only the three fields a record stores (an identified camera also carries its deviceId). */
export function toRecordCamera(camera: Readonly<CameraIdentity>): CameraIdentity {
  return { key: camera.key, label: camera.label, facingMode: camera.facingMode };
}

/** The record's camera key, or undefined for a record without a usable camera. */
/** The engine settings a record carries: its sliders, thresholds and axis multipliers. */
export function engineSettingsOf(
  record: Readonly<CalibrationProfile>,
): Required<
  Pick<
    EngineConfigPatch,
    'sensitivity' | 'activationHoldMs' | 'cooldownMs' | 'neutralZone' | 'gestureThresholds' | 'axisMultipliers'
  >
> {
  return {
    sensitivity: record.sensitivity,
    activationHoldMs: record.activationHoldMs,
    cooldownMs: record.cooldownMs,
    neutralZone: record.neutralZone,
    gestureThresholds: record.gestureThresholds,
    axisMultipliers: record.axisMultipliers,
  };
}

export function cameraKeyOf(record: Readonly<CalibrationProfile>): string | undefined {
  const key = record.camera?.key;
  return typeof key === 'string' && key.trim() !== '' ? key : undefined;
}

/**
 * Reads one entry of a record map. Maps read from storage may hold keys such as "constructor",
 * so only own entries count, never inherited members of Object.prototype.
 */
export function ownEntry<V>(map: Partial<Record<string, V>> | undefined, key: string): V | undefined {
  if (typeof map !== 'object' || map === null || !Object.hasOwn(map, key)) return undefined;
  return map[key];
}

export function isGestureCalibrated(record: Readonly<CalibrationProfile>, key: GestureKey): boolean {
  const entry = ownEntry(record.calibratedGestures, key);
  const threshold = ownEntry(record.gestureThresholds, key);
  return (
    typeof entry === 'object' &&
    entry !== null &&
    typeof entry.confidence === 'number' &&
    entry.confidence >= MIN_CALIBRATED_CONFIDENCE &&
    typeof threshold === 'number' &&
    Number.isFinite(threshold) &&
    threshold > 0
  );
}

export function isGestureSkipped(record: Readonly<CalibrationProfile>, key: GestureKey): boolean {
  const entry = ownEntry(record.skippedGestures, key);
  return typeof entry === 'object' && entry !== null;
}

export function isGestureDone(record: Readonly<CalibrationProfile>, key: GestureKey): boolean {
  return isGestureCalibrated(record, key) || isGestureSkipped(record, key);
}

export function listCalibratedGestures(record: Readonly<CalibrationProfile>): GestureKey[] {
  return CALIBRATION_GESTURE_ORDER.filter((key) => isGestureCalibrated(record, key));
}

export function countCalibratedGestures(record: Readonly<CalibrationProfile>): number {
  return listCalibratedGestures(record).length;
}

export function countSkippedGestures(record: Readonly<CalibrationProfile>): number {
  return CALIBRATION_GESTURE_ORDER.filter((key) => isGestureSkipped(record, key)).length;
}

export function countDoneGestures(record: Readonly<CalibrationProfile>): number {
  return CALIBRATION_GESTURE_ORDER.filter((key) => isGestureDone(record, key)).length;
}

/** A neutral profile, at least one measured gesture, and every gesture measured or skipped. */
export function isCalibrationComplete(record: Readonly<CalibrationProfile>): boolean {
  return (
    typeof record.neutralProfile === 'object' &&
    record.neutralProfile !== null &&
    countCalibratedGestures(record) >= 1 &&
    countDoneGestures(record) === TOTAL_CALIBRATION_GESTURES
  );
}
