import { describe, expect, it } from 'vitest';
import { detectCandidates } from './candidates';
import { DEFAULT_ENGINE_CONFIG, mergeEngineConfig } from './engineConfig';
import { activeKeys } from './testing/candidates';
import { frameFeatures } from './testing/features';
import { seededJitter } from './testing/sequences';
import { gestureThreshold } from './thresholds';
import type { FrameFeatures, GestureCandidate } from './types';
import { ENGINE_GESTURE_ORDER, isHandGesture, type GestureKey } from './vocabulary';

const T = (key: GestureKey) => gestureThreshold(DEFAULT_ENGINE_CONFIG, key, false);
const detect = (overrides: Partial<FrameFeatures>, latched: GestureKey[] = [], config = DEFAULT_ENGINE_CONFIG) =>
  detectCandidates(frameFeatures(overrides), config, new Set(latched));
const find = (candidates: GestureCandidate[], key: GestureKey) => candidates.find((c) => c.key === key)!;

describe('detectCandidates: the worked example', () => {
  it('detects a left look with confidence 0.294 while the head is almost still', () => {
    const candidates = detect({ eyeX: -0.1, eyeY: 0, headYaw: 0.05 });
    expect(activeKeys(candidates)).toEqual(['eye_left']);
    expect(find(candidates, 'eye_left').confidence).toBeCloseTo(0.3055 * 0.9625, 3);
  });

  it('detects no eye gesture once the head yaw ratio reaches 0.58', () => {
    expect(activeKeys(detect({ eyeX: -0.1, headYaw: 0.06 }))).toEqual([]);
    expect(activeKeys(detect({ eyeX: -0.1, headYaw: 0.5801 * T('head_left') }))).toEqual([]);
    expect(activeKeys(detect({ eyeX: -0.1, headYaw: 0.5799 * T('head_left') }))).toEqual(['eye_left']);
  });
});

describe('detectCandidates: activation rules', () => {
  it.each<[string, Partial<FrameFeatures>, GestureKey[]]>([
    ['a neutral face', {}, []],
    ['looking right', { eyeX: 0.1 }, ['eye_right']],
    ['looking up', { eyeY: -0.1 }, ['eye_up']],
    ['looking down, small head pitch', { eyeY: 0.1, headPitch: 0.05 }, ['eye_down']],
    ['a diagonal gaze with equal ratios', { eyeX: 0.1, eyeY: 0.1 }, []],
    ['a gaze with an eye half closed', { eyeX: -0.1, leftEyeClosure: 0.6 }, []],
    ['a gaze during a wink', { eyeX: -0.1, leftWink: 0.5 }, []],
    ['turning the head left', { headYaw: -0.2 }, ['head_left']],
    ['nodding down', { headPitch: 0.2 }, ['head_down']],
    ['tilting right', { headRoll: 0.2 }, ['head_tilt_right']],
    [
      'yaw and pitch ratios 1.2 and 1.1',
      { headYaw: -1.2 * T('head_left'), headPitch: -1.1 * T('head_up') },
      ['head_left', 'head_up'],
    ],
    ['a dominant roll over a weaker yaw', { headYaw: 0.1, headRoll: 0.3 }, ['head_tilt_right']],
    ['both eyes closed', { eyeClosure: 0.9, leftEyeClosure: 0.9, rightEyeClosure: 0.9 }, ['eyes_closed']],
    ['closure high on one eye only', { eyeClosure: 0.7, leftEyeClosure: 0.95, rightEyeClosure: 0.3 }, []],
    ['a left wink', { leftWink: 0.8, leftEyeClosure: 0.9 }, ['left_wink']],
    ['a smile with a pucker score of 0.52', { smile: 0.9, puckerLips: 0.52 }, []],
    ['an open mouth with a strong jaw shift', { mouthOpen: 0.9, jawLeft: 0.72 }, []],
    ['a jaw shift', { jawRight: 0.6, jawLeft: 0.1 }, ['jaw_right']],
    ['a jaw shift with the other side close', { jawRight: 0.6, jawLeft: 0.53 }, []],
    ['a jaw shift with the mouth open', { jawRight: 0.6, mouthOpen: 0.56 }, []],
    ['a strong pucker', { puckerLips: 0.85 }, ['pucker_lips']],
    ['a pucker while smiling', { puckerLips: 0.85, smile: 0.4 }, []],
    ['a pucker with the mouth open', { puckerLips: 0.85, mouthOpen: 0.4 }, []],
    ['raised brows', { browRaise: 0.7 }, ['brow_raise']],
  ])('%s', (_name, overrides, expected) => {
    expect(activeKeys(detect(overrides))).toEqual(expected);
  });

  it('never activates the pucker below a score of 0.72, whatever the calibration', () => {
    const config = mergeEngineConfig(undefined, { sensitivity: 1, gestureThresholds: { pucker_lips: 0.01 } });
    expect(activeKeys(detect({ puckerLips: 0.719 }, [], config))).toEqual([]);
    expect(activeKeys(detect({ puckerLips: 0.75 }, [], config))).toEqual(['pucker_lips']);
  });

  it('treats the threshold itself as reached for levels and counts, but not for axes', () => {
    const atLevel = detect({ smile: T('smile') });
    expect(find(atLevel, 'smile').active).toBe(true);
    const atCount = detect({ handPresent: true, fingerCount: 3, fingerCountConfidence: T('three_fingers') });
    expect(find(atCount, 'three_fingers').active).toBe(true);
    const atAxis = detect({ headRoll: -T('head_tilt_left') });
    expect(find(atAxis, 'head_tilt_left').active).toBe(false);
  });

  it('detects the count that matches the finger count only, the others with confidence 0', () => {
    const candidates = detect({ handPresent: true, fingerCount: 2, fingerCountConfidence: 0.8 });
    expect(activeKeys(candidates)).toEqual(['two_fingers']);
    for (const key of ['one_finger', 'three_fingers', 'four_fingers', 'five_fingers'] as const) {
      expect(find(candidates, key)).toMatchObject({ active: false, confidence: 0, value: 0 });
    }
    expect(find(candidates, 'two_fingers')).toMatchObject({ confidence: 0.8, value: 0.8 });
  });

  it.each<[string, Partial<FrameFeatures>, GestureKey[]]>([
    ['an open palm', { openPalm: 0.9 }, ['open_palm']],
    ['a fist', { closedFist: 0.9 }, ['closed_fist']],
    ['pointing left', { handPointX: -0.8 }, ['point_left']],
    ['pointing right', { handPointX: 0.8 }, ['point_right']],
    ['a pinch', { pinch: 0.6 }, ['pinch']],
  ])('detects %s with a hand and without a face', (_name, overrides, expected) => {
    expect(activeKeys(detect({ ...overrides, handPresent: true, facePresent: false }))).toEqual(expected);
    expect(activeKeys(detect({ ...overrides, handPresent: false }))).toEqual([]);
  });

  it('detects no face gesture without a face', () => {
    const candidates = detect({
      facePresent: false,
      eyeX: -0.2,
      headYaw: -0.3,
      smile: 1,
      eyeClosure: 1,
      leftEyeClosure: 1,
      rightEyeClosure: 1,
    });
    expect(activeKeys(candidates)).toEqual([]);
  });
});

describe('detectCandidates: hysteresis', () => {
  it('keeps a latched gesture active down to 0.62 of its threshold', () => {
    expect(find(detect({ smile: 0.5 }), 'smile').active).toBe(false);
    expect(find(detect({ smile: 0.5 }, ['smile']), 'smile').active).toBe(true);
    expect(find(detect({ smile: 0.4 }, ['smile']), 'smile').active).toBe(false);
  });

  it('lowers the eyes-open limit through a latched eyes_closed', () => {
    const looking = { eyeX: -0.1, leftEyeClosure: 0.5, rightEyeClosure: 0.2, eyeClosure: 0.3 };
    expect(activeKeys(detect(looking))).toEqual(['eye_left']);
    expect(activeKeys(detect(looking, ['eyes_closed']))).toEqual([]);
  });
});

describe('detectCandidates: output shape', () => {
  it('returns 32 candidates in engine order, values filled even for disabled gestures', () => {
    const config = mergeEngineConfig(undefined, { enabledGestures: [] });
    const candidates = detect({ smile: 0.9, headYaw: -0.2 }, [], config);
    expect(candidates.map((c) => c.key)).toEqual([...ENGINE_GESTURE_ORDER]);
    expect(candidates.every((c) => !c.active && c.confidence === 0)).toBe(true);
    expect(find(candidates, 'smile').value).toBe(0.9);
    expect(find(candidates, 'head_left').value).toBe(-0.2);
  });

  it('enables all 32 when enabledGestures is absent, and only the listed ones otherwise', () => {
    const { enabledGestures: _omitted, ...withoutList } = DEFAULT_ENGINE_CONFIG;
    expect(activeKeys(detectCandidates(frameFeatures({ smile: 0.9 }), withoutList))).toEqual(['smile']);
    const onlyHands = mergeEngineConfig(undefined, { enabledGestures: ['open_palm'] });
    expect(activeKeys(detect({ smile: 0.9, openPalm: 0.9, handPresent: true }, [], onlyHands))).toEqual(['open_palm']);
  });

  it('fills the axis confidence whichever side the value lies on, and clamps confidences to 0..1', () => {
    const right = find(detect({ eyeX: 0.15 }), 'eye_left');
    expect(right.active).toBe(false);
    expect(right.confidence).toBeGreaterThan(0);

    const noise = seededJitter(11, 1);
    for (let i = 0; i < 100; i += 1) {
      const candidates = detect({
        eyeX: noise(),
        eyeY: noise(),
        headYaw: noise(),
        headPitch: noise(),
        headRoll: noise(),
        handPointX: noise(),
        handPresent: true,
        eyeClosure: Math.abs(noise()),
        leftEyeClosure: Math.abs(noise()),
        rightEyeClosure: Math.abs(noise()),
        smile: Math.abs(noise()),
      });
      for (const c of candidates) {
        expect(c.confidence).toBeGreaterThanOrEqual(0);
        expect(c.confidence).toBeLessThanOrEqual(1);
      }
    }
  });

  it('changes neither its features nor its latched set', () => {
    const features = frameFeatures({ smile: 0.9 });
    const latched = new Set<GestureKey>(['smile']);
    const before = structuredClone(features);
    detectCandidates(features, DEFAULT_ENGINE_CONFIG, latched);
    expect(features).toEqual(before);
    expect([...latched]).toEqual(['smile']);
  });

  it('judges hand gestures on the hand and face gestures on the face', () => {
    const candidates = detect({ facePresent: true, handPresent: true, openPalm: 0.9, smile: 0.9 });
    expect(activeKeys(candidates).map(isHandGesture)).toEqual([true, false]);
  });
});
