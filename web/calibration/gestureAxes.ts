/**
 * The twelve axis gestures: which signed axis each one moves, which side of it belongs to the
 * gesture, the neutral-jitter field of that axis, and the smallest size a calibration sample needs.
 * Shared by threshold derivation, sign detection and sample validation.
 */
import type { AxisMultipliers } from '../tracking/engineConfig';
import type { FrameFeatures } from '../tracking/types';
import type { GestureKey } from '../tracking/vocabulary';

export type GestureAxis = keyof AxisMultipliers;

/** Jitter fields; `NeutralProfile` and `BaselineState` share these names. */
export type AxisNoiseField = 'eyeXNoise' | 'eyeYNoise' | 'headYawNoise' | 'headPitchNoise' | 'headRollNoise';

interface AxisGestureSpec {
  axis: GestureAxis;
  /** -1 for the left and up gesture of the pair, +1 for its partner. */
  expectedSign: -1 | 1;
  /** Pointing has no neutral, hence no jitter. */
  noiseField?: AxisNoiseField;
  /** Smallest valid sample size; 0.8 of it towards the wrong side is refused. */
  directionLimit: number;
}

const AXIS_GESTURES: Partial<Record<GestureKey, AxisGestureSpec>> = {
  eye_left: { axis: 'eyeX', expectedSign: -1, noiseField: 'eyeXNoise', directionLimit: 0.028 },
  eye_right: { axis: 'eyeX', expectedSign: 1, noiseField: 'eyeXNoise', directionLimit: 0.028 },
  eye_up: { axis: 'eyeY', expectedSign: -1, noiseField: 'eyeYNoise', directionLimit: 0.022 },
  eye_down: { axis: 'eyeY', expectedSign: 1, noiseField: 'eyeYNoise', directionLimit: 0.022 },
  head_left: { axis: 'headYaw', expectedSign: -1, noiseField: 'headYawNoise', directionLimit: 0.055 },
  head_right: { axis: 'headYaw', expectedSign: 1, noiseField: 'headYawNoise', directionLimit: 0.055 },
  head_up: { axis: 'headPitch', expectedSign: -1, noiseField: 'headPitchNoise', directionLimit: 0.13 },
  head_down: { axis: 'headPitch', expectedSign: 1, noiseField: 'headPitchNoise', directionLimit: 0.13 },
  head_tilt_left: { axis: 'headRoll', expectedSign: -1, noiseField: 'headRollNoise', directionLimit: 0.05 },
  head_tilt_right: { axis: 'headRoll', expectedSign: 1, noiseField: 'headRollNoise', directionLimit: 0.05 },
  point_left: { axis: 'handPointX', expectedSign: -1, directionLimit: 0.42 },
  point_right: { axis: 'handPointX', expectedSign: 1, directionLimit: 0.42 },
};

export const DIRECTION_LIMITS: Readonly<Partial<Record<GestureKey, number>>> = Object.freeze(
  Object.fromEntries(Object.entries(AXIS_GESTURES).map(([key, axis]) => [key, axis.directionLimit])) as Partial<
    Record<GestureKey, number>
  >,
);

export function gestureAxis(key: GestureKey): GestureAxis | undefined {
  return AXIS_GESTURES[key]?.axis;
}

export function isAxisGesture(key: GestureKey): boolean {
  return AXIS_GESTURES[key] !== undefined;
}

export function axisNoiseField(key: GestureKey): AxisNoiseField | undefined {
  return AXIS_GESTURES[key]?.noiseField;
}

export function expectedAxisSign(key: GestureKey): -1 | 1 | undefined {
  return AXIS_GESTURES[key]?.expectedSign;
}

/**
 * The first gesture of each pair. Calibration measures it in either direction and takes the
 * camera's sign of the axis from it.
 */
export function isSignDetectingGesture(key: GestureKey): boolean {
  return AXIS_GESTURES[key]?.expectedSign === -1;
}

/** The gesture's axis value as it stands in the features; undefined for gestures without an axis. */
export function gestureAxisValue(key: GestureKey, features: Readonly<FrameFeatures>): number | undefined {
  const axis = gestureAxis(key);
  return axis === undefined ? undefined : features[axis];
}
