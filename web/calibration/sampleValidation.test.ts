import { describe, expect, it } from 'vitest';
import type { FrameFeatures } from '../tracking/types';
import type { GestureKey } from '../tracking/vocabulary';
import { CALIBRATION_GESTURE_ORDER } from './calibrationProfile';
import { CALIBRATION_STEPS } from './calibrationSteps';
import { gestureMagnitude, validateCalibrationSample, wrongDirectionHint } from './sampleValidation';
import { neutralFeatures } from './testing/fixtures';

const HAND = { handPresent: true } as const;

describe('validateCalibrationSample refusals, in the order of the checks', () => {
  it.each<[string, GestureKey, Partial<FrameFeatures>, string]>([
    ['a hand gesture without a hand', 'open_palm', { openPalm: 0.9 }, 'Show your hand clearly to the camera.'],
    [
      'a face gesture without a face',
      'smile',
      { facePresent: false, smile: 0.9 },
      'Keep your face clearly visible to the camera.',
    ],
    [
      'an eye movement with the head turned',
      'eye_left',
      { eyeX: -0.05, headYaw: 0.076 },
      'Keep your head still and move only your eyes.',
    ],
    [
      'an eye movement with the head rolled, before the direction check',
      'eye_right',
      { eyeX: -0.05, headRoll: -0.08 },
      'Keep your head still and move only your eyes.',
    ],
    [
      'a head turn with the eyes far aside',
      'head_left',
      { headYaw: -0.2, eyeX: 0.15 },
      'Keep your eyes roughly forward while moving your head.',
    ],
    [
      'a head nod with the eyes far up',
      'head_up',
      { headPitch: -0.2, eyeY: -0.131 },
      'Keep your eyes roughly forward while moving your head.',
    ],
    [
      'a tilt with the head turned',
      'head_tilt_left',
      { headRoll: -0.1, headYaw: 0.14 },
      'Keep facing forward and tilt your head sideways without turning or nodding.',
    ],
    [
      'closed eyes with both eyes open',
      'eyes_closed',
      { leftEyeClosure: 0.2, rightEyeClosure: 0.2 },
      'Close both eyes fully and keep them closed.',
    ],
    [
      'closed eyes with the left eye open',
      'eyes_closed',
      { leftEyeClosure: 0.25, rightEyeClosure: 0.9 },
      'Close your left eye a little more.',
    ],
    [
      'closed eyes with the right eye open',
      'eyes_closed',
      { leftEyeClosure: 0.9, rightEyeClosure: 0.29 },
      'Close your right eye a little more.',
    ],
    [
      'a left wink with the right eye closing',
      'left_wink',
      { leftWink: 0.8, rightEyeClosure: 0.35 },
      'Keep your right eye open and close only your left eye.',
    ],
    [
      'a right wink with the left eye closing',
      'right_wink',
      { rightWink: 0.8, leftEyeClosure: 0.35 },
      'Keep your left eye open and close only your right eye.',
    ],
    [
      'a pucker while smiling',
      'pucker_lips',
      { puckerLips: 0.9, smile: 0.51 },
      'Keep your mouth mostly closed and pucker your lips rather than smiling.',
    ],
    [
      'a pucker with the mouth open',
      'pucker_lips',
      { puckerLips: 0.9, mouthOpen: 0.53 },
      'Keep your mouth mostly closed and pucker your lips rather than smiling.',
    ],
    [
      'a jaw slide with the mouth wide open',
      'jaw_right',
      { jawRight: 0.9, mouthOpen: 0.57 },
      'Keep your mouth only slightly open or closed and move your lower jaw sideways.',
    ],
    [
      'eyes right while looking left',
      'eye_right',
      { eyeX: -0.023 },
      "You're looking the other way — look right with your eyes.",
    ],
    [
      'eyes left while looking right',
      'eye_left',
      { eyeX: 0.05 },
      "You're looking the other way — look left with your eyes.",
    ],
    ['head down while raising it', 'head_down', { headPitch: -0.11 }, "You're moving the other way — lower your head."],
    [
      'point right while pointing left',
      'point_right',
      { ...HAND, handPointX: -0.34 },
      'Point the other way — point clearly to your right.',
    ],
    ['eyes right only slightly the wrong way', 'eye_right', { eyeX: -0.02 }, 'Move your eyes a little further.'],
    ['eyes up too small', 'eye_up', { eyeY: -0.0219 }, 'Move your eyes a little further.'],
    ['head down too small', 'head_down', { headPitch: 0.129 }, 'Move your head a little further.'],
    [
      'closed eyes not closed enough',
      'eyes_closed',
      { eyeClosure: 0.39, leftEyeClosure: 0.4, rightEyeClosure: 0.4 },
      'Keep both eyes fully closed for a moment.',
    ],
    ['a wink too small', 'right_wink', { rightWink: 0.41 }, 'Close that eye a little more clearly.'],
    [
      'a point too small',
      'point_left',
      { ...HAND, handPointX: -0.41 },
      'Point more clearly sideways with your index finger.',
    ],
    [
      'one finger while two are shown',
      'one_finger',
      { ...HAND, fingerCount: 2, fingerCountConfidence: 0.9 },
      'Make the gesture more clearly.',
    ],
    ['an open palm below 0.55', 'open_palm', { ...HAND, openPalm: 0.54 }, 'Make the gesture more clearly.'],
    [
      'a smile with weak tracking',
      'smile',
      { smile: 0.9, trackingQuality: 0.37 },
      'Tracking quality is low. Improve lighting or camera position.',
    ],
  ])('refuses %s', (_name, key, overrides, reason) => {
    const sample = validateCalibrationSample(key, neutralFeatures(overrides));
    expect(sample).toMatchObject({ valid: false, reason });
  });

  it.each<[string, GestureKey, Partial<FrameFeatures>]>([
    ['a head movement of exactly 0.075 during an eye movement', 'eye_left', { eyeX: -0.05, headPitch: 0.075 }],
    ['eyes exactly 0.13 up during a head nod', 'head_down', { headPitch: 0.2, eyeY: 0.13 }],
    [
      'a strongly turned head for a turn (the tilt-only posture check)',
      'head_left',
      { headYaw: -0.2, headPitch: 0.14 },
    ],
    ['the other eye at 0.34 during a wink', 'left_wink', { leftWink: 0.8, rightEyeClosure: 0.34 }],
    ['a hand gesture without a face', 'thumbs_up', { facePresent: false, ...HAND, thumbsUp: 0.8 }],
    [
      'closed eyes with poor tracking',
      'eyes_closed',
      { eyeClosure: 0.9, leftEyeClosure: 0.9, rightEyeClosure: 0.9, trackingQuality: 0.1 },
    ],
    ['a smile at tracking quality 0.38', 'smile', { smile: 0.9, trackingQuality: 0.38 }],
    ['eyes up at exactly the limit', 'eye_up', { eyeY: -0.022 }],
  ])('accepts %s', (_name, key, overrides) => {
    expect(validateCalibrationSample(key, neutralFeatures(overrides)).valid).toBe(true);
  });
});

describe('validateCalibrationSample values', () => {
  it.each<[string, GestureKey, Partial<FrameFeatures>, number, number]>([
    ['smile 0.6 at quality 0.9', 'smile', { smile: 0.6, trackingQuality: 0.9 }, 0.6, 0.768],
    [
      'closed eyes 0.5 at quality 0.7',
      'eyes_closed',
      { eyeClosure: 0.5, leftEyeClosure: 0.5, rightEyeClosure: 0.5, trackingQuality: 0.7 },
      0.5,
      0.724,
    ],
    [
      'thumbs up 0.8 with count confidence 0.6',
      'thumbs_up',
      { ...HAND, thumbsUp: 0.8, fingerCountConfidence: 0.6 },
      0.8,
      0.8,
    ],
    // A closure's support never falls below 0.58: 0.68 x 0.5 / 0.68 + 0.32 x 0.58.
    [
      'closed eyes at quality 0.1',
      'eyes_closed',
      { eyeClosure: 0.5, leftEyeClosure: 0.5, rightEyeClosure: 0.5, trackingQuality: 0.1 },
      0.5,
      0.6856,
    ],
    // The size term saturates at 1.7 times the minimum size.
    ['a full smile', 'smile', { smile: 1, trackingQuality: 1 }, 1, 1],
  ])('%s', (_name, key, overrides, value, confidence) => {
    const sample = validateCalibrationSample(key, neutralFeatures(overrides));
    expect(sample.valid).toBe(true);
    expect(sample.value).toBeCloseTo(value, 10);
    expect(sample.confidence).toBeCloseTo(confidence, 10);
    expect('reason' in sample).toBe(false);
  });

  it('measures a sign-detecting gesture in either direction when asked', () => {
    const features = neutralFeatures({ eyeX: 0.05, trackingQuality: 0.8 });
    expect(validateCalibrationSample('eye_left', features, { allowOppositeDirection: true })).toEqual({
      value: 0.05,
      // 0.05 is beyond 1.7 x 0.028, so the size term is full: 0.68 + 0.32 x 0.8.
      confidence: expect.closeTo(0.936, 10),
      signedValue: 0.05,
      valid: true,
    });
  });

  it('reports the axis value on a wrong-direction refusal with value and confidence 0', () => {
    expect(validateCalibrationSample('eye_right', neutralFeatures({ eyeX: -0.023 }))).toEqual({
      value: 0,
      confidence: 0,
      signedValue: -0.023,
      valid: false,
      reason: "You're looking the other way — look right with your eyes.",
    });
  });

  it('reports no axis value when a posture check refuses the frame', () => {
    const sample = validateCalibrationSample('head_left', neutralFeatures({ headYaw: -0.2, eyeX: 0.15 }));
    expect(sample).toEqual({
      value: 0,
      confidence: 0,
      valid: false,
      reason: 'Keep your eyes roughly forward while moving your head.',
    });
  });

  it('reports the closure as value and confidence on a closure refusal', () => {
    const sample = validateCalibrationSample(
      'eyes_closed',
      neutralFeatures({ eyeClosure: 0.6, leftEyeClosure: 0.25, rightEyeClosure: 0.9 }),
    );
    expect(sample).toMatchObject({ value: 0.6, confidence: 0.6 });
  });

  it('keeps value, confidence and axis value on a too-small refusal', () => {
    const sample = validateCalibrationSample('eye_right', neutralFeatures({ eyeX: -0.02 }));
    expect(sample).toMatchObject({ value: 0, signedValue: -0.02, valid: false });
  });
});

describe('gestureMagnitude', () => {
  it.each<[GestureKey, Partial<FrameFeatures>, number]>([
    ['eye_left', { eyeX: -0.1 }, 0.1],
    ['eye_left', { eyeX: 0.1 }, 0],
    ['eye_right', { eyeX: 0.1 }, 0.1],
    ['head_up', { headPitch: -0.2 }, 0.2],
    ['point_right', { handPointX: -0.5 }, 0],
    ['eyes_closed', { eyeClosure: 0.7 }, 0.7],
    ['jaw_left', { jawLeft: 0.3, jawRight: 0.9 }, 0.3],
    ['three_fingers', { fingerCount: 3, fingerCountConfidence: 0.8 }, 0.8],
    ['three_fingers', { fingerCount: 4, fingerCountConfidence: 0.8 }, 0],
  ])('%s in %j is %f', (key, overrides, expected) => {
    expect(gestureMagnitude(key, neutralFeatures(overrides))).toBe(expected);
  });
});

describe('calibration steps', () => {
  it('follow the calibration gesture order, one step per gesture, with texts for every step', () => {
    expect(CALIBRATION_STEPS.map((step) => step.key)).toEqual([...CALIBRATION_GESTURE_ORDER]);
    for (const step of CALIBRATION_STEPS) {
      expect(step.label.length * step.shortInstruction.length * step.instruction.length).toBeGreaterThan(0);
    }
  });

  it('name a wrong-direction hint for exactly the twelve axis gestures', () => {
    const withHint = CALIBRATION_GESTURE_ORDER.filter((key) => wrongDirectionHint(key) !== undefined);
    expect(withHint).toEqual([
      'eye_left',
      'eye_right',
      'eye_up',
      'eye_down',
      'head_left',
      'head_right',
      'head_up',
      'head_down',
      'head_tilt_left',
      'head_tilt_right',
      'point_left',
      'point_right',
    ]);
  });
});
