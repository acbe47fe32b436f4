/**
 * Test fixtures for the face: a 478-point mesh that places the named indices, a blendshape list
 * and column-major transformation matrices. Everything not named sits at the face centre.
 */
import { FACE_LANDMARKS } from '../faceLandmarks';
import type { BlendshapeCategory, LandmarkPoint } from '../math';
import type { FaceFrameInput, TransformationMatrix } from '../types';

export const FACE_POINT_COUNT = 478;

export interface EyeOptions {
  /** Iris offset in eye widths, in the sign of the gaze: negative x sits towards larger image x. */
  irisX?: number;
  irisY?: number;
  /** Lid gap over eye width. */
  openness?: number;
}

export interface FaceOptions {
  centreX?: number;
  centreY?: number;
  /** Cheek to cheek. */
  faceWidth?: number;
  /** Forehead to chin. */
  faceHeight?: number;
  /** Nose offset from the face centre, as the landmark pose reads it. */
  yawRatio?: number;
  pitchRatio?: number;
  eyeWidth?: number;
  /** Applies to both eyes; `rightEye` and `leftEye` override it per eye (mesh numbering). */
  eyes?: EyeOptions;
  rightEye?: EyeOptions;
  leftEye?: EyeOptions;
  pointCount?: number;
  /** Small deterministic offsets added to every named point, to imitate a recording. */
  jitter?: () => number;
}

export function buildFace(options: FaceOptions = {}): LandmarkPoint[] {
  const cx = options.centreX ?? 0.5;
  const cy = options.centreY ?? 0.45;
  const width = options.faceWidth ?? 0.3;
  const height = options.faceHeight ?? 0.38;
  const eyeWidth = options.eyeWidth ?? 0.07;
  const jitter = options.jitter ?? (() => 0);
  const points: LandmarkPoint[] = Array.from({ length: options.pointCount ?? FACE_POINT_COUNT }, () => ({
    x: cx,
    y: cy,
    z: 0,
  }));
  const place = (index: number, x: number, y: number): void => {
    if (index < points.length) points[index] = { x: x + jitter(), y: y + jitter(), z: 0 };
  };

  place(FACE_LANDMARKS.cheekRight, cx - width / 2, cy);
  place(FACE_LANDMARKS.cheekLeft, cx + width / 2, cy);
  place(FACE_LANDMARKS.forehead, cx, cy - height / 2);
  place(FACE_LANDMARKS.chin, cx, cy + height / 2);
  place(FACE_LANDMARKS.noseTip, cx - (options.yawRatio ?? 0) * width, cy + (options.pitchRatio ?? 0) * height);

  const eyeY = cy - 0.12 * height;
  const placeEye = (
    centreX: number,
    eye: EyeOptions,
    indices: { outer: number; inner: number; upper: number; lower: number; iris: number },
    outerOnLeft: boolean,
  ): void => {
    const half = eyeWidth / 2;
    place(indices.outer, outerOnLeft ? centreX - half : centreX + half, eyeY);
    place(indices.inner, outerOnLeft ? centreX + half : centreX - half, eyeY);
    const gap = ((eye.openness ?? 0.3) * eyeWidth) / 2;
    place(indices.upper, centreX, eyeY - gap);
    place(indices.lower, centreX, eyeY + gap);
    place(indices.iris, centreX - (eye.irisX ?? 0) * eyeWidth, eyeY + (eye.irisY ?? 0) * eyeWidth);
  };
  // The mesh's right eye appears on the image's left.
  placeEye(
    cx - 0.2 * width,
    { ...options.eyes, ...options.rightEye },
    {
      outer: FACE_LANDMARKS.rightEyeOuter,
      inner: FACE_LANDMARKS.rightEyeInner,
      upper: FACE_LANDMARKS.rightEyeUpper,
      lower: FACE_LANDMARKS.rightEyeLower,
      iris: FACE_LANDMARKS.rightIrisCenter,
    },
    true,
  );
  placeEye(
    cx + 0.2 * width,
    { ...options.eyes, ...options.leftEye },
    {
      outer: FACE_LANDMARKS.leftEyeOuter,
      inner: FACE_LANDMARKS.leftEyeInner,
      upper: FACE_LANDMARKS.leftEyeUpper,
      lower: FACE_LANDMARKS.leftEyeLower,
      iris: FACE_LANDMARKS.leftIrisCenter,
    },
    false,
  );
  return points;
}

/** The 52 categories the face landmarker reports, in its order. */
export const BLENDSHAPE_NAMES = [
  '_neutral',
  'browDownLeft',
  'browDownRight',
  'browInnerUp',
  'browOuterUpLeft',
  'browOuterUpRight',
  'cheekPuff',
  'cheekSquintLeft',
  'cheekSquintRight',
  'eyeBlinkLeft',
  'eyeBlinkRight',
  'eyeLookDownLeft',
  'eyeLookDownRight',
  'eyeLookInLeft',
  'eyeLookInRight',
  'eyeLookOutLeft',
  'eyeLookOutRight',
  'eyeLookUpLeft',
  'eyeLookUpRight',
  'eyeSquintLeft',
  'eyeSquintRight',
  'eyeWideLeft',
  'eyeWideRight',
  'jawForward',
  'jawLeft',
  'jawOpen',
  'jawRight',
  'mouthClose',
  'mouthDimpleLeft',
  'mouthDimpleRight',
  'mouthFrownLeft',
  'mouthFrownRight',
  'mouthFunnel',
  'mouthLeft',
  'mouthLowerDownLeft',
  'mouthLowerDownRight',
  'mouthPressLeft',
  'mouthPressRight',
  'mouthPucker',
  'mouthRight',
  'mouthRollLower',
  'mouthRollUpper',
  'mouthShrugLower',
  'mouthShrugUpper',
  'mouthSmileLeft',
  'mouthSmileRight',
  'mouthStretchLeft',
  'mouthStretchRight',
  'mouthUpperUpLeft',
  'mouthUpperUpRight',
  'noseSneerLeft',
  'noseSneerRight',
] as const;

export type BlendshapeName = (typeof BLENDSHAPE_NAMES)[number];

/** A full 52-category list, 0 except for the given scores. */
export function blendshapes(scores: Partial<Record<BlendshapeName, number>> = {}): BlendshapeCategory[] {
  return BLENDSHAPE_NAMES.map((categoryName) => ({ categoryName, score: scores[categoryName] ?? 0 }));
}

/** Only the given categories, in the given order: for tests of how categories are looked up. */
export function categories(...entries: Array<[string, number]>): BlendshapeCategory[] {
  return entries.map(([categoryName, score]) => ({ categoryName, score }));
}

export interface Rotation {
  yaw?: number;
  pitch?: number;
  roll?: number;
}

/** A 4 x 4 column-major matrix R = Rz(roll) Ry(yaw) Rx(pitch), radians. */
export function rotationMatrix({ yaw = 0, pitch = 0, roll = 0 }: Rotation = {}): TransformationMatrix {
  const [cy, sy] = [Math.cos(yaw), Math.sin(yaw)];
  const [cp, sp] = [Math.cos(pitch), Math.sin(pitch)];
  const [cr, sr] = [Math.cos(roll), Math.sin(roll)];
  const rows = [
    [cr * cy, cr * sy * sp - sr * cp, cr * sy * cp + sr * sp, 0],
    [sr * cy, sr * sy * sp + cr * cp, sr * sy * cp - cr * sp, 0],
    [-sy, cy * sp, cy * cp, 0],
    [0, 0, 0, 1],
  ];
  const data: number[] = [];
  for (let column = 0; column < 4; column += 1) for (let row = 0; row < 4; row += 1) data.push(rows[row][column]);
  return { rows: 4, columns: 4, data };
}

export interface FaceFrameOptions extends FaceOptions {
  blendshapes?: Partial<Record<BlendshapeName, number>>;
  rotation?: Rotation;
  /** Leave the transformation matrix out, so the head pose comes from the landmarks. */
  withoutMatrix?: boolean;
}

/** A complete face input as the session hands it to the engine. */
export function faceFrame(options: FaceFrameOptions = {}): FaceFrameInput {
  return {
    landmarks: buildFace(options),
    blendshapes: blendshapes(options.blendshapes),
    transformationMatrix: options.withoutMatrix ? null : rotationMatrix(options.rotation),
  };
}

export const NO_FACE: FaceFrameInput = { landmarks: null, blendshapes: null, transformationMatrix: null };
