/**
 * The gesture vocabulary: the 32 gesture keys in the order in which the engine produces candidates,
 * state-machine rows and runtime rows, and the subset tracked on the hand.
 */

export const ENGINE_GESTURE_ORDER = [
  'eye_left',
  'eye_right',
  'eye_up',
  'eye_down',
  'eyes_closed',
  'head_left',
  'head_right',
  'head_up',
  'head_down',
  'head_tilt_left',
  'head_tilt_right',
  'open_palm',
  'left_wink',
  'right_wink',
  'mouth_open',
  'smile',
  'brow_raise',
  'pucker_lips',
  'jaw_left',
  'jaw_right',
  'closed_fist',
  'thumbs_up',
  'thumbs_down',
  'pinch',
  'point_left',
  'point_right',
  'peace_sign',
  'one_finger',
  'two_fingers',
  'three_fingers',
  'four_fingers',
  'five_fingers',
] as const;

/** One of the 32 lower-snake-case gesture names shared with the web service and Control Sets. */
export type GestureKey = (typeof ENGINE_GESTURE_ORDER)[number];

export const HAND_GESTURES = [
  'open_palm',
  'closed_fist',
  'thumbs_up',
  'thumbs_down',
  'pinch',
  'point_left',
  'point_right',
  'peace_sign',
  'one_finger',
  'two_fingers',
  'three_fingers',
  'four_fingers',
  'five_fingers',
] as const satisfies readonly GestureKey[];

export type HandGestureKey = (typeof HAND_GESTURES)[number];

const HAND_GESTURE_SET: ReadonlySet<string> = new Set(HAND_GESTURES);

/** True exactly for the 13 gestures tracked on the hand; the other 19 are face gestures. */
export function isHandGesture(key: string): key is HandGestureKey {
  return HAND_GESTURE_SET.has(key);
}
