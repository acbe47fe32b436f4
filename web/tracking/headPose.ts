/** Head pose from the facial transformation matrix, or from the landmarks when it is missing. */
import { FACE_LANDMARKS } from './faceLandmarks';
import { clamp, distance2d, landmarkAt, midpoint, safeDivide, type LandmarkList } from './math';
import type { TransformationMatrix } from './types';

/** Yaw and pitch as ratios of the nose offset over the face size. */
export interface LandmarkHeadPose {
  yaw: number;
  pitch: number;
  quality: number;
}

/** Radians in -0.9..0.9 from the matrix, else the landmark ratios with roll 0. */
export interface HeadPose {
  yaw: number;
  pitch: number;
  roll: number;
  quality: number;
}

export interface MatrixAngles {
  pitch: number;
  yaw: number;
  roll: number;
}

const MAX_ANGLE_RAD = 0.9;

export function headPoseFromLandmarks(landmarks: LandmarkList | null | undefined): LandmarkHeadPose {
  const nose = landmarkAt(landmarks, FACE_LANDMARKS.noseTip);
  const cheekRight = landmarkAt(landmarks, FACE_LANDMARKS.cheekRight);
  const cheekLeft = landmarkAt(landmarks, FACE_LANDMARKS.cheekLeft);
  const forehead = landmarkAt(landmarks, FACE_LANDMARKS.forehead);
  const chin = landmarkAt(landmarks, FACE_LANDMARKS.chin);
  if (!nose || !cheekRight || !cheekLeft || !forehead || !chin) return { yaw: 0, pitch: 0, quality: 0 };

  const centreX = midpoint(cheekRight, cheekLeft).x;
  const centreY = midpoint(forehead, chin).y;
  const faceWidth = distance2d(cheekRight, cheekLeft);
  const faceHeight = distance2d(forehead, chin);
  return {
    yaw: -safeDivide(nose.x - centreX, faceWidth, 0),
    pitch: safeDivide(nose.y - centreY, faceHeight, 0),
    // A larger face in the frame is measured more reliably.
    quality: clamp(Math.min(faceWidth / 0.22, faceHeight / 0.28)),
  };
}

/**
 * Euler angles of the matrix's rotation part, read as roll about z after yaw about y after pitch
 * about x. The data is column-major; missing or non-finite values read 0.
 */
export function anglesFromMatrix(matrix: TransformationMatrix | null | undefined): MatrixAngles | null {
  const data = matrix?.data;
  if (!data || data.length < 16) return null;
  const rows = matrix.rows ?? 4;
  const columns = matrix.columns ?? 4;
  const usable = rows >= 3 && columns >= 3;
  const element = (row: number, column: number): number => {
    if (!usable) return 0;
    const value = data[column * rows + row];
    return Number.isFinite(value) ? value : 0;
  };
  const m00 = element(0, 0);
  const m10 = element(1, 0);
  const m20 = element(2, 0);
  const m21 = element(2, 1);
  const m22 = element(2, 2);
  return {
    pitch: Math.atan2(m21, m22),
    yaw: Math.atan2(-m20, Math.max(1e-6, Math.sqrt(m00 * m00 + m10 * m10))),
    roll: Math.atan2(m10, m00),
  };
}

export function headPoseFromMatrix(
  matrix: TransformationMatrix | null | undefined,
  landmarkPose: LandmarkHeadPose,
): HeadPose {
  const angles = anglesFromMatrix(matrix);
  if (!angles) {
    return { yaw: landmarkPose.yaw, pitch: landmarkPose.pitch, roll: 0, quality: landmarkPose.quality };
  }
  return {
    yaw: clamp(angles.yaw, -MAX_ANGLE_RAD, MAX_ANGLE_RAD),
    pitch: clamp(angles.pitch, -MAX_ANGLE_RAD, MAX_ANGLE_RAD),
    roll: clamp(angles.roll, -MAX_ANGLE_RAD, MAX_ANGLE_RAD),
    quality: clamp(landmarkPose.quality * 0.18 + 0.82),
  };
}
