/**
 * Per-gesture thresholds: calibrated base values (or sensitivity-dependent defaults) scaled by
 * the sensitivity, by the neutral zone for the axis gestures, and lowered for a latched gesture.
 */
import type { EngineConfig } from './engineConfig';
import { clamp, lerp } from './math';
import { isAxisGesture, type GestureKey } from './vocabulary';

export type ThresholdConfig = Pick<
  EngineConfig,
  'sensitivity' | 'neutralZone' | 'gestureThresholds' | 'hysteresisReleaseRatio'
>;

export function neutralZoneFactor(neutralZone: number): number {
  return lerp(0.86, 1.34, (neutralZone - 0.04) / 0.26);
}

export function releaseRatio(config: ThresholdConfig): number {
  return clamp(config.hysteresisReleaseRatio, 0.4, 0.9);
}

/** The calibrated threshold when it is a finite number above 0, else the default. */
function baseThreshold(config: ThresholdConfig, key: GestureKey, defaultThreshold: number): number {
  const calibrated = config.gestureThresholds?.[key];
  return typeof calibrated === 'number' && Number.isFinite(calibrated) && calibrated > 0
    ? calibrated
    : defaultThreshold;
}

export function axisThreshold(
  config: ThresholdConfig,
  key: GestureKey,
  defaultThreshold: number,
  latched: boolean,
): number {
  const s = config.sensitivity;
  let t = Math.max(
    0.001,
    baseThreshold(config, key, defaultThreshold) * lerp(1.16, 0.74, s) * neutralZoneFactor(config.neutralZone),
  );
  // Nods need a clear movement whatever the calibration, or ordinary head bobbing fires them.
  if (key === 'head_up' || key === 'head_down') t = Math.max(t, lerp(0.17, 0.12, s));
  return latched ? t * releaseRatio(config) : t;
}

export function levelThreshold(
  config: ThresholdConfig,
  key: GestureKey,
  defaultThreshold: number,
  latched: boolean,
): number {
  const s = config.sensitivity;
  let t = baseThreshold(config, key, defaultThreshold) * lerp(1.12, 0.78, s);
  if (key === 'eyes_closed') t = Math.max(0.36, t);
  else if (key === 'left_wink' || key === 'right_wink') t = Math.max(0.38, t);
  else if (key === 'pucker_lips') t = Math.max(lerp(0.84, 0.74, s), t);
  return latched ? t * releaseRatio(config) : t;
}

/** Built-in base threshold of each gesture at sensitivity s, before scaling. */
export function defaultThreshold(key: GestureKey, s: number): number {
  switch (key) {
    case 'eye_left':
    case 'eye_right':
    case 'eye_up':
    case 'eye_down':
      return lerp(0.085, 0.032, s);
    case 'head_left':
    case 'head_right':
    case 'head_up':
    case 'head_down':
      return lerp(0.145, 0.05, s);
    case 'head_tilt_left':
    case 'head_tilt_right':
      return lerp(0.135, 0.05, s);
    case 'point_left':
    case 'point_right':
      return lerp(0.72, 0.48, s);
    case 'eyes_closed':
      return lerp(0.82, 0.64, s);
    case 'open_palm':
      return lerp(0.8, 0.6, s);
    case 'left_wink':
    case 'right_wink':
    case 'mouth_open':
    case 'smile':
    case 'brow_raise':
    case 'closed_fist':
    case 'thumbs_up':
    case 'thumbs_down':
    case 'peace_sign':
      return lerp(0.82, 0.62, s);
    case 'pucker_lips':
      return 0.68;
    case 'jaw_left':
    case 'jaw_right':
      return 0.52;
    case 'pinch':
      return 0.58;
    case 'one_finger':
    case 'two_fingers':
    case 'three_fingers':
    case 'four_fingers':
    case 'five_fingers':
      return 0.68;
  }
}

/** The gesture's threshold in this frame: its default, scaled by the matching rule. */
export function gestureThreshold(config: ThresholdConfig, key: GestureKey, latched: boolean): number {
  const fallback = defaultThreshold(key, config.sensitivity);
  return isAxisGesture(key)
    ? axisThreshold(config, key, fallback, latched)
    : levelThreshold(config, key, fallback, latched);
}

export function axisRatio(value: number, threshold: number): number {
  return Math.abs(value) / Math.max(0.001, threshold);
}

/** 0 at the threshold, 1 at the span; 1 just past the threshold when the threshold exceeds the span. */
export function spanConfidence(value: number, threshold: number, span: number): number {
  return clamp((Math.abs(value) - threshold) / Math.max(0.001, span - threshold));
}
