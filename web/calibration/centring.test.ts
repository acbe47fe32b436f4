import { describe, expect, it } from 'vitest';
import type { FrameFeatures } from '../tracking/types';
import { centringHint, checkCentred } from './centring';
import { neutralFeatures } from './testing/fixtures';

describe('centringHint', () => {
  it.each<[string, Partial<FrameFeatures>, string | undefined]>([
    ['a centred face', {}, undefined],
    ['a yaw of exactly its tolerance (score 1)', { headYaw: 0.06 }, undefined],
    ['a yaw of 0.07 (score 1.17)', { headYaw: 0.07 }, 'Almost centred — turn your head a little left.'],
    ['a yaw of 0.09 (score 1.5)', { headYaw: 0.09 }, 'Turn your head a little left.'],
    ['a yaw of -0.09', { headYaw: -0.09 }, 'Turn your head a little right.'],
    ['a pitch of 0.1', { headPitch: 0.1 }, 'Raise your head a little.'],
    ['a pitch of -0.1', { headPitch: -0.1 }, 'Lower your head a little.'],
    ['a roll of 0.1', { headRoll: 0.1 }, 'Tilt your head a little left until it is upright.'],
    ['a roll of -0.1', { headRoll: -0.1 }, 'Tilt your head a little right until it is upright.'],
    ['eyes at 0.07', { eyeX: 0.07 }, 'Look a little left with your eyes.'],
    ['eyes at -0.07', { eyeX: -0.07 }, 'Look a little right with your eyes.'],
    ['eyes up at 0.07', { eyeY: 0.07 }, 'Look a little up with your eyes.'],
    ['eyes down at -0.05', { eyeY: -0.05 }, 'Almost centred — look a little down with your eyes.'],
    ['the largest deviation among several', { headYaw: 0.07, eyeX: 0.09 }, 'Look a little left with your eyes.'],
    ['equal scores, where the earlier axis wins', { headYaw: 0.09, headPitch: -0.09 }, 'Turn your head a little left.'],
  ])('%s', (_name, overrides, expected) => {
    expect(centringHint(neutralFeatures(overrides))).toBe(expected);
  });
});

describe('checkCentred', () => {
  it.each<[string, Partial<FrameFeatures>, string | undefined]>([
    [
      'no face, before anything else',
      { facePresent: false, headYaw: 0.2, trackingQuality: 0 },
      'Face lost — move back into clear view of the camera.',
    ],
    [
      'both eyes closed, before weak tracking',
      { leftEyeClosure: 0.56, rightEyeClosure: 0.56, trackingQuality: 0.1 },
      'Open both eyes and look at the centre.',
    ],
    [
      'weak tracking, before the position',
      { trackingQuality: 0.33, headYaw: 0.2 },
      'Tracking is weak — face the camera and improve the lighting if you can.',
    ],
    ['off centre', { headPitch: -0.2 }, 'Lower your head a little.'],
    ['one eye closed and tracking at 0.34', { leftEyeClosure: 0.9, trackingQuality: 0.34 }, undefined],
  ])('%s', (_name, overrides, reason) => {
    const result = checkCentred(neutralFeatures(overrides));
    expect(result).toEqual(reason === undefined ? { valid: true } : { valid: false, reason });
  });
});
