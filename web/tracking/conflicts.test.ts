import { describe, expect, it } from 'vitest';
import { resolveConflicts } from './conflicts';
import { activeKeys, candidate, candidatesWith } from './testing/candidates';
import type { GestureKey } from './vocabulary';

type Case = [name: string, active: Partial<Record<GestureKey, number>>, survivors: GestureKey[]];

describe('resolveConflicts per group (single-gesture mode off)', () => {
  it.each<Case>([
    ['thumbs_up switches off one_finger whatever the confidences', { thumbs_up: 0.7, one_finger: 0.99 }, ['thumbs_up']],
    ['pinch switches off one and two fingers', { pinch: 0.7, one_finger: 0.9, two_fingers: 0.9 }, ['pinch']],
    ['peace_sign switches off two_fingers', { peace_sign: 0.8, two_fingers: 0.9 }, ['peace_sign']],
    ['open_palm switches off five_fingers', { open_palm: 0.8, five_fingers: 0.9 }, ['open_palm']],
    [
      'implied counts are decided before the pose group: both poses lose, the count stays off',
      { thumbs_up: 0.8, closed_fist: 0.78, one_finger: 0.9 },
      [],
    ],
    ['a head gesture switches off every eye direction', { head_tilt_left: 0.3, eye_up: 0.95 }, ['head_tilt_left']],
    ['a close call in group 8 yields nothing', { smile: 0.8, pucker_lips: 0.75 }, []],
    ['a clear lead in group 8 keeps the leader', { smile: 0.9, pucker_lips: 0.75 }, ['smile']],
    [
      'group 6 settles left_wink and eyes_closed, so right_wink stands alone in group 7',
      { left_wink: 0.7, eyes_closed: 0.65, right_wink: 0.6 },
      ['right_wink'],
    ],
    ['equal confidences in a group: both off', { jaw_left: 0.7, jaw_right: 0.7 }, []],
    ['the head group keeps the clear leader', { head_left: 0.9, head_up: 0.5 }, ['head_left']],
    ['the hand-pose group settles a near tie to nothing', { point_left: 0.6, closed_fist: 0.65 }, []],
    [
      'brow_raise, a finger count and a head gesture can stay together',
      { brow_raise: 0.9, three_fingers: 0.6, head_down: 0.5 },
      ['head_down', 'brow_raise', 'three_fingers'],
    ],
  ])('%s', (_name, active, survivors) => {
    expect(activeKeys(resolveConflicts(candidatesWith(active), false))).toEqual(survivors);
  });
});

describe('resolveConflicts in single-gesture mode', () => {
  it.each<Case>([
    // Without the bonus the smile would lead by 0.09 and win; with it the pose ranks first and, being
    // behind on plain confidence, takes the smile down with it.
    ['a hand pose ranks first by its bonus but must lead on plain confidence', { smile: 0.84, thumbs_up: 0.75 }, []],
    ['a face gesture leading by 0.15 wins', { smile: 0.9, thumbs_up: 0.75 }, ['smile']],
    ['a hand pose leading by 0.08 wins', { thumbs_up: 0.86, smile: 0.78 }, ['thumbs_up']],
    ['a hand pose leading by 0.07 is not enough', { thumbs_up: 0.85, smile: 0.78 }, []],
    ['a face gesture over a finger count (no bonus)', { brow_raise: 0.9, two_fingers: 0.6 }, ['brow_raise']],
    [
      'three survivors of their groups settle to one',
      { brow_raise: 0.9, three_fingers: 0.6, head_down: 0.5 },
      ['brow_raise'],
    ],
    ['a single active gesture stays', { mouth_open: 0.4 }, ['mouth_open']],
  ])('%s', (_name, active, survivors) => {
    expect(activeKeys(resolveConflicts(candidatesWith(active)))).toEqual(survivors);
  });

  it('uses the given margin', () => {
    const candidates = candidatesWith({ smile: 0.8, pucker_lips: 0.75 });
    expect(activeKeys(resolveConflicts(candidates, true, 0.04))).toEqual(['smile']);
  });
});

describe('resolveConflicts leaves its input alone', () => {
  it('returns copies in the same order and length, confidences and values untouched', () => {
    const input = candidatesWith({ thumbs_up: 0.8, one_finger: 0.9, smile: 0.7 });
    const before = structuredClone(input);
    const output = resolveConflicts(input);
    expect(input).toEqual(before);
    expect(output.map((c) => [c.key, c.confidence, c.value])).toEqual(
      before.map((c) => [c.key, c.confidence, c.value]),
    );
    expect(output.every((c, i) => c !== input[i])).toBe(true);
  });

  it('never switches a gesture on', () => {
    const input = [candidate('smile', 0.9, false), candidate('thumbs_up', 0.1)];
    expect(activeKeys(resolveConflicts(input))).toEqual(['thumbs_up']);
  });

  it.each([
    ['an empty list', []],
    ['a list without active candidates', candidatesWith({})],
  ])('gives back %s unchanged', (_name, input) => {
    expect(resolveConflicts(input)).toEqual(input);
  });
});
