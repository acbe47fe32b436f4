/** One frame's primary face and hand turned into one flat record of numbers. */
import { measureEyeClosure, type EyeClosure } from './eyeClosure';
import { expressionScores } from './expressions';
import { estimateGaze, type Gaze } from './gaze';
import {
  HAND_POINT_COUNT,
  closedFistScore,
  countFingers,
  fingerExtensions,
  openPalmScore,
  peaceSignScore,
  pinchScore,
  pointDirection,
  thumbsDownScore,
  thumbsUpScore,
} from './handFeatures';
import { headPoseFromLandmarks, headPoseFromMatrix, type HeadPose } from './headPose';
import { clamp } from './math';
import type { FaceFrameInput, HandFrameInput, RawFrameFeatures } from './types';

/** Enough points that both iris centres (468 and 473) exist. */
export const MIN_FACE_LANDMARKS = 474;

const NO_GAZE: Gaze = { x: 0, y: 0, quality: 0 };
const NO_HEAD_POSE: HeadPose = { yaw: 0, pitch: 0, roll: 0, quality: 0 };
const NO_CLOSURE: EyeClosure = { both: 0, left: 0, right: 0, leftOnly: 0, rightOnly: 0 };

export function computeFrameFeatures(
  face: FaceFrameInput | null | undefined,
  hand: HandFrameInput | null | undefined,
): RawFrameFeatures {
  const faceLandmarks = face?.landmarks;
  const blendshapes = face?.blendshapes;
  const facePresent = !!faceLandmarks && faceLandmarks.length >= MIN_FACE_LANDMARKS;

  let gaze = NO_GAZE;
  let headPose = NO_HEAD_POSE;
  let closure = NO_CLOSURE;
  if (facePresent) {
    gaze = estimateGaze(faceLandmarks, blendshapes);
    headPose = headPoseFromMatrix(face?.transformationMatrix, headPoseFromLandmarks(faceLandmarks));
    closure = measureEyeClosure(faceLandmarks, blendshapes);
  }
  // Expressions need only the blendshapes, so they are read even when the mesh is incomplete.
  const expressions = expressionScores(blendshapes);

  const handPoints = hand?.landmarks;
  const extensions = fingerExtensions(handPoints);
  const fingers = countFingers(handPoints, extensions);

  return {
    facePresent,
    handPresent: !!handPoints && handPoints.length >= HAND_POINT_COUNT,
    rawEyeX: gaze.x,
    rawEyeY: gaze.y,
    rawHeadYaw: headPose.yaw,
    rawHeadPitch: headPose.pitch,
    rawHeadRoll: headPose.roll,
    handPointX: pointDirection(handPoints, extensions),
    eyeClosure: closure.both,
    leftEyeClosure: closure.left,
    rightEyeClosure: closure.right,
    leftWink: closure.leftOnly,
    rightWink: closure.rightOnly,
    mouthOpen: expressions.mouthOpen,
    smile: expressions.smile,
    browRaise: expressions.browRaise,
    puckerLips: expressions.puckerLips,
    jawLeft: expressions.jawLeft,
    jawRight: expressions.jawRight,
    openPalm: openPalmScore(handPoints, extensions),
    closedFist: closedFistScore(handPoints, extensions),
    thumbsUp: thumbsUpScore(handPoints, extensions),
    thumbsDown: thumbsDownScore(handPoints, extensions),
    pinch: pinchScore(handPoints, extensions),
    peaceSign: peaceSignScore(handPoints, extensions),
    fingerCount: fingers.count,
    fingerCountConfidence: fingers.confidence,
    trackingQuality: facePresent ? clamp(gaze.quality * 0.48 + headPose.quality * 0.52) : 0,
  };
}
