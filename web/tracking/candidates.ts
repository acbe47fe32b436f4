/** One frame's gesture candidates: which gestures are present, how strongly, and on what value. */
import { clamp } from './math';
import { axisRatio, gestureThreshold, spanConfidence, type ThresholdConfig } from './thresholds';
import type { FrameFeatures, GestureCandidate } from './types';
import {
  CANDIDATE_LIMITS,
  ENGINE_GESTURE_ORDER,
  fingerCountOf,
  type GestureKey,
  type PostureDamping,
} from './vocabulary';

/** What detection reads of the configuration; an absent `enabledGestures` enables all 32. */
export type DetectionConfig = ThresholdConfig & {
  enabledGestures?: readonly GestureKey[] | null;
};

const NO_LATCHED: ReadonlySet<GestureKey> = new Set();

const L = CANDIDATE_LIMITS;

function damping(other: number, d: PostureDamping): number {
  return clamp(1 - (d.weight * Math.max(0, Math.abs(other) - d.deadZone)) / d.range, d.floor, 1);
}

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
    ratio >= 1 && ratio >= L.dominance.head * otherA && ratio >= L.dominance.head * otherB;
  const yawDominant = dominates(yawRatio, pitchRatio, rollRatio);
  const pitchDominant = dominates(pitchRatio, yawRatio, rollRatio);
  const rollDominant = dominates(rollRatio, yawRatio, pitchRatio);
  const headMoving = yawRatio >= L.headMovingRatio || pitchRatio >= L.headMovingRatio || rollRatio >= L.headMovingRatio;

  const xRatio = axisRatio(f.eyeX, Math.min(tEyeLeft, tEyeRight));
  const yRatio = axisRatio(f.eyeY, Math.min(tEyeUp, tEyeDown));
  const horizontalDominant = xRatio >= 1 && xRatio >= L.dominance.eye * yRatio;
  const verticalDominant = yRatio >= 1 && yRatio >= L.dominance.eye * xRatio;

  const open = L.openEyes;
  const openLimit = Math.max(open.closureFloor, Math.min(open.closureCeiling, open.closedThresholdShare * tEyesClosed));
  const eyesOpen =
    f.leftEyeClosure < openLimit &&
    f.rightEyeClosure < openLimit &&
    f.leftWink < open.winkBelow &&
    f.rightWink < open.winkBelow;

  // Posture factors lower the confidence of a movement made together with another one.
  const eyeYawFactor = damping(f.headYaw, L.posture.gazeXUnderYaw);
  const eyePitchFactor = damping(f.headPitch, L.posture.gazeYUnderPitch);
  const headXFactor = damping(f.eyeX, L.posture.yawUnderGazeX);
  const headYFactor = damping(f.eyeY, L.posture.pitchUnderGazeY);

  const jaw = L.jawShift;
  const jawGate = f.mouthOpen < jaw.mouthOpenBelow && f.puckerLips < jaw.puckerBelow;
  const pucker = L.puckerLips;
  const puckerGate =
    f.mouthOpen < pucker.mouthOpenBelow && f.smile < pucker.smileBelow && f.puckerLips >= pucker.scoreAtLeast;

  const face = f.facePresent;
  const hand = f.handPresent;
  const eyeGaze = face && !headMoving && eyesOpen;
  const closed = L.eyesClosed;
  const closureFloor = Math.max(closed.eachEyeFloor, closed.eachEyeThresholdShare * tEyesClosed);
  const span = L.confidenceSpan;

  const axis = (active: boolean, value: number, threshold: number, span: number, factor = 1): Detection => ({
    active,
    value,
    confidence: spanConfidence(value, threshold, span) * factor,
  });
  const level = (active: boolean, score: number): Detection => ({ active, confidence: score, value: score });

  const detect = (key: GestureKey): Detection => {
    switch (key) {
      case 'eye_left':
        return axis(eyeGaze && horizontalDominant && f.eyeX < -tEyeLeft, f.eyeX, tEyeLeft, span.eyeX, eyeYawFactor);
      case 'eye_right':
        return axis(eyeGaze && horizontalDominant && f.eyeX > tEyeRight, f.eyeX, tEyeRight, span.eyeX, eyeYawFactor);
      case 'eye_up':
        return axis(eyeGaze && verticalDominant && f.eyeY < -tEyeUp, f.eyeY, tEyeUp, span.eyeY, eyePitchFactor);
      case 'eye_down':
        return axis(eyeGaze && verticalDominant && f.eyeY > tEyeDown, f.eyeY, tEyeDown, span.eyeY, eyePitchFactor);
      case 'eyes_closed':
        return {
          active:
            face &&
            f.eyeClosure >= closed.thresholdShare * tEyesClosed &&
            f.leftEyeClosure >= closureFloor &&
            f.rightEyeClosure >= closureFloor,
          confidence:
            closed.weakerEyeWeight * Math.min(f.leftEyeClosure, f.rightEyeClosure) + closed.meanWeight * f.eyeClosure,
          value: f.eyeClosure,
        };
      case 'head_left':
        return axis(face && yawDominant && f.headYaw < -tHeadLeft, f.headYaw, tHeadLeft, span.headYaw, headXFactor);
      case 'head_right':
        return axis(face && yawDominant && f.headYaw > tHeadRight, f.headYaw, tHeadRight, span.headYaw, headXFactor);
      case 'head_up':
        return axis(face && pitchDominant && f.headPitch < -tHeadUp, f.headPitch, tHeadUp, span.headPitch, headYFactor);
      case 'head_down':
        return axis(
          face && pitchDominant && f.headPitch > tHeadDown,
          f.headPitch,
          tHeadDown,
          span.headPitch,
          headYFactor,
        );
      case 'head_tilt_left':
        return axis(face && rollDominant && f.headRoll < -tTiltLeft, f.headRoll, tTiltLeft, span.headRoll);
      case 'head_tilt_right':
        return axis(face && rollDominant && f.headRoll > tTiltRight, f.headRoll, tTiltRight, span.headRoll);
      case 'open_palm':
        return level(hand && f.openPalm >= tOpenPalm, f.openPalm);
      case 'left_wink':
        return level(face && f.leftWink >= T(key), f.leftWink);
      case 'right_wink':
        return level(face && f.rightWink >= T(key), f.rightWink);
      case 'mouth_open':
        return level(
          face &&
            f.mouthOpen >= T(key) &&
            f.puckerLips < L.mouthOpen.puckerBelow &&
            Math.max(f.jawLeft, f.jawRight) < L.mouthOpen.jawBelow,
          f.mouthOpen,
        );
      case 'smile':
        return level(face && f.smile >= T(key) && f.puckerLips < L.smile.puckerBelow, f.smile);
      case 'brow_raise':
        return level(face && f.browRaise >= T(key), f.browRaise);
      case 'pucker_lips':
        return level(face && f.puckerLips >= T(key) && puckerGate, f.puckerLips);
      case 'jaw_left':
        return level(
          face && f.jawLeft >= T(key) && jawGate && f.jawLeft > f.jawRight + jaw.leadOverOtherSide,
          f.jawLeft,
        );
      case 'jaw_right':
        return level(
          face && f.jawRight >= T(key) && jawGate && f.jawRight > f.jawLeft + jaw.leadOverOtherSide,
          f.jawRight,
        );
      case 'closed_fist':
        return level(hand && f.closedFist >= T(key), f.closedFist);
      case 'thumbs_up':
        return level(hand && f.thumbsUp >= T(key), f.thumbsUp);
      case 'thumbs_down':
        return level(hand && f.thumbsDown >= T(key), f.thumbsDown);
      case 'pinch':
        return level(hand && f.pinch >= T(key), f.pinch);
      case 'point_left':
        return axis(hand && f.handPointX < -tPointLeft, f.handPointX, tPointLeft, span.handPointX);
      case 'point_right':
        return axis(hand && f.handPointX > tPointRight, f.handPointX, tPointRight, span.handPointX);
      case 'peace_sign':
        return level(hand && f.peaceSign >= T(key), f.peaceSign);
      case 'one_finger':
      case 'two_fingers':
      case 'three_fingers':
      case 'four_fingers':
      case 'five_fingers': {
        const shown = hand && f.fingerCount === fingerCountOf(key);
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
