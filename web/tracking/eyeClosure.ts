/** Eye closure from the blink blendshapes combined with the lid gap of the landmarks. */
import { FACE_LANDMARKS } from './faceLandmarks';
import {
  blendshapeScore,
  clamp,
  distance2d,
  landmarkAt,
  safeDivide,
  type BlendshapeCategory,
  type LandmarkList,
} from './math';

/** Each 0..1, 1 fully closed. `leftOnly`/`rightOnly` are high only while the other eye is open. */
export interface EyeClosure {
  both: number;
  left: number;
  right: number;
  leftOnly: number;
  rightOnly: number;
}

/** Lid gap in eye widths; 1 (wide open) when a point is missing. */
export function eyeOpenness(
  landmarks: LandmarkList | null | undefined,
  outerIndex: number,
  innerIndex: number,
  upperIndex: number,
  lowerIndex: number,
): number {
  const outer = landmarkAt(landmarks, outerIndex);
  const inner = landmarkAt(landmarks, innerIndex);
  const upper = landmarkAt(landmarks, upperIndex);
  const lower = landmarkAt(landmarks, lowerIndex);
  if (!outer || !inner || !upper || !lower) return 1;
  return safeDivide(distance2d(upper, lower), distance2d(outer, inner), 1);
}

/** 0 at a lid gap of 0.205 eye widths or more, 1 at 0.115 or less. */
function shapeClosure(openness: number): number {
  return clamp((0.205 - openness) / 0.09);
}

/** The stronger source leads; agreement of both sources adds up to 0.12. */
function combineClosure(blink: number, shape: number): number {
  return clamp(Math.max(blink, shape * 0.94) + Math.min(blink, shape) * 0.12);
}

export function measureEyeClosure(
  landmarks: LandmarkList | null | undefined,
  blendshapes: readonly BlendshapeCategory[] | null | undefined,
): EyeClosure {
  const blinkLeft = blendshapeScore(blendshapes, 'eyeBlinkLeft');
  const blinkRight = blendshapeScore(blendshapes, 'eyeBlinkRight');
  const openRight = eyeOpenness(
    landmarks,
    FACE_LANDMARKS.rightEyeOuter,
    FACE_LANDMARKS.rightEyeInner,
    FACE_LANDMARKS.rightEyeUpper,
    FACE_LANDMARKS.rightEyeLower,
  );
  const openLeft = eyeOpenness(
    landmarks,
    FACE_LANDMARKS.leftEyeOuter,
    FACE_LANDMARKS.leftEyeInner,
    FACE_LANDMARKS.leftEyeUpper,
    FACE_LANDMARKS.leftEyeLower,
  );
  const left = combineClosure(blinkLeft, shapeClosure(openLeft));
  const right = combineClosure(blinkRight, shapeClosure(openRight));
  return {
    both: clamp(Math.sqrt(Math.max(0, left * right))),
    left,
    right,
    leftOnly: clamp(left * (1 - right) ** 0.62),
    rightOnly: clamp(right * (1 - left) ** 0.62),
  };
}
