/** Gaze from the iris positions within the eyes, blended with the eye-look blendshapes. */
import { FACE_LANDMARKS } from './faceLandmarks';
import {
  blendshapeScore,
  clamp,
  landmarkAt,
  mean,
  midpoint,
  type BlendshapeCategory,
  type LandmarkList,
  type LandmarkPoint,
} from './math';

/** Iris centre in the eye's own frame, in eye widths. */
export interface IrisOffset {
  x: number;
  y: number;
  quality: number;
}

export interface Gaze {
  /** -0.45..0.45 */
  x: number;
  /** -0.35..0.35 */
  y: number;
  quality: number;
}

export function irisOffset(iris: LandmarkPoint, outer: LandmarkPoint, inner: LandmarkPoint): IrisOffset {
  const centre = midpoint(outer, inner);
  let axisX = inner.x - outer.x;
  let axisY = inner.y - outer.y;
  const width = Math.hypot(axisX, axisY);
  if (width < 1e-5) return { x: 0, y: 0, quality: 0 };
  // Both eyes are measured in one image-fixed frame: u towards larger x, v downwards.
  if (axisX < 0) {
    axisX = -axisX;
    axisY = -axisY;
  }
  const ux = axisX / width;
  const uy = axisY / width;
  let vx = -uy;
  let vy = ux;
  if (vy < 0) {
    vx = -vx;
    vy = -vy;
  }
  const dx = iris.x - centre.x;
  const dy = iris.y - centre.y;
  const along = (dx * ux + dy * uy) / width;
  const across = (dx * vx + dy * vy) / width;
  return {
    x: clamp(-along, -0.45, 0.45),
    y: clamp(across, -0.35, 0.35),
    quality: clamp((width - 0.018) / 0.045),
  };
}

const EYES = [
  [FACE_LANDMARKS.rightIrisCenter, FACE_LANDMARKS.rightEyeOuter, FACE_LANDMARKS.rightEyeInner],
  [FACE_LANDMARKS.leftIrisCenter, FACE_LANDMARKS.leftEyeOuter, FACE_LANDMARKS.leftEyeInner],
] as const;

export function estimateGaze(
  landmarks: LandmarkList | null | undefined,
  blendshapes: readonly BlendshapeCategory[] | null | undefined,
): Gaze {
  const eyes: IrisOffset[] = [];
  for (const [irisIndex, outerIndex, innerIndex] of EYES) {
    const iris = landmarkAt(landmarks, irisIndex);
    const outer = landmarkAt(landmarks, outerIndex);
    const inner = landmarkAt(landmarks, innerIndex);
    if (iris && outer && inner) eyes.push(irisOffset(iris, outer, inner));
  }

  const irisX = mean(eyes.map((eye) => eye.x));
  const irisY = mean(eyes.map((eye) => eye.y));
  const agreement =
    eyes.length === 2
      ? clamp(1 - (Math.abs(eyes[0].x - eyes[1].x) / 0.16 + Math.abs(eyes[0].y - eyes[1].y) / 0.12) * 0.5)
      : 0.45;
  const irisQuality =
    eyes.length === 0 ? 0 : mean(eyes.map((eye) => eye.quality)) * (eyes.length / 2) * (0.55 + agreement * 0.45);

  const score = (name: string): number => blendshapeScore(blendshapes, name);
  const outLeft = score('eyeLookOutLeft');
  const inRight = score('eyeLookInRight');
  const inLeft = score('eyeLookInLeft');
  const outRight = score('eyeLookOutRight');
  const upLeft = score('eyeLookUpLeft');
  const upRight = score('eyeLookUpRight');
  const downLeft = score('eyeLookDownLeft');
  const downRight = score('eyeLookDownRight');

  const lookA = (outLeft + inRight) / 2;
  const lookB = (inLeft + outRight) / 2;
  const lookUp = (upLeft + upRight) / 2;
  const lookDown = (downLeft + downRight) / 2;
  const blendX = (lookB - lookA) * 0.16;
  const blendY = (lookDown - lookUp) * 0.16;

  let blendQuality = 0;
  if (blendshapes && blendshapes.length > 0) {
    const strongest = Math.max(lookA, lookB, lookUp, lookDown);
    const vertical = 1 - Math.min(1, (Math.abs(upLeft - upRight) + Math.abs(downLeft - downRight)) * 0.5);
    const horizontal = 1 - Math.min(1, (Math.abs(outLeft - inRight) + Math.abs(inLeft - outRight)) * 0.5);
    const pairAgreement = clamp((vertical + horizontal) * 0.5);
    blendQuality = clamp((0.5 + strongest * 0.5) * (0.72 + pairAgreement * 0.28));
  }

  // The irises weigh more as they are measured better; the blendshapes always keep a share.
  const wx = 0.62 + irisQuality * 0.16;
  const wy = 0.34 + irisQuality * 0.18;
  return {
    x: irisX * wx + blendX * (1 - wx),
    y: irisY * wy + blendY * (1 - wy),
    quality: clamp(irisQuality * 0.62 + blendQuality * 0.38),
  };
}
