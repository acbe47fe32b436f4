import { describe, expect, it } from 'vitest';
import { FACE_LANDMARKS } from './faceLandmarks';
import { anglesFromMatrix, headPoseFromLandmarks, headPoseFromMatrix } from './headPose';
import { buildFace, rotationMatrix } from './testing/face';

describe('headPoseFromLandmarks', () => {
  it.each([
    ['nose at the centre', {}, 0, 0, 1],
    ['nose towards smaller x reads positive yaw', { yawRatio: 0.1 }, 0.1, 0, 1],
    ['nose towards larger x reads negative yaw', { yawRatio: -0.08 }, -0.08, 0, 1],
    ['nose lower reads positive pitch', { pitchRatio: 0.05 }, 0, 0.05, 1],
    ['a small face has a low quality', { faceWidth: 0.11, faceHeight: 0.28 }, 0, 0, 0.5],
  ])('%s', (_name, options, yaw, pitch, quality) => {
    const pose = headPoseFromLandmarks(buildFace(options));
    expect(pose.yaw).toBeCloseTo(yaw, 6);
    expect(pose.pitch).toBeCloseTo(pitch, 6);
    expect(pose.quality).toBeCloseTo(quality, 6);
  });

  it('reads nothing when a pose point is missing', () => {
    const points: (ReturnType<typeof buildFace>[number] | undefined)[] = buildFace({ yawRatio: 0.1 });
    points[FACE_LANDMARKS.chin] = undefined;
    expect(headPoseFromLandmarks(points)).toEqual({ yaw: 0, pitch: 0, quality: 0 });
    expect(headPoseFromLandmarks(null)).toEqual({ yaw: 0, pitch: 0, quality: 0 });
  });
});

describe('anglesFromMatrix', () => {
  it('recovers combined rotations from column-major data', () => {
    const angles = anglesFromMatrix(rotationMatrix({ yaw: 0.3, pitch: -0.2, roll: 0.1 }))!;
    expect(angles.yaw).toBeCloseTo(0.3, 9);
    expect(angles.pitch).toBeCloseTo(-0.2, 9);
    expect(angles.roll).toBeCloseTo(0.1, 9);
  });

  it('reads the documented positions of a 4 x 4 matrix, with rows and columns defaulting to 4', () => {
    const data = new Array<number>(16).fill(0);
    data[0] = 1; // m00
    data[6] = 1; // m21
    data[10] = 0; // m22
    expect(anglesFromMatrix({ data })!.pitch).toBeCloseTo(Math.PI / 2, 9);
  });

  it.each([
    ['no matrix', null],
    ['no data', { rows: 4, columns: 4, data: null }],
    ['fewer than 16 values', { rows: 3, columns: 3, data: [1, 0, 0, 0, 1, 0, 0, 0, 1] }],
  ])('gives none for %s', (_name, matrix) => {
    expect(anglesFromMatrix(matrix)).toBeNull();
  });

  it('reads every element as 0 for fewer than 3 rows, and a non-finite value as 0', () => {
    const tilted = rotationMatrix({ roll: 0.5 });
    const flat = anglesFromMatrix({ ...tilted, rows: 2 })!;
    for (const angle of Object.values(flat)) expect(angle).toBeCloseTo(0, 12);
    const data = [...(tilted.data as number[])];
    data[1] = Number.NaN; // m10
    expect(anglesFromMatrix({ ...tilted, data })!.roll).toBe(0);
  });
});

describe('headPoseFromMatrix', () => {
  const landmarkPose = { yaw: 0.2, pitch: -0.1, quality: 0.5 };

  it('uses the matrix angles with quality 0.82 + 0.18 x landmark quality', () => {
    expect(headPoseFromMatrix(rotationMatrix(), landmarkPose)).toEqual({
      yaw: 0,
      pitch: 0,
      roll: 0,
      quality: expect.closeTo(0.91, 9),
    });
  });

  it.each([
    ['yaw', { yaw: 1.2 }],
    ['pitch', { pitch: 1.2 }],
    ['roll', { roll: 1.2 }],
    ['roll', { roll: -1.2 }],
  ] as const)('clamps a rotation of 1.2 rad to 0.9 on %s', (axis, rotation) => {
    const pose = headPoseFromMatrix(rotationMatrix(rotation), landmarkPose);
    expect(pose[axis]).toBeCloseTo(Math.sign(rotation[axis as keyof typeof rotation]!) * 0.9, 9);
  });

  it('falls back to the landmark pose with roll 0 without a matrix', () => {
    expect(headPoseFromMatrix(null, landmarkPose)).toEqual({ yaw: 0.2, pitch: -0.1, roll: 0, quality: 0.5 });
  });
});
