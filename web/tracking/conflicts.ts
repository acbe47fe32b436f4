/**
 * Switches off candidates that one movement produces alongside another (a thumbs-up also shows
 * one finger, a head turn also moves the gaze), so that each conflict group, and in
 * single-gesture mode the whole frame, keeps at most one active gesture. Never switches a
 * gesture on and never changes a confidence or a value.
 */
import type { GestureCandidate } from './types';
import { EYE_DIRECTION_GESTURES, HAND_POSES, HEAD_GESTURES, isHandPose, type GestureKey } from './vocabulary';

export const DEFAULT_CONFLICT_MARGIN = 0.11;
/** Share of the margin by which the single winner must lead the runner-up. */
const SINGLE_GESTURE_MARGIN_SHARE = 0.65;

export const IMPLIED_FINGER_COUNTS: ReadonlyArray<readonly [GestureKey, readonly GestureKey[]]> = [
  ['thumbs_up', ['one_finger']],
  ['thumbs_down', ['one_finger']],
  ['peace_sign', ['two_fingers']],
  ['open_palm', ['five_fingers']],
  ['pinch', ['one_finger', 'two_fingers']],
  ['point_left', ['one_finger']],
  ['point_right', ['one_finger']],
];

export const CONFLICT_GROUPS: ReadonlyArray<readonly GestureKey[]> = [
  ['eye_left', 'head_left'],
  ['eye_right', 'head_right'],
  ['eye_up', 'head_up'],
  ['eye_down', 'head_down'],
  HEAD_GESTURES,
  ['left_wink', 'eyes_closed'],
  ['right_wink', 'eyes_closed'],
  ['smile', 'pucker_lips'],
  ['mouth_open', 'pucker_lips', 'jaw_left', 'jaw_right'],
  ['jaw_left', 'jaw_right'],
  HAND_POSES,
  ['point_left', 'point_right'],
];

/** Ranking bonus that lets a hand pose win a near tie against a face gesture in single-gesture mode. */
export function handPoseBonus(key: GestureKey): number {
  return isHandPose(key) ? 0.1 : 0;
}

/** Highest first; Array.prototype.sort is stable, so ties keep the list order. */
function rankBy(candidates: GestureCandidate[], score: (candidate: GestureCandidate) => number): GestureCandidate[] {
  return [...candidates].sort((a, b) => score(b) - score(a));
}

export function resolveConflicts(
  candidates: readonly GestureCandidate[],
  singleGestureAtATime = true,
  margin = DEFAULT_CONFLICT_MARGIN,
): GestureCandidate[] {
  const result = candidates.map((candidate) => ({ ...candidate }));
  const isActive = (key: GestureKey): boolean => result.some((c) => c.key === key && c.active);
  const switchOff = (keys: readonly GestureKey[]): void => {
    for (const candidate of result) if (keys.includes(candidate.key)) candidate.active = false;
  };

  // Decided on the detected poses, before the hand-pose group can switch a pose off.
  const implied = IMPLIED_FINGER_COUNTS.filter(([pose]) => isActive(pose)).flatMap(([, counts]) => counts);
  switchOff(implied);

  if (HEAD_GESTURES.some(isActive)) switchOff(EYE_DIRECTION_GESTURES);

  for (const group of CONFLICT_GROUPS) {
    const members = rankBy(
      result.filter((c) => c.active && group.includes(c.key)),
      (c) => c.confidence,
    );
    if (members.length < 2) continue;
    if (members[0].confidence - members[1].confidence < margin) {
      // A close call yields nothing.
      switchOff(group);
    } else {
      for (const member of members.slice(1)) member.active = false;
    }
  }

  if (!singleGestureAtATime) return result;

  const active = result.filter((c) => c.active);
  if (active.length < 2) return result;
  const [winner, runnerUp, ...rest] = rankBy(active, (c) => c.confidence + handPoseBonus(c.key));
  // The bonus decides the ranking only; the lead is measured on the plain confidences.
  if (winner.confidence - runnerUp.confidence < SINGLE_GESTURE_MARGIN_SHARE * margin) {
    winner.active = false;
  }
  runnerUp.active = false;
  for (const candidate of rest) candidate.active = false;
  return result;
}
