import { describe, expect, it } from 'vitest';
import {
  AXIS_GESTURES,
  EYE_CLOSURE_GESTURES,
  EYE_DIRECTION_GESTURES,
  ENGINE_GESTURE_ORDER,
  FINGER_COUNT_OF,
  fingerCountOf,
  HAND_GESTURES,
  HAND_POSES,
  HEAD_GESTURES,
  isAxisGesture,
  isEyeClosureGesture,
  isEyeDirectionGesture,
  isHandGesture,
  isHandPose,
  isHeadGesture,
  type GestureKey,
} from './vocabulary';

describe('gesture vocabulary', () => {
  it('lists 32 distinct keys with open_palm twelfth, between head_tilt_right and left_wink', () => {
    expect(new Set(ENGINE_GESTURE_ORDER).size).toBe(32);
    expect(ENGINE_GESTURE_ORDER.slice(10, 13)).toEqual(['head_tilt_right', 'open_palm', 'left_wink']);
  });

  it('names 13 hand gestures, all in the engine order, and 19 face gestures', () => {
    expect(HAND_GESTURES).toHaveLength(13);
    expect(HAND_GESTURES.every((key) => ENGINE_GESTURE_ORDER.includes(key))).toBe(true);
    expect(ENGINE_GESTURE_ORDER.filter((key) => !isHandGesture(key))).toHaveLength(19);
  });

  it.each([
    ['open_palm', true],
    ['five_fingers', true],
    ['point_left', true],
    ['eye_left', false],
    ['pucker_lips', false],
    ['not_a_gesture', false],
  ])('isHandGesture(%s) is %s', (key, expected) => {
    expect(isHandGesture(key)).toBe(expected);
  });
});

describe('gesture groups', () => {
  it.each<[string, readonly GestureKey[], (key: GestureKey) => boolean, readonly GestureKey[]]>([
    [
      'eye directions',
      EYE_DIRECTION_GESTURES,
      isEyeDirectionGesture,
      ENGINE_GESTURE_ORDER.filter((k) => k.startsWith('eye_')),
    ],
    ['head gestures', HEAD_GESTURES, isHeadGesture, ENGINE_GESTURE_ORDER.filter((k) => k.startsWith('head_'))],
    ['eye closures', EYE_CLOSURE_GESTURES, isEyeClosureGesture, ['eyes_closed', 'left_wink', 'right_wink']],
    [
      'axis gestures',
      AXIS_GESTURES,
      isAxisGesture,
      ENGINE_GESTURE_ORDER.filter((k) => k.startsWith('eye_') || k.startsWith('head_') || k.startsWith('point_')),
    ],
    ['hand poses', HAND_POSES, isHandPose, HAND_GESTURES.filter((k) => !(k in FINGER_COUNT_OF))],
  ])('%s: the predicate accepts exactly the members', (_name, group, isMember, expected) => {
    expect([...group].sort()).toEqual([...expected].sort());
    expect(ENGINE_GESTURE_ORDER.filter(isMember)).toEqual(ENGINE_GESTURE_ORDER.filter((k) => group.includes(k)));
  });

  it('counts one to five fingers on the five count gestures only', () => {
    expect(ENGINE_GESTURE_ORDER.map(fingerCountOf).filter((n) => n !== undefined)).toEqual([1, 2, 3, 4, 5]);
    expect(fingerCountOf('thumbs_up')).toBeUndefined();
    expect(HAND_POSES.length + Object.keys(FINGER_COUNT_OF).length).toBe(HAND_GESTURES.length);
  });
});
