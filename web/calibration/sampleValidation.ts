/**
 * Judges one frame during a calibration step: either a sample of the gesture's size with a
 * confidence, or a refusal with the hint that tells the user what to correct. The features are
 * the engine's centred, sign-corrected ones: left and up read negative.
 */
import { clamp } from '../tracking/math';
import type { FrameFeatures } from '../tracking/types';
import {
  fingerCountOf,
  isEyeClosureGesture,
  isEyeDirectionGesture,
  isHandGesture,
  isHeadGesture,
  type GestureKey,
} from '../tracking/vocabulary';
import { DIRECTION_LIMITS, expectedAxisSign, gestureAxisValue } from './gestureAxes';

export interface CalibrationSample {
  /** Size of the gesture in this frame, >= 0. */
  value: number;
  /** 0..1. */
  confidence: number;
  /** The axis value as it stands (axis gestures); absent when the checks stopped before reading it. */
  signedValue?: number;
  valid: boolean;
  /** The hint for the user; present exactly when the sample is refused. */
  reason?: string;
}

export interface SampleValidationOptions {
  /** Measure an axis gesture in either direction (the camera's sign is not known yet). */
  allowOppositeDirection?: boolean;
}

type LevelFeature = keyof Pick<
  FrameFeatures,
  | 'eyeClosure'
  | 'leftWink'
  | 'rightWink'
  | 'mouthOpen'
  | 'smile'
  | 'browRaise'
  | 'puckerLips'
  | 'jawLeft'
  | 'jawRight'
  | 'openPalm'
  | 'closedFist'
  | 'thumbsUp'
  | 'thumbsDown'
  | 'pinch'
  | 'peaceSign'
>;

/** The score field each level gesture (not an axis, not a finger count) is measured on. */
export const LEVEL_FEATURES: Partial<Record<GestureKey, LevelFeature>> = {
  eyes_closed: 'eyeClosure',
  left_wink: 'leftWink',
  right_wink: 'rightWink',
  mouth_open: 'mouthOpen',
  smile: 'smile',
  brow_raise: 'browRaise',
  pucker_lips: 'puckerLips',
  jaw_left: 'jawLeft',
  jaw_right: 'jawRight',
  open_palm: 'openPalm',
  closed_fist: 'closedFist',
  thumbs_up: 'thumbsUp',
  thumbs_down: 'thumbsDown',
  pinch: 'pinch',
  peace_sign: 'peaceSign',
};

/** Smallest valid size of the gestures that have no direction limit. */
const MINIMUM_SIZES: Partial<Record<GestureKey, number>> = {
  eyes_closed: 0.4,
  left_wink: 0.42,
  right_wink: 0.42,
  open_palm: 0.55,
  pucker_lips: 0.72,
  jaw_left: 0.42,
  jaw_right: 0.42,
};
const DEFAULT_MINIMUM_SIZE = 0.5;

/** The size of the gesture in this frame: the part of its axis on its own side, or its score. */
export function gestureMagnitude(key: GestureKey, features: Readonly<FrameFeatures>): number {
  const axisValue = gestureAxisValue(key, features);
  if (axisValue !== undefined) {
    return expectedAxisSign(key) === -1 ? Math.max(0, -axisValue) : Math.max(0, axisValue);
  }
  const level = LEVEL_FEATURES[key];
  if (level !== undefined) return features[level];
  const count = fingerCountOf(key);
  if (count !== undefined) return features.fingerCount === count ? features.fingerCountConfidence : 0;
  return 0;
}

const WRONG_DIRECTION_HINTS: Partial<Record<GestureKey, string>> = {
  eye_left: "You're looking the other way — look left with your eyes.",
  eye_right: "You're looking the other way — look right with your eyes.",
  eye_up: "You're looking the other way — look up with your eyes.",
  eye_down: "You're looking the other way — look down with your eyes.",
  head_left: "You're turning the other way — turn your head left.",
  head_right: "You're turning the other way — turn your head right.",
  head_up: "You're moving the other way — raise your head.",
  head_down: "You're moving the other way — lower your head.",
  head_tilt_left: 'Tilt the other way — bring your left ear toward your left shoulder.',
  head_tilt_right: 'Tilt the other way — bring your right ear toward your right shoulder.',
  point_left: 'Point the other way — point clearly to your left.',
  point_right: 'Point the other way — point clearly to your right.',
};

export function wrongDirectionHint(key: GestureKey): string | undefined {
  return WRONG_DIRECTION_HINTS[key];
}

function tooSmallHint(key: GestureKey): string {
  if (isEyeDirectionGesture(key)) return 'Move your eyes a little further.';
  if (isHeadGesture(key)) return 'Move your head a little further.';
  if (key === 'eyes_closed') return 'Keep both eyes fully closed for a moment.';
  if (key === 'left_wink' || key === 'right_wink') return 'Close that eye a little more clearly.';
  if (key === 'point_left' || key === 'point_right') return 'Point more clearly sideways with your index finger.';
  return 'Make the gesture more clearly.';
}

function refused(reason: string, value = 0, confidence = 0, signedValue?: number): CalibrationSample {
  const sample: CalibrationSample = { value, confidence, valid: false, reason };
  if (signedValue !== undefined) sample.signedValue = signedValue;
  return sample;
}

/** Refusals that come before the gesture's size is judged: presence and posture of the face. */
function postureRefusal(key: GestureKey, f: Readonly<FrameFeatures>): CalibrationSample | undefined {
  if (isHandGesture(key)) {
    if (!f.handPresent) return refused('Show your hand clearly to the camera.');
  } else if (!f.facePresent) {
    return refused('Keep your face clearly visible to the camera.');
  }

  if (
    isEyeDirectionGesture(key) &&
    Math.max(Math.abs(f.headYaw), Math.abs(f.headPitch), Math.abs(f.headRoll)) > 0.075
  ) {
    return refused('Keep your head still and move only your eyes.');
  }
  if (isHeadGesture(key)) {
    if (Math.abs(f.eyeX) > 0.14 || Math.abs(f.eyeY) > 0.13) {
      return refused('Keep your eyes roughly forward while moving your head.');
    }
    const isTilt = key === 'head_tilt_left' || key === 'head_tilt_right';
    if (isTilt && (Math.abs(f.headYaw) > 0.13 || Math.abs(f.headPitch) > 0.13)) {
      return refused('Keep facing forward and tilt your head sideways without turning or nodding.');
    }
  }

  if (key === 'eyes_closed') {
    const leftOpen = f.leftEyeClosure < 0.3;
    const rightOpen = f.rightEyeClosure < 0.3;
    if (leftOpen && rightOpen)
      return refused('Close both eyes fully and keep them closed.', f.eyeClosure, f.eyeClosure);
    if (leftOpen) return refused('Close your left eye a little more.', f.eyeClosure, f.eyeClosure);
    if (rightOpen) return refused('Close your right eye a little more.', f.eyeClosure, f.eyeClosure);
  }
  if (key === 'left_wink' && f.rightEyeClosure > 0.34) {
    return refused('Keep your right eye open and close only your left eye.', f.leftWink, f.leftWink);
  }
  if (key === 'right_wink' && f.leftEyeClosure > 0.34) {
    return refused('Keep your left eye open and close only your right eye.', f.rightWink, f.rightWink);
  }
  if (key === 'pucker_lips' && (f.smile > 0.5 || f.mouthOpen > 0.52)) {
    return refused(
      'Keep your mouth mostly closed and pucker your lips rather than smiling.',
      f.puckerLips,
      f.puckerLips,
    );
  }
  if ((key === 'jaw_left' || key === 'jaw_right') && f.mouthOpen > 0.56) {
    const size = gestureMagnitude(key, f);
    return refused('Keep your mouth only slightly open or closed and move your lower jaw sideways.', size, size);
  }
  return undefined;
}

export function validateCalibrationSample(
  key: GestureKey,
  features: Readonly<FrameFeatures>,
  options: SampleValidationOptions = {},
): CalibrationSample {
  const posture = postureRefusal(key, features);
  if (posture !== undefined) return posture;

  const allowOpposite = options.allowOppositeDirection ?? false;
  const axisValue = gestureAxisValue(key, features);
  const limit = DIRECTION_LIMITS[key];

  if (!allowOpposite && axisValue !== undefined && limit !== undefined) {
    const expected = expectedAxisSign(key);
    if (Math.abs(axisValue) >= 0.8 * limit && Math.sign(axisValue) !== expected) {
      return refused(wrongDirectionHint(key) ?? tooSmallHint(key), 0, 0, axisValue);
    }
  }

  const hand = isHandGesture(key);
  const closure = isEyeClosureGesture(key);
  const value = allowOpposite && axisValue !== undefined ? Math.abs(axisValue) : gestureMagnitude(key, features);
  const minimum = limit ?? MINIMUM_SIZES[key] ?? DEFAULT_MINIMUM_SIZE;
  const quality = clamp(features.trackingQuality);
  const support = hand
    ? Math.max(0.55, features.fingerCountConfidence, value)
    : closure
      ? Math.max(0.58, quality)
      : quality;
  const confidence = hand
    ? Math.min(1, 0.72 * value + 0.28 * support)
    : 0.68 * clamp(value / Math.max(1.7 * minimum, 0.001)) + 0.32 * support;

  if (value < minimum) return refused(tooSmallHint(key), value, confidence, axisValue);
  if (!hand && !closure && support < 0.38) {
    return refused('Tracking quality is low. Improve lighting or camera position.', value, confidence, axisValue);
  }
  const sample: CalibrationSample = { value, confidence, valid: true };
  if (axisValue !== undefined) sample.signedValue = axisValue;
  return sample;
}
