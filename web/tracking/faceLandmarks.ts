/**
 * Named indices into the face landmarker's 478 points (mesh plus iris points 468..477).
 * "Left" and "right" follow the mesh numbering, not the user's physical sides: which image
 * direction means what is settled per camera by the axis multipliers.
 */
export const FACE_LANDMARKS = {
  noseTip: 1,
  forehead: 10,
  chin: 152,
  cheekRight: 234,
  cheekLeft: 454,
  rightEyeOuter: 33,
  rightEyeInner: 133,
  rightEyeUpper: 159,
  rightEyeLower: 145,
  leftEyeInner: 362,
  leftEyeOuter: 263,
  leftEyeUpper: 386,
  leftEyeLower: 374,
  rightIrisCenter: 468,
  leftIrisCenter: 473,
} as const;

export type FaceLandmarkName = keyof typeof FACE_LANDMARKS;
