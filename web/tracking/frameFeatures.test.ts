import { describe, expect, it } from 'vitest';
import { estimateGaze } from './gaze';
import { computeFrameFeatures } from './frameFeatures';
import { blendshapes, buildFace, faceFrame, NO_FACE, rotationMatrix } from './testing/face';
import { buildHand, handFrame, HAND_POSES, NO_HAND } from './testing/hand';
import type { RawFrameFeatures } from './types';

const FACE_MEASURES: (keyof RawFrameFeatures)[] = [
  'rawEyeX',
  'rawEyeY',
  'rawHeadYaw',
  'rawHeadPitch',
  'rawHeadRoll',
  'eyeClosure',
  'leftEyeClosure',
  'rightEyeClosure',
  'leftWink',
  'rightWink',
  'trackingQuality',
];

describe('computeFrameFeatures', () => {
  it('measures a full face with its matrix and a hand', () => {
    const face = faceFrame({
      eyes: { irisX: -0.1 },
      rotation: { yaw: 0.2, roll: -0.1 },
      blendshapes: { jawOpen: 0.6, eyeBlinkLeft: 0.9 },
    });
    const raw = computeFrameFeatures(face, handFrame(HAND_POSES.openPalm));
    const gaze = estimateGaze(face.landmarks, face.blendshapes);
    expect(raw).toMatchObject({ facePresent: true, handPresent: true, fingerCount: 5 });
    expect(raw.rawEyeX).toBeCloseTo(gaze.x, 9);
    expect(raw.rawHeadYaw).toBeCloseTo(0.2, 9);
    expect(raw.rawHeadRoll).toBeCloseTo(-0.1, 9);
    expect(raw.mouthOpen).toBe(0.6);
    expect(raw.leftWink).toBeGreaterThan(0.8);
    expect(raw.openPalm).toBeCloseTo(1, 6);
    // Head-pose quality is 1 for a face this size with a matrix.
    expect(raw.trackingQuality).toBeCloseTo(gaze.quality * 0.48 + 0.52, 9);
  });

  it('takes the head pose from the landmarks, roll 0, without a matrix', () => {
    const raw = computeFrameFeatures(faceFrame({ yawRatio: 0.07, withoutMatrix: true }), NO_HAND);
    expect(raw.rawHeadYaw).toBeCloseTo(0.07, 9);
    expect(raw.rawHeadRoll).toBe(0);
  });

  it('counts 473 landmarks as no face but still reads the expressions', () => {
    const face = {
      landmarks: buildFace({ pointCount: 473 }),
      blendshapes: blendshapes({ mouthSmileLeft: 0.8, mouthSmileRight: 0.6, eyeBlinkLeft: 1 }),
      transformationMatrix: rotationMatrix({ yaw: 0.4 }),
    };
    const raw = computeFrameFeatures(face, NO_HAND);
    expect(raw.facePresent).toBe(false);
    for (const field of FACE_MEASURES) expect(raw[field], field).toBe(0);
    expect(raw.smile).toBeCloseTo(0.7, 9);
  });

  it('yields the hand scores and no face for a frame without a primary face', () => {
    const raw = computeFrameFeatures(NO_FACE, handFrame(HAND_POSES.pointRight));
    expect(raw.facePresent).toBe(false);
    expect(raw.handPresent).toBe(true);
    expect(raw.handPointX).toBeCloseTo(1, 2);
    expect(raw.fingerCount).toBe(1);
  });

  it('counts a hand of fewer than 21 points as absent, with every hand score 0', () => {
    const raw = computeFrameFeatures(faceFrame(), { landmarks: buildHand({ pointCount: 20 }) });
    expect(raw.handPresent).toBe(false);
    expect([raw.openPalm, raw.closedFist, raw.peaceSign, raw.fingerCount, raw.fingerCountConfidence]).toEqual([
      0, 0, 0, 0, 0,
    ]);
  });

  it.each([
    ['empty records', {}, {}],
    ['null records', null, null],
    ['a face of non-finite points', { landmarks: buildFace().map(() => ({ x: Number.NaN, y: Infinity })) }, {}],
    ['a hand of non-finite points', {}, { landmarks: buildHand().map(() => ({ x: Number.NaN, y: 0 })) }],
    [
      'a matrix of non-finite values',
      { landmarks: buildFace(), transformationMatrix: { data: new Array(16).fill(Number.NaN) } },
      {},
    ],
  ])('never throws and stays finite with %s', (_name, face, hand) => {
    const raw = computeFrameFeatures(face, hand);
    for (const [field, value] of Object.entries(raw)) {
      if (typeof value === 'number') expect(Number.isFinite(value), field).toBe(true);
    }
  });

  it('is pure: the same inputs give the same record', () => {
    const face = faceFrame({ eyes: { irisY: 0.1 } });
    const hand = handFrame(HAND_POSES.peace);
    expect(computeFrameFeatures(face, hand)).toEqual(computeFrameFeatures(face, hand));
  });
});
