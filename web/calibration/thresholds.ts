/**
 * Base thresholds from calibration measurements, in the units of the engine's candidate values.
 * The engine later scales them by sensitivity and neutral zone.
 */
import { isEyeDirectionGesture, isHeadGesture, type GestureKey } from '../tracking/vocabulary';
import type { CalibrationProfile } from './calibrationProfile';
import { axisNoiseField } from './gestureAxes';

/** The record's resting jitter of the gesture's axis; 0 without an axis or a neutral profile. */
export function noiseForGesture(record: Readonly<CalibrationProfile>, key: GestureKey): number {
  const field = axisNoiseField(key);
  const neutral = record.neutralProfile;
  if (field === undefined || neutral === undefined) return 0;
  const noise: unknown = neutral[field];
  return typeof noise === 'number' && Number.isFinite(noise) ? noise : 0;
}

/**
 * For the eye and head axes the threshold follows the neutral jitter, held between 42 % and 74 %
 * of the movement (44 % and 78 % for the head) and never below a floor; a jittery neutral pushes
 * it up, a quiet one lets it fall. Closures, expressions and hand poses take a share of the
 * measured score within fixed bounds.
 */
export function thresholdFromMeasurement(key: GestureKey, measuredValue: number, noise = 0): number {
  const v = Math.max(0, measuredValue);
  const n = Math.max(0, noise);
  if (isEyeDirectionGesture(key)) {
    return Math.min(Math.max(0.018, 0.74 * v), Math.max(0.018, 2.35 * n + 0.0025, 0.42 * v));
  }
  if (isHeadGesture(key)) {
    return Math.min(Math.max(0.028, 0.78 * v), Math.max(0.028, 2.5 * n + 0.0035, 0.44 * v));
  }
  if (key === 'eyes_closed') return Math.min(0.9, Math.max(0.36, 0.62 * v));
  if (key === 'left_wink' || key === 'right_wink') return Math.min(0.92, Math.max(0.42, 0.7 * v));
  return Math.min(0.92, Math.max(0.48, 0.72 * v));
}
