import { expect, it } from 'vitest';
import { gestureTitle } from './gestureTitle';

it.each([
  ['left_wink', 'Close Left Eye'],
  ['right_wink', 'Close Right Eye'],
  ['mouth_open', 'Mouth Open'],
  ['eye_left', 'Eye Left'],
  ['head_tilt_left', 'Head Tilt Left'],
  ['two_fingers', 'Two Fingers'],
  ['smile', 'Smile'],
  ['constructor', 'Constructor'],
])('gestureTitle(%s) is %j', (key, title) => {
  expect(gestureTitle(key)).toBe(title);
});
