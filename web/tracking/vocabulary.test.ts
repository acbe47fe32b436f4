import { describe, expect, it } from 'vitest';
import { ENGINE_GESTURE_ORDER, HAND_GESTURES, isHandGesture } from './vocabulary';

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
