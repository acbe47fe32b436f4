/** One frame's gesture candidates: which gestures are present, how strongly, and on what value. */
import { clamp } from './math';
import { axisRatio, gestureThreshold, spanConfidence, type ThresholdConfig } from './thresholds';
import type { FrameFeatures, GestureCandidate } from './types';
import { ENGINE_GESTURE_ORDER, type GestureKey } from './vocabulary';

/** What detection reads of the configuration; an absent `enabledGestures` enables all 32. */
export type DetectionConfig = ThresholdConfig & {
  enabledGestures?: readonly GestureKey[] | null;
};

const NO_LATCHED: ReadonlySet<GestureKey> = new Set();

/** One axis must lead the others by this factor to count as dominant. */
const HEAD_DOMINANCE = 0.78;
const EYE_DOMINANCE = 1.08;
const HEAD_MOVING_RATIO = 0.58;
const WINK_OPEN_LIMIT = 0.46;

const FINGER_COUNT_OF: Partial<Record<GestureKey, number>> = {
  one_finger: 1,
  two_fingers: 2,
  three_fingers: 3,
  four_fingers: 4,
  five_fingers: 5,
};

interface Detection {
  active: boolean;
  confidence: number;
  value: number;
}

export function detectCandidates(
  features: FrameFeatures,
  config: DetectionConfig,
  latched: ReadonlySet<GestureKey> = NO_LATCHED,
): GestureCandidate[] {
  const f = features;
  const enabled: ReadonlySet<GestureKey> = new Set(config.enabledGestures ?? ENGINE_GESTURE_ORDER);
  const T = (key: GestureKey): number => gestureThreshold(config, key, latched.has(key));

  const tEyeLeft = T('eye_left');
  const tEyeRight = T('eye_right');
  const tEyeUp = T('eye_up');
  const tEyeDown = T('eye_down');
  const tHeadLeft = T('head_left');
  const tHeadRight = T('head_right');
  const tHeadUp = T('head_up');
  const tHeadDown = T('head_down');
  const tTiltLeft = T('head_tilt_left');
  const tTiltRight = T('head_tilt_right');
  const tPointLeft = T('point_left');
  const tPointRight = T('point_right');
  const tEyesClosed = T('eyes_closed');
  const tOpenPalm = T('open_palm');

  const yawRatio = axisRatio(f.headYaw, Math.min(tHeadLeft, tHeadRight));
  const pitchRatio = axisRatio(f.headPitch, Math.min(tHeadUp, tHeadDown));
  const rollRatio = axisRatio(f.headRoll, Math.min(tTiltLeft, tTiltRight));
  const dominates = (ratio: number, otherA: number, otherB: number): boolean =>
    ratio >= 1 && ratio >= HEAD_DOMINANCE * otherA && ratio >= HEAD_DOMINANCE * otherB;
  const yawDominant = dominates(yawRatio, pitchRatio, rollRatio);
  const pitchDominant = dominates(pitchRatio, yawRatio, rollRatio);
  const rollDominant = dominates(rollRatio, yawRatio, pitchRatio);
  const headMoving =
    yawRatio >= HEAD_MOVING_RATIO || pitchRatio >= HEAD_MOVING_RATIO || rollRatio >= HEAD_MOVING_RATIO;

  const xRatio = axisRatio(f.eyeX, Math.min(tEyeLeft, tEyeRight));
  const yRatio = axisRatio(f.eyeY, Math.min(tEyeUp, tEyeDown));
  const horizontalDominant = xRatio >= 1 && xRatio >= EYE_DOMINANCE * yRatio;
  const verticalDominant = yRatio >= 1 && yRatio >= EYE_DOMINANCE * xRatio;

  const openLimit = Math.max(0.46, Math.min(0.62, 0.78 * tEyesClosed));
  const eyesOpen =
    f.leftEyeClosure < openLimit &&
    f.rightEyeClosure < openLimit &&
    f.leftWink < WINK_OPEN_LIMIT &&
    f.rightWink < WINK_OPEN_LIMIT;

  // Posture factors lower the confidence of a movement made together with another one.
  const eyeYawFactor = clamp(1 - (0.55 * Math.max(0, Math.abs(f.headYaw) - 0.035)) / 0.22, 0.45, 1);
  const eyePitchFactor = clamp(1 - (0.55 * Math.max(0, Math.abs(f.headPitch) - 0.035)) / 0.2, 0.45, 1);
  const headXFactor = clamp(1 - (0.26 * Math.max(0, Math.abs(f.eyeX) - 0.045)) / 0.18, 0.7, 1);
  const headYFactor = clamp(1 - (0.26 * Math.max(0, Math.abs(f.eyeY) - 0.04)) / 0.16, 0.7, 1);

  const jawGate = f.mouthOpen < 0.56 && f.puckerLips < 0.58;
  const puckerGate = f.mouthOpen < 0.4 && f.smile < 0.4 && f.puckerLips >= 0.72;

  const face = f.facePresent;
  const hand = f.handPresent;
  const eyeGaze = face && !headMoving && eyesOpen;
  const closureFloor = Math.max(0.32, 0.72 * tEyesClosed);

  const axis = (
    active: boolean,
    value: number,
    threshold: number,
    span: number,
    factor = 1,
  ): Detection => ({ active, value, confidence: spanConfidence(value, threshold, span) * factor });
  const level = (active: boolean, score: number): Detection => ({ active, confidence: score, value: score });

  const detect = (key: GestureKey): Detection => {
    switch (key) {
      case 'eye_left':
        return axis(eyeGaze && horizontalDominant && f.eyeX < -tEyeLeft, f.eyeX, tEyeLeft, 0.2, eyeYawFactor);
      case 'eye_right':
        return axis(eyeGaze && horizontalDominant && f.eyeX > tEyeRight, f.eyeX, tEyeRight, 0.2, eyeYawFactor);
      case 'eye_up':
        return axis(eyeGaze && verticalDominant && f.eyeY < -tEyeUp, f.eyeY, tEyeUp, 0.18, eyePitchFactor);
      case 'eye_down':
        return axis(eyeGaze && verticalDominant && f.eyeY > tEyeDown, f.eyeY, tEyeDown, 0.18, eyePitchFactor);
      case 'eyes_closed':
        return {
          active:
            face &&
            f.eyeClosure >= 0.94 * tEyesClosed &&
            f.leftEyeClosure >= closureFloor &&
            f.rightEyeClosure >= closureFloor,
          confidence: 0.72 * Math.min(f.leftEyeClosure, f.rightEyeClosure) + 0.28 * f.eyeClosure,
          value: f.eyeClosure,
        };
      case 'head_left':
        return axis(face && yawDominant && f.headYaw < -tHeadLeft, f.headYaw, tHeadLeft, 0.55, headXFactor);
      case 'head_right':
        return axis(face && yawDominant && f.headYaw > tHeadRight, f.headYaw, tHeadRight, 0.55, headXFactor);
      case 'head_up':
        return axis(face && pitchDominant && f.headPitch < -tHeadUp, f.headPitch, tHeadUp, 0.5, headYFactor);
      case 'head_down':
        return axis(face && pitchDominant && f.headPitch > tHeadDown, f.headPitch, tHeadDown, 0.5, headYFactor);
      case 'head_tilt_left':
        return axis(face && rollDominant && f.headRoll < -tTiltLeft, f.headRoll, tTiltLeft, 0.48);
      case 'head_tilt_right':
        return axis(face && rollDominant && f.headRoll > tTiltRight, f.headRoll, tTiltRight, 0.48);
      case 'open_palm':
        return level(hand && f.openPalm >= tOpenPalm, f.openPalm);
      case 'left_wink':
        return level(face && f.leftWink >= T(key), f.leftWink);
      case 'right_wink':
        return level(face && f.rightWink >= T(key), f.rightWink);
      case 'mouth_open':
        return level(
          face && f.mouthOpen >= T(key) && f.puckerLips < 0.64 && Math.max(f.jawLeft, f.jawRight) < 0.72,
          f.mouthOpen,
        );
      case 'smile':
        return level(face && f.smile >= T(key) && f.puckerLips < 0.52, f.smile);
      case 'brow_raise':
        return level(face && f.browRaise >= T(key), f.browRaise);
      case 'pucker_lips':
        return level(face && f.puckerLips >= T(key) && puckerGate, f.puckerLips);
      case 'jaw_left':
        return level(face && f.jawLeft >= T(key) && jawGate && f.jawLeft > f.jawRight + 0.08, f.jawLeft);
      case 'jaw_right':
        return level(face && f.jawRight >= T(key) && jawGate && f.jawRight > f.jawLeft + 0.08, f.jawRight);
      case 'closed_fist':
        return level(hand && f.closedFist >= T(key), f.closedFist);
      case 'thumbs_up':
        return level(hand && f.thumbsUp >= T(key), f.thumbsUp);
      case 'thumbs_down':
        return level(hand && f.thumbsDown >= T(key), f.thumbsDown);
      case 'pinch':
        return level(hand && f.pinch >= T(key), f.pinch);
      case 'point_left':
        return axis(hand && f.handPointX < -tPointLeft, f.handPointX, tPointLeft, 1);
      case 'point_right':
        return axis(hand && f.handPointX > tPointRight, f.handPointX, tPointRight, 1);
      case 'peace_sign':
        return level(hand && f.peaceSign >= T(key), f.peaceSign);
      case 'one_finger':
      case 'two_fingers':
      case 'three_fingers':
      case 'four_fingers':
      case 'five_fingers': {
        const shown = hand && f.fingerCount === FINGER_COUNT_OF[key];
        const confidence = shown ? f.fingerCountConfidence : 0;
        return { active: shown && f.fingerCountConfidence >= T(key), confidence, value: confidence };
      }
    }
  };

  return ENGINE_GESTURE_ORDER.map((key) => {
    const detection = detect(key);
    if (!enabled.has(key)) return { key, active: false, confidence: 0, value: detection.value };
    return { key, active: detection.active, confidence: clamp(detection.confidence), value: detection.value };
  });
}
